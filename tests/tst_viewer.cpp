// The picture viewer: opening it from a thumbnail, fitting it to its picture, the slide show,
// the space bar, printing, and its life from first reference to close.

#include "platform/pictures/budget.h"
#include "platform/pictures/decodepool.h"
#include "platform/ui/eventloop.h"
#include "platform/ui/printing.h"
#include "platform/ui/window.h"
#include "support/appfixture.h"
#include "support/files.h"
#include "support/modals.h"
#include "support/testmain.h"
#include "viewer/fitting.h"
#include "viewer/frmpicture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QPrinterInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <map>
#include <optional>

using testing::AppFixture;
using viewer::frmpicture;

namespace {

// Twips per pixel. A window takes its outer size in whole pixels, so it may differ by half of one
// from the twips it was given.
constexpr double Pixel = 15;

bool nearTwips(double actual, double expected)
{
    return std::abs(actual - expected) <= Pixel / 2;
}

// Pictures by letter, told apart on screen by their natural sizes.
const std::map<QString, QSize> Letters = {
    {"A", {40, 30}},
    {"B", {50, 20}},
    {"C", {30, 60}},
    {"L", {600, 700}},
};

// Pictures whose headers read but whose pixels can't be decoded: a JPEG of 12-bit samples, and a
// GIF that not even its least decode fits into the budget that undecodableBudget() sets.
const QSize UndecodableGif(1000, 1000);
constexpr qint64 UndecodableBudget = qint64(2) << 20;

QByteArray undecodable(const QString& kind)
{
    QImage image(kind == QLatin1String("G") ? UndecodableGif : QSize(300, 200), QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    if (kind == QLatin1String("G"))
        return testing::gifOf(image);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return testing::withJpegFrame(jpeg, 0xC0, 12);
}

// The decoding budget made small for the GIF above, until the guard ends.
[[nodiscard]] auto undecodableBudget()
{
    auto& budget = platform::pictures::DecodeBudget::shared();
    const qint64 machine = budget.capacity();
    budget.setCapacity(UndecodableBudget);
    return qScopeGuard([&budget, machine] { budget.setCapacity(machine); });
}

// Writes a BMP picture of the given pixel size, or, for an empty size, a file that is no picture.
void writePicture(const QDir& folder, const QString& name, QSize pixels, QColor colour = Qt::red)
{
    if (pixels.isEmpty())
        testing::writeFile(folder.filePath(name), "this is no picture at all");
    else
        testing::writePicture(folder.filePath(name), pixels, colour);
}

// Which letter's picture the viewer shows; "" for none.
QString shown(const frmpicture& viewer)
{
    const QSizeF natural = viewer.Image1.picture().naturalSize();
    for (const auto& [letter, pixels] : Letters)
        if (natural == QSizeF(pixels) * Pixel)
            return letter;
    return {};
}

frmpicture* openViewer()
{
    for (platform::Window* window : platform::Window::loadedWindows())
        if (auto* viewer = dynamic_cast<frmpicture*>(window))
            return viewer;
    return nullptr;
}

// Once the viewer is open modally (and framed by the window system, so its sizes can be read),
// runs `act` on it; the answerer then closes it as the user does with the close box.
testing::Answer onViewer(const std::function<void(frmpicture&)>& act)
{
    return [act](QWidget* modal) {
        frmpicture* viewer = openViewer();
        QVERIFY2(viewer && viewer->widget() == modal, "the modal window is no viewer");
        act(*viewer);
    };
}

// What a viewer looked like while it was open.
struct Seen {
    bool opened = false;
    double width = 0, height = 0, left = 0, top = 0;
    double imageWidth = 0, imageHeight = 0;
    QRectF innerArea, image; // the inner area's size and the picture control's place in it
    bool stretch = false;
    QSize drawn;
    QString caption;
    bool printVisible = false;
    bool slideShowOn = false;
};

Seen look(const frmpicture& viewer, const state::BrowserState& shared)
{
    Seen seen;
    seen.opened = true;
    seen.width = viewer.width();
    seen.height = viewer.height();
    seen.left = viewer.left();
    seen.top = viewer.top();
    seen.imageWidth = viewer.Image1.width();
    seen.imageHeight = viewer.Image1.height();
    seen.innerArea = QRectF(0, 0, viewer.scaleWidth(), viewer.scaleHeight());
    seen.image = QRectF(viewer.Image1.left(), viewer.Image1.top(), viewer.Image1.width(), viewer.Image1.height());
    seen.stretch = viewer.Image1.stretch();
    seen.drawn = viewer.Image1.drawnDevicePixels();
    seen.caption = viewer.caption();
    seen.printVisible = viewer.cmdprint.visible();
    seen.slideShowOn = shared.SlideShowOn;
    return seen;
}

// The program with its main window on a folder of pictures.
struct Program {
    QTemporaryDir folder;
    AppFixture fixture;
    app::frmmain* main = nullptr;
    QPointF mainCentre;

    explicit Program(const std::map<QString, QSize>& pictures = {})
    {
        for (const auto& [name, pixels] : pictures)
            writePicture(QDir(folder.path()), name, pixels);
        main = &fixture.start();
        main->Dir1.setPath(folder.path());
        fixture.application().preferences.ShowTimeMs = 0;
        fixture.application().preferences.AutoSizeImages = false;
    }
    state::BrowserState& shared() { return fixture.application().browser; }
    state::Preferences& preferences() { return fixture.application().preferences; }

    // Clicks thumbnail k with `button`; returns what the viewer looked like, if one opened. A
    // viewer that opens where none should fails the test.
    Seen press(int k, Qt::MouseButton button = Qt::LeftButton)
    {
        mainCentre = QPointF(main->left() + main->width() / 2, main->top() + main->height() / 2);
        Seen seen;
        std::vector<testing::Answer> viewer;
        if (button == Qt::LeftButton && !main->Image1[k].toolTipText().isEmpty())
            viewer.push_back(onViewer([&](frmpicture& opened) { seen = look(opened, shared()); }));
        testing::ModalAnswerer modals(viewer);
        QTest::mouseClick(main->Image1[k].widget(), button);
        seen.opened = seen.opened || !modals.unexpected().isEmpty();
        return seen;
    }

    Seen slideShow(std::function<void(frmpicture&)> act = {})
    {
        Seen seen;
        testing::ModalAnswerer modals({onViewer([&](frmpicture& viewer) {
            seen = look(viewer, shared());
            if (act)
                act(viewer);
        })});
        main->browsing().slideShow();
        return seen;
    }
};

// The viewer on its own, over a stand-in main window and shared state made by hand. It is shown
// without a modal loop of its own, so the test drives it directly.
struct MainStandIn : platform::Window {
    MainStandIn() : platform::Window(QStringLiteral("frmmain")) { }
};

struct ViewerBench {
    QTemporaryDir folder;
    MainStandIn main;
    state::BrowserState shared;
    state::Preferences preferences;
    std::unique_ptr<frmpicture> viewer;

    // `letters` name the pictures of the folder in order; "X" is one that can't be loaded, "J" and
    // "G" undecodable ones.
    explicit ViewerBench(const QStringList& letters)
    {
        main.setWidth(7500);
        main.setHeight(6000);
        main.show();
        QStringList list;
        for (const QString& letter : letters) {
            const QString name = letter + QStringLiteral(".BMP");
            if (letter == QLatin1String("J") || letter == QLatin1String("G"))
                testing::writeFile(folder.filePath(name), undecodable(letter));
            else
                writePicture(QDir(folder.path()), name, Letters.count(letter) ? Letters.at(letter) : QSize());
            list << name;
        }
        list << QString() << QString();
        shared.CurrentFolder = folder.path() + QLatin1Char('/');
        shared.FileCount = static_cast<int>(list.size()) - 1;
        shared.FileList = list;
        for (const QString& name : list)
            shared.DiskNames << QFile::encodeName(name);
    }

    frmpicture& openSlideShow()
    {
        shared.SlideShowOn = true;
        viewer = std::make_unique<frmpicture>(main, shared, preferences, &main);
        viewer->load();
        viewer->show();
        return *viewer;
    }
};

QImage rasterise(const QString& pdf, const QString& prefix)
{
    QProcess pdftoppm;
    pdftoppm.start(QStringLiteral("pdftoppm"),
                   {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                    pdf, prefix});
    if (!pdftoppm.waitForFinished(30000) || pdftoppm.exitCode() != 0)
        return {};
    return QImage(prefix + QStringLiteral(".png"));
}

} // namespace

class ViewerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { platform::setPrintDestination(platform::PrintDestination::defaultPrinter()); }

    void fitting_data();
    void fitting();
    void sizing_data();
    void sizing();
    void pressOnAnUndecodablePicture_data();
    void pressOnAnUndecodablePicture();
    void pressOnNothingOpensNothing_data();
    void pressOnNothingOpensNothing();
    void eachOpeningStartsFromTheDesign();
    void viewerLeavesTheMainWindowWithoutNativeChildren();
    void spaceBar_data();
    void spaceBar();
    void slideSequence_data();
    void slideSequence();
    void largeSlidesKeepTheWindowAsItIs();
    void slideShowRunsOnItsTimer();
    void pictureShowsOnceDecoded();
    void largeFileOpensAsASmallOne_data();
    void largeFileOpensAsASmallOne();
    void slideStepDropsTheDecodeOfThePictureBefore();
    void slideWithNothingToShow_data();
    void slideWithNothingToShow();
    void slideShowOffAfterEveryClose_data();
    void slideShowOffAfterEveryClose();
    void printPutsThePictureOnThePage();
    void printFailureSaysSo_data();
    void printFailureSaysSo();
};

// The two fitting routines one direction at a time, in single-precision twips: the press squeezes a
// picture to the main window less a margin, FitViewerToPicture to the window's whole size.
void ViewerTest::fitting_data()
{
    QTest::addColumn<bool>("press"); // or FitViewerToPicture
    QTest::addColumn<float>("image");
    QTest::addColumn<float>("mainWindow");
    QTest::addColumn<float>("margin");
    QTest::addColumn<float>("squeezedMargin");
    QTest::addColumn<bool>("stretch");
    QTest::addColumn<float>("viewer");
    QTest::addColumn<float>("imageAfter");

    using namespace viewer;
    QTest::newRow("press, height fits") << true << 3000.f << 6000.f << PressHeightMargin << PressSqueezedHeightMargin
                                        << false << 3720.f << 3000.f;
    QTest::newRow("press, exactly the main window: not squeezed")
        << true << 6000.f << 6000.f << PressHeightMargin << PressSqueezedHeightMargin << false << 6720.f << 6000.f;
    QTest::newRow("press, a hair taller: squeezed less 900")
        << true << 6000.5f << 6000.f << PressHeightMargin << PressSqueezedHeightMargin << true << 6000.f << 5100.f;
    QTest::newRow("press, width squeezed less 100")
        << true << 12000.f << 7500.f << PressWidthMargin << PressSqueezedWidthMargin << true << 7500.f << 7400.f;
    QTest::newRow("press, width fits") << true << 15.f << 7500.f << PressWidthMargin << PressSqueezedWidthMargin
                                       << false << 115.f << 15.f;
    QTest::newRow("press, empty picture keeps the design size")
        << true << 5910.f << 6000.f << PressHeightMargin << PressSqueezedHeightMargin << false << 6630.f << 5910.f;
    QTest::newRow("press, single precision") << true << 16777217.f << 20000000.f << PressHeightMargin
                                             << PressSqueezedHeightMargin << false << 16777936.f << 16777216.f;
    QTest::newRow("fit, height fits") << false << 3000.f << 6000.f << FitHeightMargin << 0.f << false << 3720.f
                                      << 3000.f;
    QTest::newRow("fit, exactly the main window")
        << false << 7500.f << 7500.f << FitWidthMargin << 0.f << false << 7600.f << 7500.f;
    QTest::newRow("fit, taller: the main window's height, the picture as read back")
        << false << 9000.f << 6000.f << FitHeightMargin << 0.f << true << 6000.f << 9000.f;
    QTest::newRow("fit, wider") << false << 982500.f << 7500.f << FitWidthMargin << 0.f << true << 7500.f << 982500.f;
}

void ViewerTest::fitting()
{
    QFETCH(bool, press);
    QFETCH(float, image);
    QFETCH(float, mainWindow);
    QFETCH(float, margin);
    QFETCH(float, squeezedMargin);
    QFETCH(bool, stretch);
    QFETCH(float, viewer);
    QFETCH(float, imageAfter);
    const viewer::SideFit fit = press ? viewer::pressFit(image, mainWindow, margin, squeezedMargin)
                                      : viewer::viewerFit(image, mainWindow, margin);
    QCOMPARE(fit.stretch, stretch);
    QCOMPARE(fit.viewer, viewer);
    QCOMPARE(fit.image, imageAfter);

    // Centred on the screen, not rounded, negative when the window is the larger.
    QCOMPARE(viewer::centredEdge(14400.f, 7501.f), 3449.5f);
    QCOMPARE(viewer::centredEdge(10800.f, 12000.f), -600.f);
}

// One picture of a chosen natural size against a main window of a chosen outer size, opened both
// ways: by a press on its thumbnail, and as the first slide of an auto-sized slide show.
void ViewerTest::sizing_data()
{
    QTest::addColumn<QSize>("picture"); // pixels; empty: a file that is no picture
    QTest::addColumn<QSizeF>("mainWindow");
    QTest::addColumn<QSizeF>("pressViewer");
    QTest::addColumn<QSizeF>("pressImage");
    QTest::addColumn<bool>("pressStretch");
    QTest::addColumn<QSizeF>("fitViewer");
    QTest::addColumn<QSizeF>("fitImage");
    QTest::addColumn<bool>("fitStretch");

    const QSizeF main(7500, 6000);
    QTest::newRow("fits") << QSize(200, 100) << main << QSizeF(3100, 2220) << QSizeF(3000, 1500) << false
                          << QSizeF(3100, 2220) << QSizeF(3000, 1500) << false;
    QTest::newRow("exactly as tall as the main window")
        << QSize(300, 400) << main << QSizeF(4600, 6720) << QSizeF(4500, 6000) << false << QSizeF(4600, 6720)
        << QSizeF(4500, 6000) << false;
    QTest::newRow("taller but narrower") << QSize(200, 500) << main << QSizeF(3100, 6000) << QSizeF(3000, 5100) << true
                                         << QSizeF(3100, 6000) << QSizeF(3000, 6000) << true;
    QTest::newRow("panorama") << QSize(800, 100) << main << QSizeF(7500, 2220) << QSizeF(7400, 1500) << true
                              << QSizeF(7500, 2220) << QSizeF(7500, 1500) << true;
    QTest::newRow("larger both ways") << QSize(1000, 800) << main << QSizeF(7500, 6000) << QSizeF(7400, 5100) << true
                                      << QSizeF(7500, 6000) << QSizeF(7500, 6000) << true;
    QTest::newRow("fails: design size") << QSize() << main << QSizeF(5005, 6630) << QSizeF(4905, 5910) << false
                                        << QSizeF(5005, 6630) << QSizeF(4905, 5910) << false;
    QTest::newRow("main window larger than the screen")
        << QSize(1000, 800) << QSizeF(13500, 10500) << QSizeF(13500, 10500) << QSizeF(13400, 9600) << true
        << QSizeF(13500, 10500) << QSizeF(13500, 10500) << true;
}

void ViewerTest::sizing()
{
    QFETCH(QSize, picture);
    QFETCH(QSizeF, mainWindow);
    QFETCH(QSizeF, pressViewer);
    QFETCH(QSizeF, pressImage);
    QFETCH(bool, pressStretch);
    QFETCH(QSizeF, fitViewer);
    QFETCH(QSizeF, fitImage);
    QFETCH(bool, fitStretch);

    Program program({{QStringLiteral("P.BMP"), picture}});
    // Sized once the window system has framed it, as a person sizes a window that is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(program.main->widget()));
    program.main->setWidth(mainWindow.width());
    program.main->setHeight(mainWindow.height());
    QCOMPARE(program.main->width(), mainWindow.width());
    QCOMPARE(program.main->height(), mainWindow.height());

    const Seen pressed = program.press(0);
    QVERIFY(pressed.opened);
    QVERIFY2(nearTwips(pressed.width, pressViewer.width()), qPrintable(QString::number(pressed.width)));
    QVERIFY2(nearTwips(pressed.height, pressViewer.height()), qPrintable(QString::number(pressed.height)));
    QCOMPARE(QSizeF(pressed.imageWidth, pressed.imageHeight), pressImage);
    QCOMPARE(pressed.stretch, pressStretch);
    // A picture that fits the main window shows whole: the margins leave room for the frame.
    if (!pressStretch)
        QVERIFY2(pressed.innerArea.contains(pressed.image),
                 qPrintable(QStringLiteral("%1 x %2 in %3 x %4")
                                .arg(pressed.image.right())
                                .arg(pressed.image.bottom())
                                .arg(pressed.innerArea.width())
                                .arg(pressed.innerArea.height())));
    QCOMPARE(pressed.caption, QStringLiteral("P.BMP"));
    QCOMPARE(program.main->Text2.text(), program.shared().CurrentFolder + QStringLiteral("P.BMP"));
    QVERIFY(pressed.printVisible);
    QVERIFY(!pressed.slideShowOn);
    // This path sets no place: the viewer opens centred over the main window.
    const double pressSlack = pressed.width > platform::screenWidth() ? 3 * Pixel : Pixel;
    QVERIFY(std::abs(pressed.left + pressed.width / 2 - program.mainCentre.x()) <= pressSlack);
    QVERIFY(std::abs(pressed.top + pressed.height / 2 - program.mainCentre.y()) <= pressSlack);
    if (pressStretch) // squeezed: decoded at the control's size, not the picture's
        QCOMPARE(pressed.drawn, QSize(qCeil(pressImage.width() / Pixel), qCeil(pressImage.height() / Pixel)));

    program.preferences().AutoSizeImages = true;
    const Seen fitted = program.slideShow();
    QVERIFY(fitted.opened);
    QVERIFY2(nearTwips(fitted.width, fitViewer.width()), qPrintable(QString::number(fitted.width)));
    QVERIFY2(nearTwips(fitted.height, fitViewer.height()), qPrintable(QString::number(fitted.height)));
    QCOMPARE(QSizeF(fitted.imageWidth, fitted.imageHeight), fitImage);
    QCOMPARE(fitted.stretch, fitStretch);
    if (!fitStretch)
        QVERIFY(fitted.innerArea.contains(fitted.image));
    QCOMPARE(fitted.caption, QStringLiteral("Slide Show of ") + program.shared().CurrentFolder);
    QVERIFY(!fitted.printVisible);
    QVERIFY(fitted.slideShowOn);

    // Centred on the whole screen, a negative place passed on as it is (a window system may nudge
    // a window that lies partly off the screen by its frame).
    const double screenWidth = platform::screenWidth(), screenHeight = platform::screenHeight();
    const bool offScreen = fitted.width > screenWidth || fitted.height > screenHeight;
    const double slack = offScreen ? 3 * Pixel : Pixel / 2;
    const double top = screenHeight / 2 - fitted.height / 2, left = screenWidth / 2 - fitted.width / 2;
    QVERIFY2(std::abs(fitted.top - top) <= slack, qPrintable(QStringLiteral("%1, not %2").arg(fitted.top).arg(top)));
    QVERIFY2(std::abs(fitted.left - left) <= slack,
             qPrintable(QStringLiteral("%1, not %2").arg(fitted.left).arg(left)));
    if (mainWindow.height() > screenHeight)
        QVERIFY(fitted.top < 0);
    QVERIFY(!program.shared().SlideShowOn);
}

// A picture whose header reads but whose pixels can't be decoded can't be loaded: the press opens
// the viewer empty at its design size, titled with the file's name.
void ViewerTest::pressOnAnUndecodablePicture_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("12-bit JPEG") << "J";
    QTest::newRow("GIF over the budget") << "G";
}

void ViewerTest::pressOnAnUndecodablePicture()
{
    QFETCH(QString, kind);
    const auto budget = undecodableBudget();
    Program program;
    testing::writeFile(program.folder.filePath("P.JPG"), undecodable(kind));
    program.main->Dir1.setPath(program.folder.path());
    QVERIFY(QTest::qWaitForWindowExposed(program.main->widget()));
    program.main->setWidth(7500);
    program.main->setHeight(6000);
    QCOMPARE(program.main->Image1[0].toolTipText(), QStringLiteral("P.JPG"));

    const Seen pressed = program.press(0);
    QVERIFY(pressed.opened);
    QCOMPARE(QSizeF(pressed.imageWidth, pressed.imageHeight), QSizeF(4905, 5910));
    QVERIFY2(nearTwips(pressed.width, 5005), qPrintable(QString::number(pressed.width)));
    QVERIFY2(nearTwips(pressed.height, 6630), qPrintable(QString::number(pressed.height)));
    QCOMPARE(pressed.caption, QStringLiteral("P.JPG"));
}

void ViewerTest::pressOnNothingOpensNothing_data()
{
    QTest::addColumn<int>("thumbnail");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("right button on a picture") << 0 << Qt::RightButton;
    QTest::newRow("middle button on a picture") << 0 << Qt::MiddleButton;
    QTest::newRow("primary button on an empty thumbnail") << 1 << Qt::LeftButton;
}

void ViewerTest::pressOnNothingOpensNothing()
{
    QFETCH(int, thumbnail);
    QFETCH(Qt::MouseButton, button);
    Program program({{QStringLiteral("A.BMP"), Letters.at("A")}});
    const Seen seen = program.press(thumbnail, button);
    QVERIFY(!seen.opened);
    QVERIFY(!openViewer());
}

// Closing lets the window go; the next press makes a new one from its design, whatever the last
// one became.
void ViewerTest::eachOpeningStartsFromTheDesign()
{
    Program program({{QStringLiteral("L.BMP"), QSize(1000, 800)}, {QStringLiteral("X.BMP"), QSize()}});
    program.main->setWidth(7500);
    program.main->setHeight(6000);
    const int large = program.main->Image1[0].toolTipText() == QLatin1String("L.BMP") ? 0 : 1;

    QPointer<QWidget> first;
    {
        testing::ModalAnswerer modals({onViewer([&](frmpicture& viewer) { first = viewer.widget(); })});
        QTest::mouseClick(program.main->Image1[large].widget(), Qt::LeftButton);
    }
    QVERIFY(first);
    QTRY_VERIFY(first.isNull());

    const Seen second = program.press(1 - large);
    QCOMPARE(QSizeF(second.imageWidth, second.imageHeight), QSizeF(4905, 5910));
    QVERIFY(!second.stretch);
    QCOMPARE(second.caption, QStringLiteral("X.BMP"));
}

// The main window's controls are drawn in the main window's own window, before a viewer opened
// and after it closed: a window that becomes native makes the siblings of its kind native too.
void ViewerTest::viewerLeavesTheMainWindowWithoutNativeChildren()
{
    Program program({{QStringLiteral("A.BMP"), Letters.at("A")}});
    const auto nativeChildren = [&] {
        QStringList native;
        for (const QWidget* child : program.main->widget()->findChildren<QWidget*>())
            if (!child->isWindow() && (child->internalWinId() || child->testAttribute(Qt::WA_NativeWindow)))
                native << child->objectName() + QLatin1Char(' ')
                        + QString::fromLatin1(child->metaObject()->className());
        return native;
    };
    QVERIFY(QTest::qWaitForWindowExposed(program.main->widget()));
    QCOMPARE(nativeChildren(), QStringList());
    QVERIFY(program.press(0).opened);
    QTRY_VERIFY(!openViewer());
    QCOMPARE(nativeChildren(), QStringList());
}

void ViewerTest::spaceBar_data()
{
    QTest::addColumn<int>("showTimeMs");
    QTest::addColumn<QList<int>>("intervals"); // at load, after one space, after a second
    QTest::newRow("0: never runs") << 0 << QList<int>{0, 0, 0};
    QTest::newRow("2000: pauses, resumes") << 2000 << QList<int>{2000, 0, 2000};
    QTest::newRow("negative counts as 0") << -500 << QList<int>{0, 0, 0};
}

void ViewerTest::spaceBar()
{
    QFETCH(int, showTimeMs);
    QFETCH(QList<int>, intervals);
    ViewerBench bench({"A", "B"});
    bench.preferences.ShowTimeMs = static_cast<std::int16_t>(showTimeMs);
    frmpicture& viewer = bench.openSlideShow();
    QCOMPARE(viewer.Timer1.interval(), intervals[0]);
    QTest::keyClick(viewer.widget(), Qt::Key_Space);
    QCOMPARE(viewer.Timer1.interval(), intervals[1]);
    QTest::keyClick(viewer.widget(), Qt::Key_Space);
    QCOMPARE(viewer.Timer1.interval(), intervals[2]);
    QTest::keyClick(viewer.widget(), Qt::Key_A);
    QCOMPARE(viewer.Timer1.interval(), intervals[2]);
    QCOMPARE(shown(viewer), QStringLiteral("A"));
}

void ViewerTest::slideSequence_data()
{
    QTest::addColumn<QStringList>("folder"); // X can't be loaded
    QTest::addColumn<bool>("autoSize");
    QTest::addColumn<QStringList>("shows"); // at load, then after each tick
    QTest::newRow("three pictures") << QStringList{"A", "B", "C"} << false
                                    << QStringList{"A", "B", "C", "A", "B", "C", "A"};
    QTest::newRow("three pictures, auto-sized")
        << QStringList{"A", "B", "C"} << true << QStringList{"A", "B", "C", "A", "B", "C", "A"};
    QTest::newRow("one picture") << QStringList{"A"} << false << QStringList{"A", "A", "A", "A"};
    QTest::newRow("bad picture in the middle: the previous stays two intervals")
        << QStringList{"A", "X", "C"} << false << QStringList{"A", "A", "C", "A", "A", "C"};
    QTest::newRow("first picture bad: opens empty, goes on")
        << QStringList{"X", "B"} << true << QStringList{"", "B", "B", "B", "B"};
    QTest::newRow("bad picture after a squeezed one, auto-sized")
        << QStringList{"L", "X", "A"} << true << QStringList{"L", "L", "A", "L", "L", "A"};
    QTest::newRow("12-bit JPEG: skipped as a bad picture, auto-sized")
        << QStringList{"A", "J", "C"} << true << QStringList{"A", "A", "C", "A", "A", "C"};
    QTest::newRow("GIF over the budget: skipped as a bad picture, auto-sized")
        << QStringList{"A", "G", "C"} << true << QStringList{"A", "A", "C", "A", "A", "C"};
}

void ViewerTest::slideSequence()
{
    QFETCH(QStringList, folder);
    QFETCH(bool, autoSize);
    QFETCH(QStringList, shows);
    std::optional<decltype(undecodableBudget())> budget;
    if (folder.contains("G"))
        budget.emplace(undecodableBudget());
    ViewerBench bench(folder);
    bench.preferences.AutoSizeImages = autoSize;
    frmpicture& viewer = bench.openSlideShow();
    QVERIFY(QTest::qWaitForWindowExposed(viewer.widget()));
    auto geometry = [&] {
        return QList<double>{viewer.left(),
                             viewer.top(),
                             viewer.width(),
                             viewer.height(),
                             viewer.Image1.width(),
                             viewer.Image1.height(),
                             double(viewer.Image1.stretch())};
    };
    const QList<double> design = geometry();

    QStringList seen{shown(viewer)};
    QList<double> before = design;
    for (qsizetype tick = 1; tick < shows.size(); ++tick) {
        viewer.Timer1_Timer();
        seen << shown(viewer);
        // Not auto-sized, the window never moves; a step that kept its picture keeps it all as it was.
        if (!autoSize)
            QCOMPARE(geometry().mid(0, 4), design.mid(0, 4));
        if (seen.last() == seen[tick - 1])
            QCOMPARE(geometry(), before);
        before = geometry();
    }
    QCOMPARE(seen, shows);
}

// Not auto-sized: a picture larger than the window is shown at its natural size, cut at the right
// and the bottom, and the window neither moves nor resizes.
void ViewerTest::largeSlidesKeepTheWindowAsItIs()
{
    ViewerBench bench({"L", "A"});
    frmpicture& viewer = bench.openSlideShow();
    QCOMPARE(shown(viewer), QStringLiteral("L"));
    QTRY_VERIFY(viewer.Image1.stretch()); // the activation check
    const QRectF design(viewer.left(), viewer.top(), viewer.width(), viewer.height());
    QCOMPARE(viewer.scaleWidth(), 4950);
    QCOMPARE(viewer.scaleHeight(), 6240);
    QCOMPARE(QSizeF(viewer.Image1.width(), viewer.Image1.height()), QSizeF(600 * Pixel, 700 * Pixel));

    viewer.Timer1_Timer();
    QCOMPARE(shown(viewer), QStringLiteral("A"));
    QVERIFY(!viewer.Image1.stretch());
    viewer.Timer1_Timer();
    QCOMPARE(shown(viewer), QStringLiteral("L"));
    QVERIFY(viewer.Image1.stretch());
    QCOMPARE(QSizeF(viewer.Image1.width(), viewer.Image1.height()), QSizeF(600 * Pixel, 700 * Pixel));
    QCOMPARE(QRectF(viewer.left(), viewer.top(), viewer.width(), viewer.height()), design);
}

// SLIDE through the main window, with the viewer's own timer doing the steps.
void ViewerTest::slideShowRunsOnItsTimer()
{
    Program program({{QStringLiteral("A.BMP"), Letters.at("A")}, {QStringLiteral("B.BMP"), Letters.at("B")}});
    program.preferences().ShowTimeMs = 20;
    const QString first = program.shared().FileList->at(0).left(1);
    const QString second = program.shared().FileList->at(1).left(1);
    QStringList shows;
    const Seen seen = program.slideShow([&](frmpicture& viewer) {
        for (const QString& next : {second, first, second}) {
            QTRY_COMPARE(shown(viewer), next);
            shows << next;
        }
    });
    QVERIFY(seen.opened);
    QVERIFY(seen.slideShowOn);
    QCOMPARE(shows, (QStringList{second, first, second}));
    QVERIFY(!program.shared().SlideShowOn);
}

namespace {

QColor centreColour(const platform::Image& image)
{
    const QImage shot = image.widget()->grab().toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

bool nearColour(QColor actual, QColor expected)
{
    return std::abs(actual.red() - expected.red()) < 40 && std::abs(actual.green() - expected.green()) < 40
        && std::abs(actual.blue() - expected.blue()) < 40;
}

void writeJpeg(const QString& path, QSize pixels, QColor colour)
{
    QImage image(pixels, QImage::Format_RGB32);
    image.fill(colour);
    QVERIFY(image.save(path, "JPG"));
}

} // namespace

// The viewer opens at once and shows the picture when a worker has decoded it, squeezed as the
// press sized it.
void ViewerTest::pictureShowsOnceDecoded()
{
    Program program;
    writeJpeg(program.folder.filePath(QStringLiteral("WIDE.JPG")), QSize(3000, 1200), Qt::blue);
    program.main->Dir1.setPath(program.folder.path());
    bool shown = false;
    QColor colour;
    QSize drawn;
    {
        testing::ModalAnswerer modals({onViewer([&](frmpicture& viewer) {
            QTRY_VERIFY(viewer.Image1.pictureShown());
            shown = true;
            colour = centreColour(viewer.Image1);
            drawn = viewer.Image1.drawnDevicePixels();
        })});
        QTest::mouseClick(program.main->Image1[0].widget(), Qt::LeftButton);
    }
    QVERIFY(shown);
    QVERIFY2(nearColour(colour, Qt::blue), qPrintable(colour.name()));
    QVERIFY(drawn.width() < 3000);
}

// A file large enough to be checked on a worker (the window repainting meanwhile) opens as a small one
// does: sized to its picture, or at the design size when the check refuses it.
void ViewerTest::largeFileOpensAsASmallOne_data()
{
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<QSizeF>("image");
    QTest::newRow("well-formed") << false << QSizeF(120 * Pixel, 90 * Pixel);
    QTest::newRow("cut short") << true << QSizeF(4905, 5910);
}

void ViewerTest::largeFileOpensAsASmallOne()
{
    QFETCH(bool, damaged);
    QFETCH(QSizeF, image);
    Program program;
    QImage small(120, 90, QImage::Format_RGB32);
    small.fill(Qt::blue);
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(small.save(&buffer, "JPG"));
    }
    // 10 MB of comments after the start of the image.
    QByteArray comment("\xFF\xFE\xFF\xFF", 4);
    comment.append(QByteArray(0xFFFF - 2, 'c'));
    QByteArray large = jpeg.left(2) + comment.repeated(160) + jpeg.mid(2);
    if (damaged)
        large.chop(jpeg.size() / 2);
    QFile file(program.folder.filePath(QStringLiteral("LARGE.JPG")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(large), large.size());
    file.close();
    program.main->Dir1.setPath(program.folder.path());
    program.main->setWidth(7500);
    program.main->setHeight(6000);
    const Seen seen = program.press(0);
    QVERIFY(seen.opened);
    QCOMPARE(QSizeF(seen.imageWidth, seen.imageHeight), image);
    QCOMPARE(seen.caption, QStringLiteral("LARGE.JPG"));
}

// A step while the picture before is still decoding: that decode is dropped, and the new picture shows.
void ViewerTest::slideStepDropsTheDecodeOfThePictureBefore()
{
    ViewerBench bench({"L", "A"});
    writeJpeg(bench.folder.filePath(QStringLiteral("L.BMP")), QSize(2400, 1800), Qt::blue);
    QImage green(40, 30, QImage::Format_RGB32);
    green.fill(Qt::green);
    QVERIFY(green.save(bench.folder.filePath(QStringLiteral("A.BMP")), "BMP"));

    // The budget held whole keeps the first slide's decode waiting on its worker.
    auto& budget = platform::pictures::DecodeBudget::shared();
    auto hold = budget.reserve(budget.capacity());
    QVERIFY(hold);
    frmpicture& viewer = bench.openSlideShow();
    QVERIFY(QTest::qWaitForWindowExposed(viewer.widget()));
    viewer.Image1.widget()->repaint();
    QVERIFY(!viewer.Image1.pictureShown());
    viewer.Timer1_Timer();
    QCOMPARE(shown(viewer), QStringLiteral("A"));
    viewer.Image1.widget()->repaint();
    hold.release();
    QTRY_VERIFY(viewer.Image1.pictureShown());
    platform::drawingPool().waitForDone();
    QCoreApplication::processEvents();
    QVERIFY(viewer.Image1.pictureShown());
    const QColor colour = centreColour(viewer.Image1);
    QVERIFY2(nearColour(colour, Qt::green), qPrintable(colour.name()));
}

void ViewerTest::slideWithNothingToShow_data()
{
    QTest::addColumn<bool>("scanned");
    QTest::newRow("empty folder") << true;
    QTest::newRow("before any scan") << false;
}

void ViewerTest::slideWithNothingToShow()
{
    QFETCH(bool, scanned);
    AppFixture fixture;
    QTemporaryDir empty;
    fixture.writeSettings(QStringLiteral("[Preferences]\nstartdir=%1\n")
                              .arg(scanned ? empty.path() : empty.filePath(QStringLiteral("gone"))));
    auto& main = fixture.start();
    QCOMPARE(fixture.application().browser.FileList.has_value(), scanned);

    testing::ModalAnswerer none({});
    main.browsing().slideShow();
    QCOMPARE(none.unexpected(), QStringList());
    QVERIFY(!openViewer());
    QVERIFY(!fixture.application().browser.SlideShowOn);
}

void ViewerTest::slideShowOffAfterEveryClose_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("close box") << QStringLiteral("close box");
    QTest::newRow("main window closes") << QStringLiteral("main window closes");
    QTest::newRow("program ends at once") << QStringLiteral("program ends at once");
}

void ViewerTest::slideShowOffAfterEveryClose()
{
    QFETCH(QString, how);
    Program program({{QStringLiteral("A.BMP"), Letters.at("A")}});
    QPointer<QWidget> window;
    bool onWhileOpen = false;
    testing::ModalAnswerer modals({[&](QWidget* modal) {
        window = modal;
        onWhileOpen = program.shared().SlideShowOn;
        if (how == QLatin1String("close box"))
            modal->close();
        else if (how == QLatin1String("main window closes"))
            program.main->unload();
        else
            platform::endProgram(); // no unload handling: only the window's destruction is left
    }});
    program.main->browsing().slideShow();
    QVERIFY(onWhileOpen);
    QTRY_VERIFY(window.isNull());
    QVERIFY(!program.shared().SlideShowOn);
}

void ViewerTest::printPutsThePictureOnThePage()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        QSKIP("pdftoppm (poppler-utils) is needed to read the printed page");
    Program program({{QStringLiteral("R.BMP"), QSize(120, 90)}});
    const QString pdf = program.folder.filePath(QStringLiteral("page.pdf"));
    platform::setPrintDestination(platform::PrintDestination::pdf(pdf));

    bool visibleAfter = false;
    {
        testing::ModalAnswerer modals({onViewer([&](frmpicture& viewer) {
            QTest::mouseClick(viewer.cmdprint.widget(), Qt::LeftButton);
            visibleAfter = viewer.cmdprint.visible();
        })});
        QTest::mouseClick(program.main->Image1[0].widget(), Qt::LeftButton);
    }
    QVERIFY(visibleAfter);

    const QImage page = rasterise(pdf, program.folder.filePath(QStringLiteral("page")));
    QVERIFY(!page.isNull());
    QRect red;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                red |= QRect(x, y, 1, 1);
        }
    // At its size on the screen, less the control's one-pixel border.
    QVERIFY2(std::abs(red.width() - 118) <= 3 && std::abs(red.height() - 88) <= 3,
             qPrintable(QStringLiteral("%1 x %2").arg(red.width()).arg(red.height())));
    // Where the Print button stands on screen, the page is blank.
    const QRect button(red.left() + 1, red.top() - 20, 64, 17);
    for (int y = button.top(); y <= button.bottom(); ++y)
        for (int x = button.left(); x <= button.right(); ++x)
            QVERIFY2(qGray(page.pixel(x, y)) > 230, qPrintable(QStringLiteral("ink at %1, %2").arg(x).arg(y)));
}

void ViewerTest::printFailureSaysSo_data()
{
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no printer installed") << QStringLiteral("none") << QStringLiteral("No default printer");
    QTest::newRow("this computer's default printer, when it has none")
        << QStringLiteral("system") << QStringLiteral("No default printer");
    QTest::newRow("the job doesn't start") << QStringLiteral("unwritable") << QStringLiteral("did not start");
}

void ViewerTest::printFailureSaysSo()
{
    QFETCH(QString, destination);
    QFETCH(QString, reason);
    Program program({{QStringLiteral("R.BMP"), QSize(120, 90)}});
    if (destination == QLatin1String("none"))
        platform::setPrintDestination(platform::PrintDestination::noPrinter());
    else if (destination == QLatin1String("unwritable"))
        platform::setPrintDestination(
            platform::PrintDestination::pdf(program.folder.filePath(QStringLiteral("missing/page.pdf"))));
    else if (!QPrinterInfo::defaultPrinter().isNull())
        QSKIP("this computer has a default printer");

    QString message;
    bool visibleAfter = false;
    {
        // The message comes up from within the viewer, while it is open.
        testing::ModalAnswerer modals({onViewer([&](frmpicture& viewer) {
                                           QTest::mouseClick(viewer.cmdprint.widget(), Qt::LeftButton);
                                           visibleAfter = viewer.cmdprint.visible();
                                       }),
                                       testing::pressOk(&message)});
        QTest::mouseClick(program.main->Image1[0].widget(), Qt::LeftButton);
    }
    QVERIFY2(message.startsWith(QStringLiteral("The picture was not printed.")), qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    QVERIFY(visibleAfter);
    QVERIFY(!QFile::exists(program.folder.filePath(QStringLiteral("missing/page.pdf"))));
}

PIXOLET_TEST_MAIN(ViewerTest)
#include "tst_viewer.moc"
