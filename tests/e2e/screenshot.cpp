// Saves the X screen, or a rectangle of it, as a PNG: the end-to-end tests' eyes.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program's own name counts here: two arguments mean just a file, six add the rectangle.
    if (args.size() != 2 && args.size() != 6) {
        std::fprintf(stderr, "usage: pixolet-screenshot FILE.png [X Y WIDTH HEIGHT]\n");
        return 2;
    }
    // With no rectangle given, the loop below doesn't run and the -1 sizes ask for everything to
    // the screen's right and bottom edges.
    int area[4] = {0, 0, -1, -1};
    for (int i = 0; i + 2 < args.size(); ++i) {
        bool ok = false;
        area[i] = args[i + 2].toInt(&ok);
        if (!ok) {
            std::fprintf(stderr, "pixolet-screenshot: %s is no number\n", qPrintable(args[i + 2]));
            return 2;
        }
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    // Window 0 stands for the whole screen.
    if (!screen || !screen->grabWindow(0, area[0], area[1], area[2], area[3]).save(args[1], "PNG")) {
        std::fprintf(stderr, "pixolet-screenshot: could not grab the screen\n");
        return 1;
    }
    return 0;
}
