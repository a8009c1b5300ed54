// Browsing in the main window: the folder scan, the page turns, and the toolbar commands, with
// commands that arrive while a scan or a page fill yields.

#include "platform/ui/picturecontrols.h"
#include "support/appfixture.h"
#include "support/camerajpeg.h"
#include "support/filelimits.h"
#include "support/files.h"
#include "support/modals.h"
#include "support/testmain.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <csignal>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using testing::AppFixture;
using testing::entriesOf;
using testing::ModalAnswerer;
using testing::readFile;
using testing::writeFile;

namespace {

void writePicture(const QString& path)
{
    // The qualification matters: a plain writePicture(path) here would find this wrapper itself
    // and recurse without end.
    testing::writePicture(path);
}

// Pictures named in upper case, as the browser stores them, so the stored name is the real one.
void makePictures(const QString& folder, int count)
{
    // The number is padded to three digits, so n = 7 gives P007.BMP. With equal widths, sorting by
    // text and sorting by number agree, up to 1000 pictures.
    for (int n = 0; n < count; ++n)
        writePicture(QDir(folder).filePath(QStringLiteral("P%1.BMP").arg(n, 3, 10, QLatin1Char('0'))));
}

// Identifies the file behind a path, or gives 0 when stat fails. Comparing the number before and
// after a command tells a file left alone from one replaced by a copy with the same bytes, which a
// comparison of contents would miss.
ino_t inodeOf(const QString& path)
{
    struct stat info { };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// The main window of a fresh program, started on an empty folder.
struct Browsing {
    Browsing()
    {
        // The settings have to be on disk before start(), because the start folder is handed to
        // the program through them.
        fixture.writeSettings(QStringLiteral("[Preferences]\nstartdir=%1\n").arg(startFolder.path()));
        main = &fixture.start();
    }
    QToolButton* button(const char* key) const { return main->Toolbar1.button(QString::fromLatin1(key)); }
    // The click is delivered synchronously, so its handler has run when this returns, including
    // whatever the handler does in its own yields. A disabled button swallows the click.
    void click(const char* key) const { QTest::mouseClick(button(key), Qt::LeftButton); }
    // Setting the path is what starts a scan. The tests look at the results straight after this
    // call, so they depend on the scan running to its end inside it, with events handled along the
    // way.
    void open(const QString& folder) const { main->Dir1.setPath(folder); }
    // Hands out the live state, not a snapshot: a reference taken once in a test shows the values
    // left by later clicks too.
    const state::BrowserState& shared() { return fixture.application().browser; }
    // An index outside the list also gives an empty string, so an empty result alone doesn't prove
    // that a blank entry is stored there. Tests that care check the list's size as well.
    QString listed(int i) { return shared().FileList.value().value(i); }

    // Declared before the fixture, so the folder exists before the program starts and is removed
    // after the fixture has been destroyed.
    QTemporaryDir startFolder;
    AppFixture fixture;
    app::frmmain* main = nullptr;
};

// Runs `action` once, inside the event loop, as soon as `ready` holds: that is, inside a yield of
// whatever the test has started meanwhile.
class WhenReady {
public:
    // Both functions are copied into the connection, so temporaries may be passed. The connection
    // also holds this object's address; it ends with m_timer, its context object. Construct it
    // before the command that is to be interrupted, since that command doesn't return until its
    // work is over.
    WhenReady(const std::function<bool()>& ready, const std::function<void()>& action)
    {
        // A zero interval makes the timer fire on each pass through the event loop, so the
        // condition is tested at every yield that handles timers.
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this, ready, action] {
            if (!ready())
                return;
            // Stopping comes before the action because the action may itself yield, as a folder
            // change does. A timer still running would then start the action a second time from
            // within the first.
            m_timer.stop();
            m_ran = true;
            action();
        });
        m_timer.start();
    }
    // Tests assert this after the interrupted command. Without it, a condition that never held
    // would let them pass with no interruption at all.
    bool ran() const { return m_ran; }

private:
    QTimer m_timer;
    bool m_ran = false;
};

// Shows each thumbnail's state: "NAME" for a picture, "(NAME)" for a name without a picture, "-" blank.
QStringList thumbnails(const app::frmmain& main)
{
    // Inconsistent thumbnails, such as a picture without a name or two names that differ, become
    // descriptive text that page() doesn't produce. The list comparison then fails and prints what
    // was wrong at which position.
    QStringList shown;
    for (int k = 0; k < state::ThumbnailsPerPage; ++k) {
        const auto& image = main.Image1[k];
        const QString name = image.toolTipText();
        if (image.widget()->accessibleName() != name)
            shown << QStringLiteral("accessible name %1 for %2").arg(image.widget()->accessibleName(), name);
        else if (name.isEmpty())
            shown << (image.picture().isEmpty() ? QStringLiteral("-") : QStringLiteral("unnamed picture"));
        else
            shown << (image.picture().isEmpty() ? QStringLiteral("(%1)").arg(name) : name);
    }
    return shown;
}

// What thumbnails should show: entries first .. first + filled - 1 of the list, blank after them.
QStringList page(Browsing& browsing, int first, int filled)
{
    // Assumes that the entries counted by filled could be loaded. A test with a damaged picture on
    // the page has to turn that entry into "(NAME)" itself, or pass a smaller filled when the fill
    // stops there.
    QStringList shown;
    for (int k = 0; k < state::ThumbnailsPerPage; ++k)
        shown << (k < filled ? browsing.listed(first + k) : QStringLiteral("-"));
    return shown;
}

} // namespace

// QtTest calls the private slots as test functions and takes the rows for a function from the slot
// of the same name with _data appended. The class has no data members: a test function builds its
// own Browsing and temporary folders, so one row can't leave state behind for the next.
class BrowserTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void scanCounts_data();
    void scanCounts();
    void pictureNames_data();
    void pictureNames();
    void mixedCaseNameShowsItsPicture();
    void thumbnailsDrawnFromCameraPreviews();
    void caseTwinsOpenTheirOwnFiles();
    void currentFolderEndsInOneSlash_data();
    void currentFolderEndsInOneSlash();
    void pageTurns_data();
    void pageTurns();
    void turnDuringFill_data();
    void turnDuringFill();
    void folderChangeDuringScan();
    void folderGrowsDuringScan();
    void pageCommandsWaitForTheScan();
    void fortyThousandPictures();
    void copy_data();
    void copy();
    void search_data();
    void search();
    void exitDuringScanUnloadsOthersWithoutSaving();
};

// --- The folder scan ---------------------------------------------------------------------------

void BrowserTest::scanCounts_data()
{
    // The page count follows from FileCount, which is one more than the pictures, in pages of 42.
    // With 41 pictures the count is 42 and one page is enough; with 42 it is 43, which opens a
    // second page with nothing on it; with 84 it is 85, hence three pages. A damaged value of -1
    // means that no picture is damaged.
    QTest::addColumn<int>("pictures");
    QTest::addColumn<int>("damaged");
    QTest::addColumn<int>("pageCount");
    QTest::newRow("0") << 0 << -1 << 1;
    QTest::newRow("41") << 41 << -1 << 1;
    QTest::newRow("42: an empty last page") << 42 << -1 << 2;
    QTest::newRow("83") << 83 << -1 << 2;
    QTest::newRow("84") << 84 << -1 << 3;
    QTest::newRow("43, a damaged one on page 1 doesn't end the scan") << 43 << 7 << 2;
}

void BrowserTest::scanCounts()
{
    QFETCH(int, pictures);
    QFETCH(int, damaged);
    QFETCH(int, pageCount);
    Browsing browsing;
    QTemporaryDir folder;
    makePictures(folder.path(), pictures);
    writeFile(folder.filePath(QStringLiteral("notes.txt")), "not listed");
    // For -1 this builds a name that makePictures doesn't produce, so the replacement further down
    // matches nothing in the undamaged rows.
    const QString damagedName = QStringLiteral("P%1.BMP").arg(damaged, 3, 10, QLatin1Char('0'));
    // Overwrites a picture that already exists, so the folder still holds the same number of
    // files: 43 in the damaged row, with P007.BMP unreadable.
    if (damaged >= 0)
        writeFile(folder.filePath(damagedName), "damaged");
    auto& main = *browsing.main;
    // A leftover selection from before the scan; opening a folder has to clear it, which the check
    // on Text2 below confirms.
    main.Text2.setText(QStringLiteral("/some/selection.gif"));

    browsing.open(folder.path());

    const auto& shared = browsing.shared();
    QCOMPARE(shared.FileCount, pictures + 1);
    QCOMPARE(shared.PageCount, pageCount);
    QCOMPARE(shared.CurrentPage, 1);
    QCOMPARE(shared.PageFirst, 0);
    // PageLast is the last slot of the page, not the last picture: it is 41 even for the empty
    // folder.
    QCOMPARE(shared.PageLast, 41);
    const QStringList& list = shared.FileList.value();
    // Two blank entries follow the names. For 41 pictures the list has 43 entries, with names at 0
    // to 40 and blanks at 41 and 42.
    QCOMPARE(list.size(), pictures + 2);
    QVERIFY(list[pictures].isEmpty());
    QVERIFY(list[pictures + 1].isEmpty());
    QStringList stored = list.mid(0, pictures);
    // The browser keeps the order in which the folder was enumerated, which isn't fixed, so both
    // sides are sorted before they are compared.
    stored.sort();
    QStringList expected = QDir(folder.path()).entryList({QStringLiteral("*.BMP")}, QDir::Files, QDir::Name);
    QCOMPARE(stored, expected);

    // A damaged picture is a blank thumbnail that still carries its name.
    QStringList shown = page(browsing, 0, std::min(pictures, 42));
    // Anchored and escaped, the pattern matches one whole entry and takes the dot literally:
    // P007.BMP becomes (P007.BMP), and its neighbours stay as they are. Where the damaged picture
    // stands on the page depends on the enumeration, so it is found by name.
    shown.replaceInStrings(QRegularExpression(QStringLiteral("^%1$").arg(QRegularExpression::escape(damagedName))),
                           QStringLiteral("(%1)").arg(damagedName));
    QCOMPARE(thumbnails(main), shown);
    QCOMPARE(main.Text1.text(), QStringLiteral("1 of %1").arg(pageCount));
    QCOMPARE(main.ProgressBar1.value(), 100);
    QCOMPARE(main.caption(), QStringLiteral("Pixolet "));
    QCOMPARE(main.Text2.text(), QString());
    QCOMPARE(platform::mousePointer(), platform::MousePointer::Default);
}

void BrowserTest::pictureNames_data()
{
    // A name ending in "/" is a folder.
    QTest::addColumn<QStringList>("entries");
    // Expected names are written in sorted order by code unit, because the test sorts the stored
    // ones before comparing. That puts a name starting with É after one starting with X.
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("the seven kinds") << QStringList{"a.gif", "b.jpg", "c.bmp", "d.jpeg", "e.ico", "f.wmf", "g.emf"}
                                     << QStringList{"A.GIF", "B.JPG", "C.BMP", "D.JPEG", "E.ICO", "F.WMF", "G.EMF"};
    QTest::newRow("letter case") << QStringList{"Photo.Gif", "x.jpeg", "shot.JPG", "photo.Jpeg"}
                                 << QStringList{"PHOTO.GIF", "PHOTO.JPEG", "SHOT.JPG", "X.JPEG"};
    // Needs a file system that tells letter case apart; elsewhere the second file would overwrite
    // the first and one entry would be listed.
    QTest::newRow("two files one letter case apart") << QStringList{"a.gif", "A.GIF"} << QStringList{"A.GIF", "A.GIF"};
    // Upper-casing may turn a letter outside ASCII into the extension's own ("ı" is an I).
    QTest::newRow("letters beyond ASCII")
        << QStringList{QStringLiteral("stra\u00dfe.jpg"), QStringLiteral("x.g\u0131f"), QStringLiteral("caf\u00e9.gi"),
                       QStringLiteral("\u00e9t\u00e9.BMP")}
        << QStringList{QStringLiteral("STRASSE.JPG"), QStringLiteral("X.GIF"), QStringLiteral("\u00c9T\u00c9.BMP")};
    QTest::newRow("names that only look like pictures")
        << QStringList{"a.gif.txt", "b.gifx", "readme", "gif", "c.jpg.bak", "d.jp g"} << QStringList{};
    QTest::newRow("hidden pictures and folders")
        << QStringList{".hidden.gif", "x.gif/", "album.JPEG/", "kept.bmp"} << QStringList{"KEPT.BMP"};
}

void BrowserTest::pictureNames()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, listed);
    Browsing browsing;
    QTemporaryDir folder;
    for (const QString& entry : entries) {
        if (entry.endsWith('/'))
            QVERIFY(QDir(folder.path()).mkdir(entry.chopped(1)));
        else
            writeFile(folder.filePath(entry), QByteArray());
    }

    browsing.open(folder.path());

    // Taking as many names as expected wouldn't notice surplus ones, and for an empty expectation
    // it compares nothing. The FileCount check closes that gap: with no pictures it has to be
    // exactly 1.
    QStringList stored = browsing.shared().FileList.value().mid(0, listed.size());
    stored.sort();
    QCOMPARE(stored, listed);
    QCOMPARE(browsing.shared().FileCount, listed.size() + 1);
    QVERIFY(browsing.listed(static_cast<int>(listed.size())).isEmpty());
}

// A camera's picture is drawn from its preview (blue) rather than decoded (red), on the scan's page and
// after a page turn; a picture without one is decoded.
void BrowserTest::thumbnailsDrawnFromCameraPreviews()
{
    Browsing browsing;
    QTemporaryDir folder;
    QImage red(400, 300, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage blue(160, 120, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    testing::CameraJpeg camera;
    // The picture and its preview get different colours, so the colour on screen tells which of
    // the two was drawn.
    camera.picture = red;
    camera.preview = testing::jpegOf(blue);
    // These 43 files and PLAIN.JPG make 44 pictures: a full first page and two on the second.
    // Which page PLAIN.JPG lands on depends on the enumeration, so both pages go through the same
    // check, by name.
    for (int i = 0; i < 43; ++i)
        writeFile(folder.filePath(QStringLiteral("DSC_%1.JPG").arg(i, 2, 10, QLatin1Char('0'))), camera.bytes());
    writeFile(folder.filePath(QStringLiteral("PLAIN.JPG")), testing::jpegOf(red));

    auto colours = [&] {
        QVERIFY(platform::waitUntilPicturesShown(*browsing.main, 10000));
        for (int k = 0; k < 42; ++k) {
            const QString name = browsing.main->Image1[k].toolTipText();
            if (name.isEmpty())
                continue;
            const QImage shot = browsing.main->Image1[k].widget()->grab().toImage();
            // The centre pixel is read because the picture may not fill the widget, and an edge
            // could show the background instead.
            const QColor centre = shot.pixelColor(shot.width() / 2, shot.height() / 2);
            // The limits leave room for JPEG rounding. A blue preview decodes to about (0, 0, 254)
            // and passes; a decoded red picture of about (254, 0, 0) fails both halves.
            const bool blueShown = centre.blue() > 200 && centre.red() < 60;
            // Comparing the two booleans checks both directions: a DSC_ name must show blue, and
            // the plain picture must not.
            QVERIFY2(blueShown == name.startsWith(QLatin1String("DSC_")),
                     qPrintable(QStringLiteral("%1 shows %2").arg(name, centre.name())));
        }
    };
    browsing.open(folder.path());
    // The caption returns to this text when the page is finished, so waiting for it keeps the
    // colour check from looking at a half-filled page.
    QTRY_COMPARE(browsing.main->caption(), QStringLiteral("Pixolet "));
    colours();
    browsing.click("NEXT");
    QTRY_COMPARE(browsing.main->Text1.text(), QStringLiteral("2 of 2"));
    QTRY_COMPARE(browsing.main->caption(), QStringLiteral("Pixolet "));
    colours();
}

void BrowserTest::mixedCaseNameShowsItsPicture()
{
    Browsing browsing;
    QTemporaryDir folder;
    // The name on disk differs from the stored PHOTO.GIF. Where letter case counts, opening the
    // folder plus the stored name would find nothing, so a picture in the thumbnail shows that the
    // real file was reached.
    writePicture(folder.filePath(QStringLiteral("Photo.Gif")));

    browsing.open(folder.path());

    QCOMPARE(browsing.listed(0), QStringLiteral("PHOTO.GIF"));
    QCOMPARE(browsing.main->Image1[0].toolTipText(), QStringLiteral("PHOTO.GIF"));
    QVERIFY(!browsing.main->Image1[0].picture().isEmpty());
}

// The colour a picture shows, by its dominant channel; "" for none.
QString colourOf(const platform::Picture& picture)
{
    // The picture is asked for at 8 by 6 pixels and read at (4, 3), its middle. A channel has to
    // be more than twice the other to count: (254, 0, 0) is "red", while black satisfies neither
    // test and comes back as its colour name, which makes a readable failure.
    const QImage pixels = picture.pixels(QSize(8, 6));
    if (pixels.isNull())
        return {};
    const QColor colour = pixels.pixelColor(4, 3);
    return colour.red() > 2 * colour.blue() ? QStringLiteral("red")
        : colour.blue() > 2 * colour.red()  ? QStringLiteral("blue")
                                            : colour.name();
}

// dup.jpg and DUP.JPG: listed and named alike, upper-cased, yet each thumbnail, viewer, slide and
// copy is its own file's.
void BrowserTest::caseTwinsOpenTheirOwnFiles()
{
    Browsing browsing;
    QTemporaryDir folder, copies;
    // Keyed by the real names on disk, the one place where the twins differ; in FileList both are
    // DUP.JPG.
    const std::map<QString, QString> colours = {{"dup.jpg", "red"}, {"DUP.JPG", "blue"}};
    for (const auto& [name, colour] : colours)
        testing::writePicture(folder.filePath(name), QSize(40, 30), QColor(colour), "JPEG");
    browsing.fixture.application().preferences.ShowTimeMs = 0;
    auto& main = *browsing.main;

    browsing.open(folder.path());

    const auto& shared = browsing.shared();
    QCOMPARE(shared.FileList.value(), QStringList({"DUP.JPG", "DUP.JPG", "", ""}));
    // DiskNames runs parallel to FileList, blank entries included, and keeps the real name in the
    // file system's encoding. An index therefore identifies a file where its listed name can't.
    QCOMPARE(shared.DiskNames.size(), 4);
    // In the order of the enumeration, whichever that is.
    QStringList expected;
    // Translates the enumeration order into colours. If DUP.JPG came first, expected would be
    // blue, red.
    for (int i = 0; i < 2; ++i)
        expected << colours.at(QFile::decodeName(shared.DiskNames[i]));
    // Both files have to appear. The same file listed twice would otherwise give an expectation
    // that the thumbnails could match.
    QCOMPARE(QSet<QString>(expected.begin(), expected.end()), QSet<QString>({"red", "blue"}));
    QStringList thumbnails;
    for (int k = 0; k < 2; ++k) {
        QCOMPARE(main.Image1[k].toolTipText(), QStringLiteral("DUP.JPG"));
        thumbnails << colourOf(main.Image1[k].picture());
    }
    QCOMPARE(thumbnails, expected);

    // Looks the viewer up among the loaded windows, since the click that opens it hands nothing
    // back. Gives null when there is none, so the callers test the result before reading a
    // picture.
    auto openViewer = [] {
        for (platform::Window* window : platform::Window::loadedWindows())
            if (auto* viewer = dynamic_cast<viewer::frmpicture*>(window))
                return viewer;
        return static_cast<viewer::frmpicture*>(nullptr);
    };
    for (int k = 0; k < 2; ++k) {
        // Stays like this if no viewer was open when the modal was answered, so the comparison
        // fails with a readable word instead of an empty colour.
        QString viewed = "no viewer";
        {
            // Left with its close box once seen.
            ModalAnswerer viewer({[&](QWidget*) {
                if (viewer::frmpicture* open = openViewer())
                    viewed = colourOf(open->Image1.picture());
            }});
            // The answerer has to exist before this click, because the viewer is modal and the
            // click doesn't return until it has been closed. The enclosing block ends the
            // answerer's life before the one for the COPY dialog is created.
            QTest::mouseClick(main.Image1[k].widget(), Qt::LeftButton);
        }
        QCOMPARE(viewed, expected[k]);
        // The text is the same for both twins, so a COPY that went by it alone couldn't tell them
        // apart. The colour of the copied file shows which source was really used.
        QCOMPARE(main.Text2.text(), shared.CurrentFolder + QStringLiteral("DUP.JPG"));

        const QString destination = copies.filePath(QStringLiteral("copy%1.jpg").arg(k));
        {
            ModalAnswerer saveAs({testing::saveAs(destination)});
            browsing.click("COPY");
        }
        QCOMPARE(colourOf(platform::loadPicture(destination)), expected[k]);
    }

    QStringList slides;
    {
        // The slides are turned by calling the timer's handler directly, which keeps the check
        // independent of real time. Three views of two pictures also cover the wrap from the last
        // back to the first: red, blue gives red, blue, red.
        ModalAnswerer show({[&](QWidget*) {
            if (viewer::frmpicture* viewer = openViewer()) {
                slides << colourOf(viewer->Image1.picture());
                viewer->Timer1_Timer();
                slides << colourOf(viewer->Image1.picture());
                viewer->Timer1_Timer();
                slides << colourOf(viewer->Image1.picture());
            }
        }});
        main.browsing().slideShow();
    }
    QCOMPARE(slides, expected + QStringList{expected[0]});
}

void BrowserTest::currentFolderEndsInOneSlash_data()
{
    // TEMP stands for a fresh folder.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("current");
    QTest::newRow("a folder") << "TEMP"
                              << "TEMP/";
    QTest::newRow("a folder given with its slash") << "TEMP/"
                                                   << "TEMP/";
    QTest::newRow("the root") << "/"
                              << "/";
}

void BrowserTest::currentFolderEndsInOneSlash()
{
    QFETCH(QString, path);
    QFETCH(QString, current);
    Browsing browsing;
    QTemporaryDir folder;

    // The replacement has no effect on the root's "/", which contains no placeholder. That row
    // guards against a second slash being appended to a path that already ends in one.
    browsing.open(path.replace("TEMP", folder.path()));

    QCOMPARE(browsing.shared().CurrentFolder, current.replace("TEMP", folder.path()));
}

// --- Page turns --------------------------------------------------------------------------------

void BrowserTest::pageTurns_data()
{
    // The progress expected is 100 times the index of the last picture shown, divided by FileCount
    // and rounded down, or 100 for a full page. With 50 pictures, page 2 ends at index 49 and the
    // count is 51: 4900 / 51 = 96. An empty page leaves it at 0.
    QTest::addColumn<int>("pictures");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<int>("damaged");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("filled");
    QTest::addColumn<int>("progress");
    const QStringList next{"NEXT"}, nextNext{"NEXT", "NEXT"};
    QTest::newRow("50: NEXT") << 50 << next << -1 << 2 << 42 << 8 << 4900 / 51;
    QTest::newRow("50: NEXT beyond the last page") << 50 << nextNext << -1 << 2 << 42 << 8 << 96;
    QTest::newRow("42: NEXT to the empty page") << 42 << next << -1 << 2 << 42 << 0 << 0;
    QTest::newRow("100: NEXT, NEXT") << 100 << nextNext << -1 << 3 << 84 << 16 << 9900 / 101;
    QTest::newRow("100: NEXT, NEXT, PREV") << 100 << QStringList{"NEXT", "NEXT", "PREV"} << -1 << 2 << 42 << 42 << 100;
    QTest::newRow("100: NEXT, NEXT, PREV, PREV")
        << 100 << QStringList{"NEXT", "NEXT", "PREV", "PREV"} << -1 << 1 << 0 << 42 << 100;
    QTest::newRow("100: PREV on page 1") << 100 << QStringList{"PREV"} << -1 << 1 << 0 << 42 << 100;
    // Unlike the scan, a page turn ends its fill at the first picture that can't be loaded. Index
    // 45 is the fourth on page 2, so 42 to 44 are shown and the rest stays blank without names;
    // the last index shown is 44, hence 4400 / 101 = 43.
    QTest::newRow("100: a damaged fourth picture on page 2") << 100 << next << 45 << 2 << 42 << 3 << 4400 / 101;
    QTest::newRow("100: a damaged picture on page 1 reached by PREV")
        << 100 << QStringList{"NEXT", "PREV"} << 3 << 1 << 0 << 3 << 200 / 101;
}

void BrowserTest::pageTurns()
{
    QFETCH(int, pictures);
    QFETCH(QStringList, clicks);
    QFETCH(int, damaged);
    QFETCH(int, page);
    QFETCH(int, first);
    QFETCH(int, filled);
    QFETCH(int, progress);
    Browsing browsing;
    QTemporaryDir folder;
    makePictures(folder.path(), pictures);
    browsing.open(folder.path());
    // Nothing is cached between pages: a picture damaged now shows damaged when its page comes.
    if (damaged >= 0)
        writeFile(folder.filePath(browsing.listed(damaged)), "damaged");

    for (const QString& key : clicks) {
        // A marker that a command has to overwrite. Otherwise the final caption left by the
        // command before would satisfy the check, above all for a NEXT or PREV that has no page to
        // go to.
        browsing.main->setCaption(QStringLiteral("before %1").arg(key));
        browsing.click(qPrintable(key));
        QCOMPARE(browsing.main->caption(), QStringLiteral("Pixolet "));
    }

    const auto& shared = browsing.shared();
    QCOMPARE(shared.CurrentPage, page);
    QCOMPARE(shared.PageFirst, first);
    QCOMPARE(shared.PageLast, first + 41);
    // The leading colons are needed because the fetched int named page hides the helper function.
    QCOMPARE(thumbnails(*browsing.main), ::page(browsing, first, filled));
    QCOMPARE(browsing.main->Text1.text(), QStringLiteral("%1 of %2").arg(page).arg(shared.PageCount));
    QCOMPARE(browsing.main->ProgressBar1.value(), progress);
}

void BrowserTest::turnDuringFill_data()
{
    // The columns are the clicks made beforehand, the turn that gets interrupted, and the command
    // that interrupts it, followed by what the window must show in the end. FOLDER stands for
    // opening the other folder instead of pressing a button.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("turn");
    QTest::addColumn<QString>("during");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("filled");
    QTest::addColumn<QString>("indicator");
    // 130 pictures make four pages, the last one of 4; the other folder holds 50.
    QTest::newRow("NEXT during NEXT goes on from the page being filled") << QStringList{} << "NEXT"
                                                                         << "NEXT" << 3 << 42 << "3 of 4";
    QTest::newRow("PREV during NEXT comes back") << QStringList{} << "NEXT"
                                                 << "PREV" << 1 << 42 << "1 of 4";
    QTest::newRow("NEXT during PREV") << QStringList{"NEXT", "NEXT"} << "PREV"
                                      << "NEXT" << 3 << 42 << "3 of 4";
    QTest::newRow("NEXT during the fill of the last page") << QStringList{"NEXT", "NEXT"} << "NEXT"
                                                           << "NEXT" << 4 << 4 << "4 of 4";
    QTest::newRow("another folder during NEXT") << QStringList{} << "NEXT"
                                                << "FOLDER" << 1 << 42 << "1 of 2";
}

void BrowserTest::turnDuringFill()
{
    QFETCH(QStringList, before);
    QFETCH(QString, turn);
    QFETCH(QString, during);
    QFETCH(int, page);
    QFETCH(int, filled);
    QFETCH(QString, indicator);
    Browsing browsing;
    QTemporaryDir folder, other;
    makePictures(folder.path(), 130);
    makePictures(other.path(), 50);
    browsing.open(folder.path());
    for (const QString& key : before)
        browsing.click(qPrintable(key));
    // Remembered so that the start of the new fill can be told from the page already on screen,
    // whose third thumbnail also matches its list entry. For NEXT from page 1, the condition waits
    // for PageFirst to go from 0 to 42 and for the third thumbnail to show entry 44.
    const int firstBefore = browsing.shared().PageFirst;

    // The second command comes once the first fill has shown three pictures of its page.
    WhenReady second(
        [&] {
            const int first = browsing.shared().PageFirst;
            return first != firstBefore && browsing.main->Image1[2].toolTipText() == browsing.listed(first + 2);
        },
        [&] {
            if (during == QLatin1String("FOLDER"))
                browsing.open(other.path());
            else
                browsing.click(qPrintable(during));
        });
    // By the time this returns, the interrupting command has run inside it and the interrupted
    // fill has ended too. The checks below therefore also catch a first fill that resumed and
    // wrote its pictures or its page number over the newer ones.
    browsing.click(qPrintable(turn));
    QVERIFY(second.ran());

    const auto& shared = browsing.shared();
    QCOMPARE(shared.CurrentPage, page);
    QCOMPARE(shared.PageFirst, 42 * (page - 1));
    QCOMPARE(thumbnails(*browsing.main), ::page(browsing, 42 * (page - 1), filled));
    QCOMPARE(browsing.main->Text1.text(), indicator);
    QCOMPARE(browsing.main->caption(), QStringLiteral("Pixolet "));
}

// --- Commands during a scan --------------------------------------------------------------------

void BrowserTest::folderChangeDuringScan()
{
    Browsing browsing;
    QTemporaryDir first, second;
    makePictures(first.path(), 60);
    makePictures(second.path(), 2);

    // The start folder is empty, so a name on the fifth thumbnail can only come from the first
    // folder's scan, which at that point still has most of its 60 pictures ahead.
    WhenReady change([&] { return !browsing.main->Image1[4].toolTipText().isEmpty(); },
                     [&] { browsing.open(second.path()); });
    browsing.open(first.path());
    QVERIFY(change.ran());

    // The second folder, whole and alone: the first scan stopped when its yield returned.
    const auto& shared = browsing.shared();
    QCOMPARE(shared.CurrentFolder, second.path() + '/');
    QCOMPARE(shared.FileCount, 3);
    QCOMPARE(shared.PageCount, 1);
    // Two names and two blanks. Entries left over from the first folder's 60 pictures would make
    // the list longer.
    QCOMPARE(shared.FileList.value().size(), 4);
    QCOMPARE(thumbnails(*browsing.main), page(browsing, 0, 2));
    QVERIFY(browsing.listed(0).startsWith('P') && browsing.listed(2).isEmpty());
    QCOMPARE(browsing.main->Text1.text(), QStringLiteral("1 of 1"));
    QCOMPARE(browsing.main->ProgressBar1.value(), 100);
    QCOMPARE(browsing.main->caption(), QStringLiteral("Pixolet "));
    QCOMPARE(platform::mousePointer(), platform::MousePointer::Default);
    // These buttons are disabled while a scan runs. An abandoned scan mustn't leave them that way,
    // nor the busy pointer or a partial progress value.
    for (const char* key : {"PREV", "NEXT", "SLIDE"})
        QVERIFY2(browsing.button(key)->isEnabled(), key);
}

void BrowserTest::folderGrowsDuringScan()
{
    Browsing browsing;
    QTemporaryDir folder;
    auto makeEmpty = [&](QChar prefix, int count) {
        for (int n = 0; n < count; ++n) {
            QFile file(folder.filePath(QStringLiteral("%1%2.GIF").arg(prefix).arg(n, 4, 10, QLatin1Char('0'))));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    };
    makeEmpty('P', 2000);

    // Made after the count, at the first yield of the storing pass. The enumeration meets many
    // of them (on ext4 and tmpfs it returns entries made beyond where it has read), so it finds
    // more pictures than the list has room for.
    WhenReady grow([&] { return browsing.shared().FileCount > 1; }, [&] { makeEmpty('Q', 2000); });
    browsing.open(folder.path());
    QVERIFY(grow.ran());

    const auto& shared = browsing.shared();
    // The count from the first pass stands, and with it the list's size. Surplus pictures are left
    // out instead of being written over the two blanks at the end.
    QCOMPARE(shared.FileCount, 2001);
    const QStringList& list = shared.FileList.value();
    QCOMPARE(list.size(), 2002);
    QVERIFY(list[2000].isEmpty());
    QVERIFY(list[2001].isEmpty());
    // Together with the next check this shows 2000 different names and no gap. Which of them start
    // with P and which with Q isn't checked, since the enumeration decides that.
    QCOMPARE(QSet<QString>(list.begin(), list.begin() + 2000).size(), 2000);
    QVERIFY(!list.mid(0, 2000).contains(QString()));
    QCOMPARE(browsing.main->Text1.text(), QStringLiteral("1 of 48"));
    QCOMPARE(browsing.main->caption(), QStringLiteral("Pixolet "));
}

void BrowserTest::pageCommandsWaitForTheScan()
{
    Browsing browsing;
    QTemporaryDir folder;
    makePictures(folder.path(), 60);
    QStringList enabled;
    int pageDuringScan = -1;

    WhenReady during([&] { return !browsing.main->Image1[4].toolTipText().isEmpty(); },
                     [&] {
                         // Collected in the order of this list, which the expectation below has to
                         // follow: COPY, SEARCH, EXIT.
                         for (const char* key : {"PREV", "NEXT", "COPY", "SEARCH", "SLIDE", "EXIT"})
                             if (browsing.button(key)->isEnabled())
                                 enabled << QString::fromLatin1(key);
                         // The button is disabled at this moment, so this click covers the
                         // toolbar; the direct call after it covers the handler's own refusal.
                         // Both have to leave the page at 1.
                         browsing.click("NEXT");
                         // A command that reaches the handler some other way, a shortcut say.
                         browsing.main->browsing().Toolbar1_ButtonClick({QStringLiteral("NEXT"), QString()});
                         pageDuringScan = browsing.shared().CurrentPage;
                     });
    browsing.open(folder.path());
    QVERIFY(during.ran());

    QCOMPARE(enabled, QStringList({"COPY", "SEARCH", "EXIT"}));
    QCOMPARE(pageDuringScan, 1);
    QCOMPARE(browsing.main->Text1.text(), QStringLiteral("1 of 2"));
    QCOMPARE(thumbnails(*browsing.main), page(browsing, 0, 42));
    QVERIFY(browsing.button("NEXT")->isEnabled());
    // Shows that the commands refused during the scan were dropped and not saved up: the page is
    // still 1 before this click and 2 after it.
    browsing.click("NEXT");
    QCOMPARE(browsing.main->Text1.text(), QStringLiteral("2 of 2"));
}

void BrowserTest::fortyThousandPictures()
{
    Browsing browsing;
    QTemporaryDir folder;
    const int pictures = 40000;
    for (int n = 0; n < pictures; ++n) {
        QFile file(folder.filePath(QStringLiteral("P%1.GIF").arg(n, 5, 10, QLatin1Char('0'))));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    browsing.open(folder.path());

    const auto& shared = browsing.shared();
    QCOMPARE(shared.FileCount, 40001);
    // 40001 entries in pages of 42 fill 952 pages and leave 17 over, hence 953. The last page
    // starts at 952 * 42 = 39984 and has 16 pictures, the seventeenth entry being a blank.
    QCOMPARE(shared.PageCount, 953);
    QCOMPARE(shared.FileList.value().size(), 40002);
    QVERIFY(browsing.listed(39999).startsWith('P'));
    QVERIFY(browsing.listed(40000).isEmpty());
    QCOMPARE(browsing.main->Text1.text(), QStringLiteral("1 of 953"));

    // The last page's sixteen become real pictures; empty files end every page before it at once.
    for (int i = 39984; i < pictures; ++i)
        writePicture(folder.filePath(browsing.listed(i)));
    // Starting on page 1, 952 clicks lead to page 953.
    for (int turn = 1; turn < 953; ++turn)
        browsing.click("NEXT");

    QCOMPARE(shared.CurrentPage, 953);
    QCOMPARE(shared.PageFirst, 39984);
    QCOMPARE(shared.PageLast, 40025);
    QCOMPARE(thumbnails(*browsing.main), page(browsing, 39984, 16));
    QCOMPARE(browsing.main->Text1.text(), QStringLiteral("953 of 953"));
    // The last picture has index 39999, and 3999900 / 40001 rounds down to 99, so a last page that
    // isn't full stops short of 100.
    QCOMPARE(browsing.main->ProgressBar1.value(), 99);
    browsing.click("NEXT");
    QCOMPARE(shared.CurrentPage, 953);
    QCOMPARE(thumbnails(*browsing.main), page(browsing, 39984, 16));
}

// --- COPY --------------------------------------------------------------------------------------

void BrowserTest::copy_data()
{
    // The selection is the upper-cased name the browser stores; the real file is photo.jpg.
    // Destinations are in a second folder unless they start with "SOURCE:".
    QTest::addColumn<QString>("selection");
    // The answer is a file name to type into the dialog, or one of three words: "-" for no dialog
    // expected, "cancel", and "proposed" for accepting what the dialog offers. The fails column
    // holds a part of the error message, and copied names the destination file that must end up
    // with the picture; empty means that nothing may change.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("fails");
    QTest::addColumn<QString>("copied");
    QTest::newRow("empty selection: no dialog") << ""
                                                << "-"
                                                << ""
                                                << "";
    QTest::newRow("cancel") << "PHOTO.JPG"
                            << "cancel"
                            << ""
                            << "";
    // The dialog proposes the selection itself, so accepting it would copy the file onto itself.
    // It has to end without a message, and without a second file called PHOTO.JPG beside
    // photo.jpg.
    QTest::newRow("the proposed name") << "PHOTO.JPG"
                                       << "proposed"
                                       << ""
                                       << "";
    // The two paths differ in letter case, so comparing them as text wouldn't reveal that source
    // and destination are one file. Overwriting it would destroy the picture while it is being
    // read.
    QTest::newRow("the same file by its real name") << "PHOTO.JPG"
                                                    << "SOURCE:photo.jpg"
                                                    << ""
                                                    << "";
    QTest::newRow("a new file") << "PHOTO.JPG"
                                << "copy.jpg"
                                << ""
                                << "copy.jpg";
    QTest::newRow("replace, without a question") << "PHOTO.JPG"
                                                 << "old.jpg"
                                                 << ""
                                                 << "old.jpg";
    QTest::newRow("the selected file is gone") << "GONE.JPG"
                                               << "old.jpg"
                                               << "there is no such file"
                                               << "";
    QTest::newRow("the selection is a folder") << "ALBUM"
                                               << "old.jpg"
                                               << "it is a folder"
                                               << "";
    QTest::newRow("a read-only destination") << "PHOTO.JPG"
                                             << "readonly.jpg"
                                             << "it is read-only"
                                             << "";
    // The picture has 300 KiB and the limit is 64 KiB, so writing fails part of the way through.
    // The old destination must survive that, which rules out emptying it before the new contents
    // are complete.
    QTest::newRow("the disk fills up") << "PHOTO.JPG"
                                       << "old.jpg"
                                       << "File too large"
                                       << "";
}

void BrowserTest::copy()
{
    QFETCH(QString, selection);
    QFETCH(QString, answer);
    QFETCH(QString, fails);
    QFETCH(QString, copied);
    Browsing browsing;
    QTemporaryDir from, to;
    QByteArray picture(300 * 1024, '\0');
    for (int n = 0; n < picture.size(); ++n)
        picture[n] = static_cast<char>(n * 7);
    writeFile(from.filePath("photo.jpg"), picture);
    QVERIFY(QDir(from.path()).mkdir("album"));
    writeFile(to.filePath("old.jpg"), "what the destination held");
    writeFile(to.filePath("readonly.jpg"), "kept");
    QVERIFY(QFile::setPermissions(to.filePath("readonly.jpg"), QFile::ReadOwner | QFile::ReadGroup));
    browsing.open(from.path());
    const QStringList sourceFolderBefore = entriesOf(from.path());
    const ino_t sourceFile = inodeOf(from.filePath("photo.jpg"));
    const QStringList destinationFolderBefore = entriesOf(to.path());
    auto& main = *browsing.main;
    // Built the way the browser does it: the current folder, which ends in a slash, followed by
    // the upper-cased name.
    main.Text2.setText(selection.isEmpty() ? QString() : browsing.shared().CurrentFolder + selection);
    // Drops the seven characters of "SOURCE:" to get the name in the source folder. For "-",
    // "cancel" and "proposed" the result is a path that isn't used.
    const QString destination = answer.startsWith("SOURCE:") ? from.filePath(answer.mid(7)) : to.filePath(answer);

    QString dialogTitle, proposed, initialFolder, message;
    // Answers are queued in the order in which the modals should appear: the file dialog first,
    // then the error message if one is due. They write into the locals declared above, which
    // therefore have to outlive the answerer.
    std::vector<testing::Answer> answers;
    if (answer != QLatin1String("-")) {
        answers.push_back([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            // The proposed name and the folder are read after this wait, so that they aren't taken
            // from a dialog still being set up.
            QVERIFY(testing::waitUntilReady(dialog));
            dialogTitle = dialog->windowTitle();
            proposed = dialog->selectedFiles().value(0);
            initialFolder = dialog->directory().absolutePath();
            if (answer == QLatin1String("cancel"))
                testing::cancel()(modal);
            else if (answer == QLatin1String("proposed"))
                QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save),
                                  Qt::LeftButton);
            else
                testing::saveAs(destination)(modal);
        });
    }
    if (!fails.isEmpty())
        answers.push_back(testing::pressOk(&message));
    ModalAnswerer modals(answers);

    // The file size limit stands in for a full disk: writes past it fail, as they would there.
    {
        // The limit's type has no name here, hence the decltype, and the optional creates it for
        // one row. The block ends its life right after the click, before the checks read and
        // compare files. The row is recognised by its tag, so renaming it means changing this text
        // too.
        std::optional<decltype(testing::limitFileSize(0))> full;
        if (QTest::currentDataTag() == QLatin1String("the disk fills up"))
            full.emplace(testing::limitFileSize(64 * 1024));
        browsing.click("COPY");
    }

    // Every prepared answer must have been used: none for an empty selection, one for a plain copy
    // or a cancel, two where an error follows. A question before replacing old.jpg would turn up
    // as unexpected.
    QCOMPARE(modals.answered(), answers.size());
    QCOMPARE(modals.unexpected(), QStringList());
    if (answer != QLatin1String("-")) {
        QCOMPARE(dialogTitle, QStringLiteral("Copy Image To:"));
        QCOMPARE(proposed, main.Text2.text());
        QCOMPARE(initialFolder, main.Dir1.path());
    }
    if (!fails.isEmpty())
        QVERIFY2(message.contains(fails), qPrintable(message));

    // Nothing else changed in either folder: no temporary file left, every other file as it was.
    QCOMPARE(readFile(from.filePath("photo.jpg")), picture);
    // The same bytes aren't enough: a source replaced by an identical new file would have another
    // inode number.
    QCOMPARE(inodeOf(from.filePath("photo.jpg")), sourceFile);
    QCOMPARE(entriesOf(from.path()), sourceFolderBefore);
    QStringList destinationFolder = destinationFolderBefore;
    // A new file such as copy.jpg is added to the expected listing, while old.jpg is already in it
    // and mustn't be listed twice. Any other name, a leftover temporary file for example, breaks
    // the comparison.
    if (!copied.isEmpty() && !destinationFolder.contains(copied)) {
        destinationFolder << copied;
        destinationFolder.sort();
    }
    QCOMPARE(entriesOf(to.path()), destinationFolder);
    QCOMPARE(readFile(to.filePath("old.jpg")),
             copied == QLatin1String("old.jpg") ? picture : QByteArray("what the destination held"));
    QCOMPARE(readFile(to.filePath("readonly.jpg")), QByteArray("kept"));
    if (!copied.isEmpty())
        QCOMPARE(readFile(to.filePath(copied)), picture);
}

// --- SEARCH ------------------------------------------------------------------------------------

void BrowserTest::search_data()
{
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("started");
    // FOLDER in the argument is replaced by the real path. An empty argument means that the tool
    // gets none and learns the folder from its working directory alone.
    QTest::addColumn<QString>("argument");
    QTest::newRow("catfish comes first") << QStringList{"kfind", "catfish"} << "catfish"
                                         << "FOLDER";
    QTest::newRow("kfind") << QStringList{"kfind", "searchmonkey"} << "kfind"
                           << "FOLDER";
    QTest::newRow("gnome-search-tool") << QStringList{"gnome-search-tool"} << "gnome-search-tool"
                                       << "--path=FOLDER";
    QTest::newRow("searchmonkey: started in the folder") << QStringList{"searchmonkey"} << "searchmonkey"
                                                         << "";
    QTest::newRow("none") << QStringList{} << ""
                          << "";
}

void BrowserTest::search()
{
    QFETCH(QStringList, installed);
    QFETCH(QString, started);
    QFETCH(QString, argument);
    Browsing browsing;
    QTemporaryDir tools, place;
    // A name a shell would read as commands: it must reach the tool as one argument.
    const QString folder = place.filePath(QStringLiteral("two words; $(touch PWNED) 'q'"));
    QVERIFY(QDir().mkpath(folder));
    const QString record = tools.filePath("record");
    for (const QString& tool : installed) {
        const QString path = tools.filePath(tool);
        writeFile(path,
                  QStringLiteral("#!/bin/sh\n"
                                 "{ printf '%s\\n' \"${0##*/}\" \"$PWD\"; for a; do printf '%s\\n' \"$a\"; done;"
                                 " printf 'END\\n'; } > '%1'\n")
                      .arg(record)
                      .toUtf8());
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner));
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", tools.path().toUtf8());
    // The variable belongs to the whole process. The guard restores it on every way out, including
    // the early return below and a failed check, so later tests see the usual path.
    const auto restorePath = qScopeGuard([&] { qputenv("PATH", path); });
    browsing.open(folder);
    QString message;
    ModalAnswerer modals(started.isEmpty() ? std::vector<testing::Answer>{testing::pressOk(&message)}
                                           : std::vector<testing::Answer>{});

    browsing.click("SEARCH");

    QCOMPARE(modals.unexpected(), QStringList());
    if (started.isEmpty()) {
        QCOMPARE(message, QStringLiteral("File Search Is Unavailable At This Time"));
        return;
    }
    // For gnome-search-tool the record has to read: the tool's name, the folder, --path= with the
    // folder, END. The second line is the working directory, which is expected to be the folder
    // for every tool.
    QStringList expected{started, folder};
    if (!argument.isEmpty())
        expected << QString(argument).replace("FOLDER", folder);
    expected << "END";
    // The tool runs as a separate process and may still be writing when the click returns, so the
    // record is read again until it matches or the wait runs out.
    QTRY_COMPARE(QString::fromUtf8(readFile(record)).split('\n', Qt::SkipEmptyParts), expected);
    // The folder's name contains a command that would create this file if a shell ever interpreted
    // it. Both the folder and its parent are searched, as either could have been the working
    // directory.
    QVERIFY(!QFile::exists(QDir(folder).filePath("PWNED")));
    QVERIFY(!QFile::exists(QDir(place.path()).filePath("PWNED")));
}

// --- EXIT --------------------------------------------------------------------------------------

namespace {
// A second window that counts how often it is unloaded, so the test can tell one unload from none
// and from a repeated one.
struct OtherWindow : platform::Window {
    OtherWindow() : platform::Window(QStringLiteral("frmother")) { }
    int unloads = 0;
    void Form_Unload() override { ++unloads; }
};
} // namespace

void BrowserTest::exitDuringScanUnloadsOthersWithoutSaving()
{
    Browsing browsing;
    const QString stored = browsing.fixture.readSettings();
    OtherWindow other;
    other.show();
    // Changed in memory and not in the settings file. If EXIT saved the preferences, the file
    // would differ from the text read before.
    browsing.fixture.application().preferences.ShowTimeMs = 7000;
    QTemporaryDir folder;
    makePictures(folder.path(), 60);

    // EXIT is pressed inside one of the scan's yields, so the scan is still on the call stack
    // while the windows are unloaded and has to notice this when it gets control back.
    WhenReady exit([&] { return !browsing.main->Image1[4].toolTipText().isEmpty(); }, [&] { browsing.click("EXIT"); });
    browsing.open(folder.path());
    QVERIFY(exit.ran());

    QCOMPARE(browsing.fixture.programEnds(), 1);
    QCOMPARE(other.unloads, 1);
    QVERIFY(!other.loaded());
    QCOMPARE(browsing.fixture.readSettings(), stored);
    // The scan stopped where it was: no more thumbnails, no final caption or page indicator.
    QCOMPARE(browsing.main->Image1[6].toolTipText(), QString());
    QVERIFY(browsing.main->caption().startsWith(QStringLiteral("Processing...  ")));
    QVERIFY(browsing.main->ProgressBar1.value() < 100);
}

// The test class is declared in a source file and not in a header, so the code that moc generates
// for it has to be included here, after the class.
PIXOLET_TEST_MAIN(BrowserTest)
#include "tst_browser.moc"
