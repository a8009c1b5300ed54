// The platform services the windows rely on: the folder list's rules, window sizes in twips, the
// image rule, the ordinary-file enumeration.

#include "support/testmain.h"
#include "platform/failure.h"
#include "platform/system/folders.h"
#include "platform/ui/controls.h"
#include "platform/ui/eventloop.h"
#include "platform/ui/window.h"

#include <QDir>
#include <QScopeGuard>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <QListWidget>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>

using namespace platform;

class PlatformTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void folderListRaisesChangeOnEveryAssignment();
    void folderListShowsAncestorsAndSubfolders();
    void windowSizeReadsBackWhatItTook();
    void imageTakesNaturalSizeUnlessStretched();
    void enumerationListsOrdinaryFilesOnly();
    void enumerationKeepsOnlyEndings();
    void loadedWindowsInLoadOrder();
    void faultsAreToldFromFailures();
};

namespace {
struct TestWindow : Window {
    TestWindow() : Window(QStringLiteral("frmtest")) {}
};
} // namespace

void PlatformTest::folderListRaisesChangeOnEveryAssignment()
{
    TestWindow window;
    DirList list(window, QStringLiteral("Dir1"));
    QTemporaryDir folder;
    int changes = 0;
    list.onChange = [&] { ++changes; };

    list.setPath(folder.path());
    QCOMPARE(changes, 1);
    QCOMPARE(list.path(), QDir::cleanPath(folder.path()));
    list.setPath(folder.path());
    QCOMPARE(changes, 2);
    list.setPath(QString());
    QCOMPARE(changes, 3);
    QCOMPARE(list.path(), QDir::cleanPath(folder.path()));

    QVERIFY_THROWS_EXCEPTION(Failure, list.setPath(folder.filePath("missing")));
    QCOMPARE(changes, 3);
    QCOMPARE(list.path(), QDir::cleanPath(folder.path()));

    list.setPath(QStringLiteral("/"));
    QCOMPARE(list.path(), QStringLiteral("/"));
}

void PlatformTest::folderListShowsAncestorsAndSubfolders()
{
    TestWindow window;
    DirList list(window, QStringLiteral("Dir1"));
    QTemporaryDir folder;
    QDir(folder.path()).mkpath("sub/deeper");
    QDir(folder.path()).mkpath("other");
    QDir(folder.path()).mkpath(".hidden");
    list.setPath(folder.filePath("sub"));

    auto* view = qobject_cast<QListWidget*>(list.widget());
    QVERIFY(view);
    // The subfolders are listed at the next turn of the event loop.
    QTRY_COMPARE(view->item(view->count() - 1)->data(Qt::UserRole).toString(),
                 QDir::cleanPath(folder.filePath("sub/deeper")));
    QStringList targets;
    for (int row = 0; row < view->count(); ++row)
        targets << view->item(row)->data(Qt::UserRole).toString();
    QCOMPARE(targets.first(), QStringLiteral("/"));
    QVERIFY(targets.contains(QDir::cleanPath(folder.path())));
    QCOMPARE(targets.last(), QDir::cleanPath(folder.filePath("sub/deeper")));
    QVERIFY(!targets.contains(QDir::cleanPath(folder.filePath("other"))));

    // Opening an ancestor's row moves the list there; hidden folders are not offered.
    int changes = 0;
    list.onChange = [&] { ++changes; };
    const int parentRow = static_cast<int>(targets.indexOf(QDir::cleanPath(folder.path())));
    Q_EMIT view->itemActivated(view->item(parentRow));
    QCOMPARE(changes, 1);
    QCOMPARE(list.path(), QDir::cleanPath(folder.path()));
    QTRY_COMPARE(view->count(), static_cast<int>(targets.indexOf(QDir::cleanPath(folder.path()))) + 3);
    targets.clear();
    for (int row = 0; row < view->count(); ++row)
        targets << view->item(row)->data(Qt::UserRole).toString();
    QVERIFY(targets.contains(QDir::cleanPath(folder.filePath("other"))));
    QVERIFY(!targets.contains(QDir::cleanPath(folder.filePath(".hidden"))));
}

void PlatformTest::windowSizeReadsBackWhatItTook()
{
    TestWindow window;
    window.setInnerSize(4950, 6240);
    QCOMPARE(window.scaleWidth(), 4950);
    QCOMPARE(window.scaleHeight(), 6240);
    const double frameWidth = window.width() - window.scaleWidth();
    const double frameHeight = window.height() - window.scaleHeight();
    QVERIFY(frameWidth > 0);
    QVERIFY(frameHeight > 0);

    window.setWidth(9000);
    window.setHeight(7005);
    QCOMPARE(window.width(), 9000);
    QCOMPARE(window.height(), 7005);
    QCOMPARE(window.scaleWidth(), 9000 - frameWidth);

    window.show();
    window.setLeft(1500);
    window.setTop(-300);
    QCOMPARE(window.left(), 1500);
    QCOMPARE(window.top(), -300);
    QCOMPARE(window.width(), 9000);
    window.unload();
}

void PlatformTest::imageTakesNaturalSizeUnlessStretched()
{
    TestWindow window;
    Image image(window, QStringLiteral("Image1"));
    image.move(0, 315, 4905, 5910);
    QTemporaryDir folder;
    QImage pixels(40, 30, QImage::Format_RGB32);
    pixels.fill(Qt::blue);
    QVERIFY(pixels.save(folder.filePath("p.bmp"), "BMP"));

    image.setPicture(loadPicture(folder.filePath("p.bmp")));
    QCOMPARE(image.width(), 600);
    QCOMPARE(image.height(), 450);
    QCOMPARE(image.top(), 315);

    image.setStretch(true);
    image.move(0, 315, 3000, 1000);
    image.setPicture(loadPicture(folder.filePath("p.bmp")));
    QCOMPARE(image.width(), 3000);
    QCOMPARE(image.height(), 1000);

    // Stretch off gives the control back its picture's natural size.
    image.setStretch(false);
    QCOMPARE(image.width(), 600);
    QCOMPARE(image.height(), 450);

    // The empty picture keeps the size the control has.
    image.move(0, 315, 3000, 1000);
    image.setPicture(Picture());
    QCOMPARE(image.width(), 3000);
}

void PlatformTest::enumerationListsOrdinaryFilesOnly()
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    for (const char* name : {"a.gif", "B.JPG", ".hidden.gif", "readme"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    dir.mkdir("x.gif");
    QVERIFY(QFile::link(dir.filePath("a.gif"), dir.filePath("link.gif")));
    QVERIFY(QFile::link(dir.filePath("x.gif"), dir.filePath("folderlink.gif")));
    QVERIFY(QFile::link(dir.filePath("gone"), dir.filePath("dangling.gif")));
    QVERIFY(::mkfifo(QFile::encodeName(dir.filePath("pipe.gif")).constData(), 0600) == 0);

    FolderEnumeration enumeration(folder.path());
    QSet<QString> names;
    for (QString name = enumeration.next(); !name.isEmpty(); name = enumeration.next())
        names.insert(name);
    QCOMPARE(names, QSet<QString>({"a.gif", "B.JPG", "readme", "link.gif"}));
    QVERIFY(enumeration.next().isEmpty());

    FolderEnumeration missing(dir.filePath("nothing-here"));
    QVERIFY(missing.next().isEmpty());
}

void PlatformTest::enumerationKeepsOnlyEndings()
{
    QTemporaryDir folder;
    const QStringList names = {"a.gif", "B.Gif", "c.txt", "d.gifx", "gif", QStringLiteral("x.g\u0131f"),
                               QStringLiteral("stra\u00dfe.jpg"), QStringLiteral("\u00e9.JPG.txt")};
    for (const QString& name : names) {
        QFile file(QDir(folder.path()).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    FolderEnumeration enumeration(folder.path());
    enumeration.keepOnlyEndings({".GIF", ".JPG"});
    QSet<QString> kept;
    for (QString name = enumeration.next(); !name.isEmpty(); name = enumeration.next())
        kept.insert(name);
    // "ı" upper-cases to I, so x.gıf ends in .GIF as the upper-cased name does.
    QCOMPARE(kept, QSet<QString>({"a.gif", "B.Gif", QStringLiteral("x.g\u0131f"), QStringLiteral("stra\u00dfe.jpg")}));
}

void PlatformTest::loadedWindowsInLoadOrder()
{
    TestWindow first, second, third;
    first.load();
    second.load();
    third.load();
    QCOMPARE(Window::loadedWindows(), (std::vector<Window*>{&first, &second, &third}));
    second.unload();
    QCOMPARE(Window::loadedWindows(), (std::vector<Window*>{&first, &third}));
    third.unload();
    first.unload();
    QVERIFY(Window::loadedWindows().empty());
}

// A Failure is the expected way for a step to fail: skipped in silence. Anything else is a fault of
// the program: skipped too, so it goes on, but reported once, with the place it was caught.
void PlatformTest::faultsAreToldFromFailures()
{
    QStringList reports;
    platform::setFaultObserver([&](const QString& report) { reports << report; });
    const auto restore = qScopeGuard([] { testing::failTestsOnFaults(); });

    QVERIFY(skipOnFailure([] {}));
    QVERIFY(!skipOnFailure([] { throw Failure(QStringLiteral("PHOTO.JPG: the file does not exist")); }));
    QCOMPARE(reports, QStringList());

    std::optional<int> none;
    QVERIFY(!skipOnFailure([&] { (void)none.value(); }));
    QCOMPARE(reports.size(), 1);
    QVERIFY2(reports[0].contains(QStringLiteral("tst_platform.cpp:")) && reports[0].contains(QStringLiteral("optional")),
             qPrintable(reports[0]));

    platform::deliver([] { throw Failure(QStringLiteral("the disk is full")); });
    platform::deliver([] { throw std::out_of_range("index 42 of 42"); });
    QCOMPARE(reports.size(), 2);
    QVERIFY2(reports[1].contains(QStringLiteral("index 42 of 42")), qPrintable(reports[1]));
}

PIXOLET_TEST_MAIN(PlatformTest)
#include "tst_platform.moc"
