// The platform services the windows rely on: the drive and folder lists' rules, window sizes in twips, the
// image rule, the ordinary-file enumeration, a copy that is killed, the workers' priority.

#include "platform/failure.h"
#include "platform/pictures/budget.h"
#include "platform/pictures/decodepool.h"
#include "platform/pictures/prefetch.h"
#include "platform/system/filecopy.h"
#include "platform/system/folders.h"
#include "platform/system/workers.h"
#include "platform/ui/drivelists.h"
#include "platform/ui/drives.h"
#include "platform/ui/eventloop.h"
#include "platform/ui/picturecontrols.h"
#include "platform/ui/session.h"
#include "platform/ui/twips.h"
#include "platform/ui/window.h"
#include "support/filelimits.h"
#include "support/files.h"
#include "support/testmain.h"

#include <QBuffer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QListWidget>
#include <QMutex>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QtTest>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace platform;

class PlatformTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void qtTextsInTheDesktopsLanguage_data();
    void qtTextsInTheDesktopsLanguage();
    void displayPlatformOnWayland_data();
    void displayPlatformOnWayland();
    void folderListRaisesChangeOnEveryAssignment();
    void folderListShowsAncestorsAndSubfolders();
    void mountsThatCountAsDrives_data();
    void mountsThatCountAsDrives();
    void foldersWithinADrive_data();
    void foldersWithinADrive();
    void windowSizeReadsBackWhatItTook();
    void shownWindowTakesItsGeometryOnceAFrame();
    void imageTakesNaturalSizeUnlessStretched();
    void imageShowsPixelsDecodedOnAWorker_data();
    void imageShowsPixelsDecodedOnAWorker();
    void twoImagesShowOnePictureAtTwoSizes();
    void enumerationListsOrdinaryFilesOnly();
    void enumerationKeepsOnlyEndings();
    void enumerationUpperCasesAsTheCaseTablesDo();
    void pacedYieldWithoutInputRunsNoTimer();
    void workersRunBelowTheGuiThread_data();
    void workersRunBelowTheGuiThread();
    void noThreadStartsNothingWaits();
    void noWorkerOutlivesTheApplication();
    void loadedWindowsInLoadOrder();
    void copyKilledHalfwayLeavesNothing_data();
    void copyKilledHalfwayLeavesNothing();
    void faultsAreToldFromFailures();
};

namespace {
struct TestWindow : Window {
    TestWindow() : Window(QStringLiteral("frmtest")) { }
};
} // namespace

void PlatformTest::folderListRaisesChangeOnEveryAssignment()
{
    TestWindow window;
    DirList list(window, QStringLiteral("Dir1"));
    QTemporaryDir folder;
    int changes = 0;
    // Counts the notifications, so the checks below can tell an assignment that changed nothing
    // from one that was refused.
    list.onChange = [&] { ++changes; };

    list.setPath(folder.path());
    QCOMPARE(changes, 1);
    QCOMPARE(list.path(), QDir::cleanPath(folder.path()));
    // Assigning the path the list already has still raises the change, so the count goes from 1 to
    // 2.
    list.setPath(folder.path());
    QCOMPARE(changes, 2);
    // An empty path is accepted and raises the change, but the list stays in the folder it had.
    list.setPath(QString());
    QCOMPARE(changes, 3);
    QCOMPARE(list.path(), QDir::cleanPath(folder.path()));

    // A folder that does not exist is refused with a Failure before anything moves: the count
    // stays at 3 and the old path stands.
    QVERIFY_THROWS_EXCEPTION(Failure, list.setPath(folder.filePath("missing")));
    QCOMPARE(changes, 3);
    QCOMPARE(list.path(), QDir::cleanPath(folder.path()));

    // The root is the one path that ends in a slash, so trimming a trailing slash must not turn it
    // into an empty path.
    list.setPath(QStringLiteral("/"));
    QCOMPARE(list.path(), QStringLiteral("/"));
}

void PlatformTest::folderListShowsAncestorsAndSubfolders()
{
    TestWindow window;
    DirList list(window, QStringLiteral("Dir1"));
    QTemporaryDir folder;
    // With the list opened on "sub", the rows should run from / through the temporary folder and
    // "sub" to "sub/deeper". "other" is a sibling of "sub", so it may appear only once the list
    // has moved up.
    QDir(folder.path()).mkpath("sub/deeper");
    QDir(folder.path()).mkpath("other");
    QDir(folder.path()).mkpath(".hidden");
    list.setPath(folder.filePath("sub"));

    auto* view = qobject_cast<QListWidget*>(list.widget());
    QVERIFY(view);
    // The subfolders are listed at the next turn of the event loop.
    QTRY_COMPARE(view->item(view->count() - 1)->data(Qt::UserRole).toString(),
                 QDir::cleanPath(folder.filePath("sub/deeper")));
    // Row numbers and indexes in this list agree, which lets the code below find a row by its
    // path. The full path is in the row's user data.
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
    // Emitting the signal by hand runs the connected code before the next line, so the change can
    // be checked without waiting. Only the listing of subfolders comes later.
    Q_EMIT view->itemActivated(view->item(parentRow));
    QCOMPARE(changes, 1);
    QCOMPARE(list.path(), QDir::cleanPath(folder.path()));
    // The ancestors keep their rows when the list moves up, so the old index still holds. If the
    // temporary folder is at index 2, rows 0 to 2 lead down to it and "other" and "sub" follow,
    // which makes 5 rows, or index + 3. A row for ".hidden" would make it 6.
    QTRY_COMPARE(view->count(), static_cast<int>(targets.indexOf(QDir::cleanPath(folder.path()))) + 3);
    targets.clear();
    for (int row = 0; row < view->count(); ++row)
        targets << view->item(row)->data(Qt::UserRole).toString();
    QVERIFY(targets.contains(QDir::cleanPath(folder.filePath("other"))));
    QVERIFY(!targets.contains(QDir::cleanPath(folder.filePath(".hidden"))));
}

void PlatformTest::mountsThatCountAsDrives_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("mountPoint");
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("drive");
    QTest::newRow("the root") << "ext4"
                              << "/"
                              << "/dev/sda1" << true;
    QTest::newRow("a container's root") << "overlay"
                                        << "/"
                                        << "overlay" << false;
    QTest::newRow("a stick under /media") << "vfat"
                                          << "/media/ann/STICK"
                                          << "/dev/sdb1" << true;
    QTest::newRow("a share under /mnt") << "nfs"
                                        << "/mnt/photos"
                                        << "nas:/photos" << true;
    QTest::newRow("a disc under /run/media") << "iso9660"
                                             << "/run/media/ann/CD"
                                             << "/dev/sr0" << true;
    QTest::newRow("a memory file system under /media") << "tmpfs"
                                                       << "/media/scratch"
                                                       << "tmpfs" << false;
    QTest::newRow("home on a partition") << "ext4"
                                         << "/home"
                                         << "/dev/sda3" << true;
    QTest::newRow("a data disk") << "xfs"
                                 << "/data"
                                 << "/dev/nvme0n1p4" << true;
    QTest::newRow("a share elsewhere") << "nfs"
                                       << "/srv/photos"
                                       << "nas:/photos" << false;
    QTest::newRow("/proc") << "proc"
                           << "/proc"
                           << "proc" << false;
    QTest::newRow("/sys") << "sysfs"
                          << "/sys"
                          << "sysfs" << false;
    QTest::newRow("cgroups") << "cgroup2"
                             << "/sys/fs/cgroup"
                             << "cgroup2" << false;
    QTest::newRow("/tmp in memory") << "tmpfs"
                                    << "/tmp"
                                    << "tmpfs" << false;
    QTest::newRow("/dev") << "devtmpfs"
                          << "/dev"
                          << "udev" << false;
    QTest::newRow("a data disk at /bootstrap") << "ext4"
                                               << "/bootstrap"
                                               << "/dev/sdb1" << true;
    QTest::newRow("a data disk at /system") << "ext4"
                                            << "/system"
                                            << "/dev/sdb2" << true;
    QTest::newRow("a data disk at /devices") << "xfs"
                                             << "/devices"
                                             << "/dev/sdb3" << true;
    QTest::newRow("a share at /mediashare") << "nfs"
                                            << "/mediashare"
                                            << "nas:/photos" << false;
    QTest::newRow("/boot") << "ext4"
                           << "/boot"
                           << "/dev/sda2" << false;
    QTest::newRow("the EFI partition") << "vfat"
                                       << "/boot/efi"
                                       << "/dev/sda1" << false;
    QTest::newRow("a folder of /run") << "ext4"
                                      << "/run/lock/disk"
                                      << "/dev/sdc1" << false;
    QTest::newRow("a snap") << "squashfs"
                            << "/snap/core/1"
                            << "/dev/loop0" << false;
    QTest::newRow("the desktop's virtual folders") << "fuse.gvfsd-fuse"
                                                   << "/run/user/1000/gvfs"
                                                   << "gvfsd-fuse" << false;
}

// Which mounted file systems the drive list offers.
void PlatformTest::mountsThatCountAsDrives()
{
    QFETCH(QString, type);
    QFETCH(QString, mountPoint);
    QFETCH(QString, device);
    QFETCH(bool, drive);
    QCOMPARE(countsAsDrive(type, mountPoint, device), drive);
}

void PlatformTest::foldersWithinADrive_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("root");
    QTest::addColumn<bool>("within");
    QTest::newRow("anything on the root") << "/home/ann"
                                          << "/" << true;
    QTest::newRow("the drive's own root") << "/media/ann/STICK"
                                          << "/media/ann/STICK" << true;
    QTest::newRow("a folder on the drive") << "/media/ann/STICK/DCIM"
                                           << "/media/ann/STICK" << true;
    QTest::newRow("a name that only begins alike") << "/media/ann/STICK2"
                                                   << "/media/ann/STICK" << false;
    QTest::newRow("the drive's parent") << "/media/ann"
                                        << "/media/ann/STICK" << false;
}

// The drive list chooses the drive whose root holds a folder.
void PlatformTest::foldersWithinADrive()
{
    QFETCH(QString, path);
    QFETCH(QString, root);
    QFETCH(bool, within);
    QCOMPARE(isWithin(path, root), within);
}

void PlatformTest::windowSizeReadsBackWhatItTook()
{
    TestWindow window;
    // Sizes are in twips, 15 to the pixel as the picture sizes in the next test show. 4950 by 6240
    // is thus 330 by 416 whole pixels, and nothing is lost to rounding when the values are read
    // back.
    window.setInnerSize(4950, 6240);
    QCOMPARE(window.scaleWidth(), 4950);
    QCOMPARE(window.scaleHeight(), 6240);
    // The outer size includes the frame and the inner size does not. The difference is measured
    // here, while the window is still hidden, and must already be more than zero.
    const double frameWidth = window.width() - window.scaleWidth();
    const double frameHeight = window.height() - window.scaleHeight();
    QVERIFY(frameWidth > 0);
    QVERIFY(frameHeight > 0);

    window.setWidth(9000);
    window.setHeight(7005);
    QCOMPARE(window.width(), 9000);
    QCOMPARE(window.height(), 7005);
    // Setting the outer width leaves the frame alone, so the inner width takes up the whole
    // change.
    QCOMPARE(window.scaleWidth(), 9000 - frameWidth);

    window.show();
    window.setLeft(1500);
    // A negative top is kept as given: the window is not pushed back onto the screen. Moving it
    // must not change its size either.
    window.setTop(-300);
    QCOMPARE(window.left(), 1500);
    QCOMPARE(window.top(), -300);
    QCOMPARE(window.width(), 9000);
    window.unload();
}

namespace {

// The sizes a widget was given, one for each resize it had.
struct ResizeLog : QObject {
    std::vector<QSize> sizes;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            sizes.push_back(static_cast<QResizeEvent*>(event)->size());
        return false;
    }
};

} // namespace

// A slide show at a millisecond a step sizes its window a thousand times a second: what a shown window
// is given within one frame reaches the window system once, the last of it, and each read meanwhile
// gives what was written.
void PlatformTest::shownWindowTakesItsGeometryOnceAFrame()
{
    TestWindow window;
    window.setInnerSize(4950, 6240);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(window.widget()));
    ResizeLog log;
    window.widget()->installEventFilter(&log);
    for (int step = 1; step <= 100; ++step) {
        window.setHeight(6000 + 15 * step);
        window.setWidth(4995 + 15 * step);
        window.setTop(1500 - 15 * step);
        window.setLeft(3000 - 15 * step);
        QCOMPARE(window.width(), 4995 + 15 * step);
        QCOMPARE(window.top(), 1500 - 15 * step);
    }
    const double frameWidth = window.width() - window.scaleWidth();
    QTRY_COMPARE(platform::pixelsToTwips(window.widget()->width()), 6495 - frameWidth);
    QCOMPARE(window.height(), 7500);
    QCOMPARE(window.left(), 1500);
    QVERIFY(!log.sizes.empty());
    for (const QSize& size : log.sizes)
        QCOMPARE(size, window.widget()->size());
    window.unload();
}

void PlatformTest::imageTakesNaturalSizeUnlessStretched()
{
    TestWindow window;
    Image image(window, QStringLiteral("Image1"));
    // This size is deliberately unlike the picture's, so the checks below can tell whether the
    // picture has replaced it.
    image.move(0, 315, 4905, 5910);
    QTemporaryDir folder;
    QImage pixels(40, 30, QImage::Format_RGB32);
    pixels.fill(Qt::blue);
    QVERIFY(pixels.save(folder.filePath("p.bmp"), "BMP"));

    image.setPicture(loadPicture(folder.filePath("p.bmp")));
    // 40 by 30 pixels at 15 twips each give 600 by 450. Only the size follows the picture; the
    // position stays at 315.
    QCOMPARE(image.width(), 600);
    QCOMPARE(image.height(), 450);
    QCOMPARE(image.top(), 315);

    // With stretch on, the control's size wins: the same picture leaves 3000 by 1000 as it was,
    // though the proportions differ.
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

namespace {

// The colour at the centre of what the control shows on screen.
QColor shownColour(const Image& image)
{
    const QImage shot = image.widget()->grab().toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

// Compares channel by channel with a tolerance, since a JPEG does not give back exactly the colour
// that was saved. A margin under 40 still separates red, green and white, which differ from one
// another by 255 in at least one channel.
bool near(QColor actual, QColor expected)
{
    return std::abs(actual.red() - expected.red()) < 40 && std::abs(actual.green() - expected.green()) < 40
        && std::abs(actual.blue() - expected.blue()) < 40;
}

} // namespace

// Painting draws only decoded pixels: a picture shows once a worker has decoded it, and a decode
// for a picture that was replaced meanwhile is dropped, whichever comes first.
void PlatformTest::imageShowsPixelsDecodedOnAWorker_data()
{
    QTest::addColumn<QString>("next"); // what replaces the first picture while it decodes
    QTest::newRow("the empty picture") << QString();
    QTest::newRow("another picture") << QStringLiteral("green.bmp");
}

// The first half shows a picture the ordinary way. The second half swaps the picture while its
// decode is held up, then lets the late result arrive and checks that it is not drawn.
void PlatformTest::imageShowsPixelsDecodedOnAWorker()
{
    QFETCH(QString, next);
    QTemporaryDir folder;
    QImage red(300, 200, QImage::Format_RGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(folder.filePath("red.jpg"), "JPG"));
    QImage green(300, 200, QImage::Format_RGB32);
    green.fill(Qt::green);
    QVERIFY(green.save(folder.filePath("green.bmp"), "BMP"));

    TestWindow window;
    // White is what should show through when the empty picture comes next, and it cannot be
    // mistaken for red or green.
    window.setBackground(Qt::white);
    Image image(window, QStringLiteral("Image1"));
    // 4500 by 3000 twips is 300 by 200 pixels, the size of the pictures, so the control fills the
    // window and its centre pixel belongs to the picture.
    image.move(0, 0, 4500, 3000);
    image.setStretch(true);
    window.setInnerSize(4500, 3000);
    window.show();
    // Pixels are asked for by painting, so the window has to be on screen before the test waits
    // for a picture to show.
    QVERIFY(QTest::qWaitForWindowExposed(window.widget()));

    image.setPicture(loadPicture(folder.filePath("red.jpg")));
    // Setting the picture does not decode it on the spot. The control reports it as shown only
    // after the worker's result has come back through the event loop.
    QVERIFY(!image.pictureShown());
    QTRY_VERIFY(image.pictureShown());
    QVERIFY(near(shownColour(image), Qt::red));

    // The budget held whole keeps the next decode waiting on its worker while the picture changes.
    auto& budget = pictures::DecodeBudget::shared();
    // Taking the full capacity leaves nothing for another decode. The first one is finished by
    // now, so its share is free again.
    auto hold = budget.reserve(budget.capacity());
    QVERIFY(hold);
    // The same file was on screen a moment ago, yet a newly set picture counts as not shown until
    // its own pixels arrive.
    image.setPicture(loadPicture(folder.filePath("red.jpg")));
    image.widget()->repaint(); // asks for its pixels
    QVERIFY(!image.pictureShown());
    // Replaces the picture while the red decode is still waiting. An empty "next" stands for the
    // empty picture, which needs no file.
    image.setPicture(next.isEmpty() ? Picture() : loadPicture(folder.filePath(next)));
    image.widget()->repaint();
    // From here the red decode and, in the second row, the green one may finish in either order.
    hold.release();
    QTRY_VERIFY(image.pictureShown());
    // The new picture may be up before the outdated decode is done. Waiting for the pool and then
    // running the posted events brings in that late result as well; without both steps the colour
    // could be read too early and a red picture drawn afterwards would go unnoticed.
    drawingPool().waitForDone();
    QCoreApplication::processEvents();
    QVERIFY(image.pictureShown());
    const QColor shown = shownColour(image);
    QVERIFY2(near(shown, next.isEmpty() ? QColor(Qt::white) : QColor(Qt::green)), qPrintable(shown.name()));
}

// Copies of a picture share what is decoded of it; two controls that draw one picture, one whole and
// small, the other so large that only the part of it that shows is decoded, both show it and stay so.
void PlatformTest::twoImagesShowOnePictureAtTwoSizes()
{
    QTemporaryDir folder;
    QImage large(3000, 2800, QImage::Format_RGB32);
    large.fill(Qt::red);
    QVERIFY(large.save(folder.filePath("large.jpg"), "JPG"));
    const Picture picture = loadPicture(folder.filePath("large.jpg"));

    TestWindow window;
    Image small(window, QStringLiteral("Image1"), 0);
    Image crop(window, QStringLiteral("Image1"), 1);
    for (Image* image : {&small, &crop})
        image->setStretch(true);
    small.move(0, 0, 1500, 1400);
    crop.move(1500, 0, 33000, 30800);
    window.setInnerSize(9000, 6000);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(window.widget()));
    small.setPicture(picture);
    crop.setPicture(picture);
    const QSize drawn = crop.drawnDevicePixels();
    QVERIFY(crop.shownArea(drawn).width() < 0.5);

    QVERIFY(waitUntilPicturesShown(window, 20000));
    // Painted again, neither asks for anything more: what each shows stays shown.
    for (int round = 0; round < 3; ++round) {
        small.widget()->repaint();
        crop.widget()->repaint();
        QVERIFY(small.pictureShown());
        QVERIFY(crop.pictureShown());
    }
    QVERIFY(near(shownColour(small), Qt::red));
    const QPoint inSight = crop.widget()->visibleRegion().boundingRect().center();
    QVERIFY(near(crop.widget()->grab().toImage().pixelColor(inSight), Qt::red));
}

void PlatformTest::enumerationListsOrdinaryFilesOnly()
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    // Two of these are plain cases, one is hidden and one has no ending. The enumeration lists
    // "readme" too, since it does not filter by ending unless asked.
    for (const char* name : {"a.gif", "B.JPG", ".hidden.gif", "readme"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The entries from here on have picture-like names but are not files themselves, so only their
    // kind can rule them out. A link is judged by its target: link.gif leads to a file and is
    // listed, folderlink.gif leads to a folder and dangling.gif to nothing, and both are left out.
    dir.mkdir("x.gif");
    QVERIFY(QFile::link(dir.filePath("a.gif"), dir.filePath("link.gif")));
    QVERIFY(QFile::link(dir.filePath("x.gif"), dir.filePath("folderlink.gif")));
    QVERIFY(QFile::link(dir.filePath("gone"), dir.filePath("dangling.gif")));
    QVERIFY(::mkfifo(QFile::encodeName(dir.filePath("pipe.gif")).constData(), 0600) == 0);

    FolderEnumeration enumeration(folder.path());
    // A set, because the order in which a folder yields its names is not part of the rule.
    QSet<QString> names;
    for (QString name = enumeration.next(); !name.isEmpty(); name = enumeration.next())
        names.insert(name);
    QCOMPARE(names, QSet<QString>({"a.gif", "B.JPG", "readme", "link.gif"}));
    // The empty name marks the end, and asking again after the end gives it again.
    QVERIFY(enumeration.next().isEmpty());

    // A folder that does not exist behaves like an empty one: no exception, just the end at the
    // first call.
    FolderEnumeration missing(dir.filePath("nothing-here"));
    QVERIFY(missing.next().isEmpty());
}

void PlatformTest::enumerationKeepsOnlyEndings()
{
    QTemporaryDir folder;
    const QStringList names = {"a.gif",
                               "B.Gif",
                               "c.txt",
                               "d.gifx",
                               "gif",
                               QStringLiteral("x.g\u0131f"),
                               QStringLiteral("stra\u00dfe.jpg"),
                               QStringLiteral("\u00e9.JPG.txt")};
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

// The fast ASCII path and the picture test on bytes give what upper-casing the decoded name gives.
void PlatformTest::enumerationUpperCasesAsTheCaseTablesDo()
{
    QTemporaryDir folder;
    const QStringList names = {"mixed.Jpeg",
                               "UPPER.GIF",
                               "digits-09_~!.bmp",
                               "dot.",
                               "z.emf.txt",
                               "x.wmF",
                               QStringLiteral("x.g\u0131f"),
                               QStringLiteral("stra\u00dfe.jpg"),
                               QStringLiteral("\u00e9t\u00e9.ico"),
                               QStringLiteral("caf\u00e9")};
    for (const QString& name : names) {
        QFile file(QDir(folder.path()).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QStringList endings = {".GIF", ".JPG", ".BMP", ".JPEG", ".ICO", ".WMF", ".EMF"};
    // Works on the raw bytes of a name. In "x.gıf" the "ı" takes two bytes in UTF-8, so comparing
    // the last four bytes with .GIF would miss it, although the upper-cased name does end that
    // way.
    const NameEndings pictures(endings);
    FolderEnumeration enumeration(folder.path());
    int seen = 0;
    while (enumeration.advance()) {
        // QString's own upper-casing is the yardstick for both shortcuts, so names with and
        // without ASCII-only letters must come out the same.
        const QString upper = enumeration.currentName().toUpper();
        QCOMPARE(enumeration.currentNameUpperCased(), upper);
        const bool picture
            = std::any_of(endings.begin(), endings.end(), [&](const QString& e) { return upper.endsWith(e); });
        QVERIFY2(pictures.matchUpperCased(enumeration.currentBytes()) == picture, qPrintable(upper));
        ++seen;
    }
    // Without this count, an enumeration that stopped early or found nothing would pass, since the
    // checks sit inside the loop.
    QCOMPARE(seen, names.size());
}

// Every task of every pool runs at the workers' priority, the first on a thread just started included.
void PlatformTest::workersRunBelowTheGuiThread_data()
{
    QTest::addColumn<QString>("pool");
    QTest::newRow("decoding") << QStringLiteral("decoding");
    QTest::newRow("drawing") << QStringLiteral("drawing");
    QTest::newRow("a new pool") << QStringLiteral("new");
}

void PlatformTest::workersRunBelowTheGuiThread()
{
    QFETCH(QString, pool);
    WorkerPool fresh(3);
    WorkerPool& workers = pool == QLatin1String("decoding") ? decodingPool()
        : pool == QLatin1String("drawing")                  ? drawingPool()
                                                            : fresh;
    const int gui = ::getpriority(PRIO_PROCESS, 0);
    if (gui >= WorkerNiceness)
        QSKIP("the tests run at the workers' priority already");
    QMutex mutex;
    std::vector<int> seen;
    const int tasks = 2 * workers.maxThreadCount();
    // Waited for without waitForFinished, which may run a task not yet started on the waiting thread.
    for (int k = 0; k < tasks; ++k)
        workers.start([&] {
            const int nice = ::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)));
            QMutexLocker lock(&mutex);
            seen.push_back(nice);
        });
    auto ran = [&] {
        QMutexLocker lock(&mutex);
        return int(seen.size());
    };
    QTRY_COMPARE(ran(), tasks);
    workers.waitForDone();
    for (int nice : seen)
        QCOMPARE(nice, WorkerNiceness);
    QCOMPARE(::getpriority(PRIO_PROCESS, 0), gui);
}

namespace {

void* doNothing(void*)
{
    return nullptr;
}

// With an address space that has no room left for a thread's stack, as under a small ulimit -v once
// the program has grown: the painting Qt splits over its threads, a task of a fresh pool (on the GUI
// thread, at its priority) and a page of thumbnails through the prefetch all finish.
PIXOLET_CHILD_SCENARIO(noThreadCanStart)
{
    platform::startQtWorkers(); // as main() does
    const int gui = ::getpriority(PRIO_PROCESS, 0);
    QImage canvas(1200, 1200, QImage::Format_ARGB32_Premultiplied);
    QPushButton button(QStringLiteral("Print"));
    button.resize(200, 60);
    // The fonts are read before the limit, as a program that has been running has read them.
    if (QFontMetrics(button.font()).height() <= 0)
        return 2;
    if (!testing::limitGrowth(RLIMIT_AS, 512 * 1024))
        return 2;
    pthread_t thread;
    if (::pthread_create(&thread, nullptr, doNothing, nullptr) == 0)
        return 3; // the limit shows nothing: a thread still starts
    {
        QPainter painter(&canvas);
        painter.fillRect(canvas.rect(), QColor(10, 20, 30, 128));
        button.render(&painter);
    }
    canvas.convertTo(QImage::Format_RGB32);
    // A fresh pool refuses a task; what a refused run does instead runs here, at this thread's priority.
    WorkerPool fresh(2);
    bool ran = false;
    if (fresh.start([&] { ran = true; }))
        return 4;
    int ranAt = -100;
    const QFuture<void> future
        = fresh.run([&] { ran = true; }, [&] { ranAt = ::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid))); });
    if (!future.isFinished() || ran || ranAt != gui)
        return 5;
    // A page of thumbnails: each a blank one, at once.
    PicturePrefetch prefetch(QSize(16, 16), QSize(16, 16));
    for (const QString& path : arguments)
        prefetch.request(QFile::encodeName(path));
    for (int n = 0; n < prefetch.count(); ++n)
        if (!platform::failureOf([&] { prefetch.take(n); }))
            return 6;
    // The viewer's picture: shown as one that could not be decoded.
    Window viewer(QStringLiteral("frmpicture"));
    Image picture(viewer, QStringLiteral("Image1"));
    picture.setPicture(loadPicture(arguments.value(0)));
    viewer.show();
    return waitUntilPicturesShown(viewer, 60000) ? 0 : 7;
}

} // namespace

// A thread the system refuses to start is not waited for: the work runs without it.
void PlatformTest::noThreadStartsNothingWaits()
{
    if (!testing::MemoryLimitsHold)
        QSKIP("an address-space limit means nothing under the sanitizers");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QStringList pictures;
    for (int i = 0; i < 3; ++i) {
        pictures << folder.filePath(QStringLiteral("%1.bmp").arg(i));
        testing::writePicture(pictures.last(), QSize(40, 30));
    }
    QCOMPARE(testing::runChild("noThreadCanStart", pictures), 0);
}

namespace {

// A task still inside Qt's image plugins when the program ends: the end waits for it. (A worker left
// there while the process tore the plugins down ended it with a crash.)
PIXOLET_CHILD_SCENARIO(taskRunningAtTheEnd)
{
    static WorkerPool* pool = new WorkerPool(1); // kept to the end, as the program's pools are
    auto started = std::make_shared<QSemaphore>();
    const QString path = arguments.value(0);
    // A picture whose encoding outlasts the program's own end by far.
    pool->start([started, path] {
        started->release();
        QImage picture(3000, 3000, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QByteArray encoded;
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "png");
        testing::writeFile(path, encoded.isEmpty() ? "not encoded" : "finished");
    });
    started->acquire();
    return 0;
}

} // namespace

void PlatformTest::noWorkerOutlivesTheApplication()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString written = folder.filePath(QStringLiteral("written"));
    QCOMPARE(testing::runChild("taskRunningAtTheEnd", {written}), 0);
    QCOMPARE(testing::readFile(written), QByteArray("finished"));
}

// While a scan counts, the window repaints but no command runs: a held-back yield runs posted
// events (paints among them) and no timer; the first yield of a paced loop always runs.
void PlatformTest::pacedYieldWithoutInputRunsNoTimer()
{
    bool ticked = false, posted = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { ticked = true; });
    // Due at once, so if it has not fired after the yield, the yield held it back; it was not
    // merely too early.
    timer.start(0);
    // A queued call is a posted event, the kind a held-back yield still has to run. It cannot run
    // before the yield, as nothing else here turns the event loop.
    QMetaObject::invokeMethod(
        &timer, [&] { posted = true; }, Qt::QueuedConnection);
    PacedYield heldBack(PacedYield::Input::HeldBack);
    heldBack();
    QVERIFY(posted);
    QVERIFY(!ticked);
    // The timer must have been held back, not lost: once timers may run again, it fires.
    PacedYield taken;
    taken();
    QTRY_VERIFY(ticked);
}

void PlatformTest::loadedWindowsInLoadOrder()
{
    TestWindow first, second, third;
    first.load();
    second.load();
    third.load();
    // The whole list is compared, so a window left loaded by an earlier test would fail this one.
    QCOMPARE(Window::loadedWindows(), (std::vector<Window*>{&first, &second, &third}));
    // Unloading the middle window shows that the others close up and keep their order.
    second.unload();
    QCOMPARE(Window::loadedWindows(), (std::vector<Window*>{&first, &third}));
    third.unload();
    first.unload();
    QVERIFY(Window::loadedWindows().empty());
}

void PlatformTest::copyKilledHalfwayLeavesNothing_data()
{
    QTest::addColumn<bool>("replacing");
    QTest::newRow("a new file") << false;
    QTest::newRow("replacing a file") << true;
}

// Killed while it writes, a copy leaves the destination as it was and nothing else in its folder.
void PlatformTest::copyKilledHalfwayLeavesNothing()
{
    QFETCH(bool, replacing);
    QTemporaryDir from, to;
    const int unnamed = ::open(QFile::encodeName(to.path()).constData(), O_TMPFILE | O_WRONLY, 0600);
    if (unnamed < 0)
        QSKIP("the file system here makes no unnamed files");
    ::close(unnamed);
    const QString source = from.filePath("photo.jpg");
    const QString destination = to.filePath("copy.jpg");
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(QByteArray(300 * 1024, 'p')) == 300 * 1024);
    file.close();
    if (replacing) {
        QFile old(destination);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("what the destination held");
    }
    const QByteArray held = testing::readFile(destination);
    const QStringList entries = QDir(to.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    const int ended
        = testing::runKilledBeyond(64 * 1024, [&] { return copyFile(source, destination) == CopyOutcome::Copied; });

    QCOMPARE(ended, SIGXFSZ);
    QCOMPARE(QDir(to.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entries);
    QCOMPARE(testing::readFile(destination), held);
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
    QVERIFY2(reports[0].contains(QStringLiteral("tst_platform.cpp:"))
                 && reports[0].contains(QStringLiteral("optional")),
             qPrintable(reports[0]));

    // A worker's step, or a command that tells why, gets the Failure to hand on; a fault is told
    // where it happened and handed on as a failure.
    QCOMPARE(failureOf([] {}).has_value(), false);
    const std::optional<Failure> failed = failureOf([] { throw Failure(QStringLiteral("PHOTO.JPG: damaged")); });
    QCOMPARE(failed ? failed->message() : QString(), QStringLiteral("PHOTO.JPG: damaged"));
    QCOMPARE(reports.size(), 1);
    const std::optional<Failure> faulted = failureOf([] { throw std::logic_error("a decoder's fault"); });
    QVERIFY(faulted && !faulted->message().isEmpty());
    QCOMPARE(reports.size(), 2);
    QVERIFY2(reports[1].contains(QStringLiteral("tst_platform.cpp:"))
                 && reports[1].contains(QStringLiteral("a decoder's fault")),
             qPrintable(reports[1]));
    QVERIFY(failureOf([] { throw 42; }));
    QCOMPARE(reports.size(), 3);

    platform::deliver([] { throw Failure(QStringLiteral("the disk is full")); });
    platform::deliver([] { throw std::out_of_range("index 42 of 42"); });
    QCOMPARE(reports.size(), 4);
    QVERIFY2(reports[3].contains(QStringLiteral("index 42 of 42")), qPrintable(reports[3]));
}

PIXOLET_TEST_MAIN(PlatformTest)
void PlatformTest::qtTextsInTheDesktopsLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("translated");
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<QString>("save");
    QTest::newRow("German") << "de_DE" << true << "Abbrechen"
                            << "Speichern";
    QTest::newRow("no language of its own") << "C" << false << "Cancel"
                                            << "Save";
}

// The buttons of Qt's own dialogs read as the rest of the desktop does, while the translation lives.
void PlatformTest::qtTextsInTheDesktopsLanguage()
{
    QFETCH(QString, locale);
    QFETCH(bool, translated);
    QFETCH(QString, cancel);
    QFETCH(QString, save);
    const auto buttonTexts = [] {
        QDialogButtonBox box(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
        return QStringList{box.button(QDialogButtonBox::Cancel)->text(), box.button(QDialogButtonBox::Save)->text()};
    };
    {
        const platform::QtTranslations texts{QLocale(locale)};
        QCOMPARE(texts.loaded(), translated);
        QCOMPARE(buttonTexts(), (QStringList{cancel, save}));
    }
    QCOMPARE(buttonTexts(), (QStringList{"Cancel", "Save"}));
}

void PlatformTest::displayPlatformOnWayland_data()
{
    QTest::addColumn<QByteArray>("chosen"); // QT_QPA_PLATFORM as the user left it
    QTest::addColumn<QByteArray>("session"); // XDG_SESSION_TYPE
    QTest::addColumn<QByteArray>("wayland"); // WAYLAND_DISPLAY
    QTest::addColumn<QByteArray>("platform");
    QTest::newRow("an X11 session") << QByteArray() << QByteArray("x11") << QByteArray() << QByteArray();
    QTest::newRow("a Wayland session") << QByteArray() << QByteArray("wayland") << QByteArray("wayland-0")
                                       << QByteArray("xcb;wayland");
    QTest::newRow("a Wayland display alone")
        << QByteArray() << QByteArray() << QByteArray("wayland-0") << QByteArray("xcb;wayland");
    QTest::newRow("the user's choice") << QByteArray("wayland") << QByteArray("wayland") << QByteArray("wayland-0")
                                       << QByteArray("wayland");
}

// On Wayland the program draws through XWayland, unless the user chose a platform.
void PlatformTest::displayPlatformOnWayland()
{
    QFETCH(QByteArray, chosen);
    QFETCH(QByteArray, session);
    QFETCH(QByteArray, wayland);
    QFETCH(QByteArray, platform);
    const char* const names[] = {"QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "WAYLAND_DISPLAY", "QT_XCB_NO_MITSHM"};
    std::vector<std::optional<QByteArray>> saved;
    for (const char* name : names)
        saved.push_back(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    const auto restore = qScopeGuard([&] {
        for (std::size_t i = 0; i < saved.size(); ++i)
            saved[i] ? qputenv(names[i], *saved[i]) : qunsetenv(names[i]);
    });
    const QByteArray values[] = {chosen, session, wayland, QByteArray()};
    for (std::size_t i = 0; i < 4; ++i)
        values[i].isEmpty() ? qunsetenv(names[i]) : qputenv(names[i], values[i]);

    platform::chooseDisplayPlatform();
    QCOMPARE(qgetenv("QT_QPA_PLATFORM"), platform);
    // Under X no window's pixels go through shared memory.
    QCOMPARE(qgetenv("QT_XCB_NO_MITSHM"), QByteArray("1"));
}

#include "tst_platform.moc"
