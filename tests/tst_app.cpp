// The main window's start-up and its three ways to end.

#include "platform/ui/twips.h"
#include "support/appfixture.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolButton>
#include <QtTest>

using testing::AppFixture;

// Starts the application anew for each row and checks its main window from the outside: the
// thumbnail grid and toolbar, the folder it opens, what each way of ending stores, and how the
// controls follow a resize. Settings a test needs are written before fixture.start(), so that the
// start finds them; preferences changed afterwards show whether ending the program saved them.
// Positions and sizes are in twips, and the resize tests work out expected values from the
// designed ones. The current folder is shared by the whole process, so init() sets it back before
// each row.
class AppTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // startFolder() moves into a temporary folder that is deleted when it ends; without this the
    // next test would begin in a folder that no longer exists.
    void init() { QDir::setCurrent(m_startedIn); }

    void gridAfterStartUp();
    void toolbarAfterStartUp();
    void startFolder_data();
    void startFolder();
    void savesExactlyOnce_data();
    void savesExactlyOnce();
    void toolbarExitEndsWithoutSaving();
    void closeBoxOnFirstRunWritesDefaults();
    void firstLayoutPassCapturesAndMovesNothing();
    void resizeScalesEveryControl_data();
    void resizeScalesEveryControl();
    void pageIndicatorFitsItsBox_data();
    void pageIndicatorFitsItsBox();

private:
    // Read when the test object is built, before a test can have changed it.
    const QString m_startedIn = QDir::currentPath();
};

void AppTest::gridAfterStartUp()
{
    AppFixture fixture;
    auto& main = fixture.start();
    QCOMPARE(main.Image1.count(), 42);
    // Six to a row: k % 6 is the column and k / 6 the row. Thumbnail 41 is in column 5 of row 6,
    // so left is 30 + 675 * 5 = 3405 and top 120 + 810 * 6 = 4980.
    for (int k = 0; k < 42; ++k) {
        QCOMPARE(main.Image1[k].left(), 30 + 675 * (k % 6));
        QCOMPARE(main.Image1[k].top(), 120 + 810 * (k / 6));
        QCOMPARE(main.Image1[k].width(), 675);
        QCOMPARE(main.Image1[k].height(), 810);
        QVERIFY(main.Image1[k].stretch());
    }
    // The corners again as plain numbers, so that a slip in the formula above can't hide.
    QCOMPARE(main.Image1[5].left(), 3405);
    QCOMPARE(main.Image1[6].left(), 30);
    QCOMPARE(main.Image1[6].top(), 930);
    QCOMPARE(main.Image1[41].left(), 3405);
    QCOMPARE(main.Image1[41].top(), 4980);
    QCOMPARE(main.scaleWidth(), 6975);
    QCOMPARE(main.scaleHeight(), 6435);
    // The space at the end belongs to the expected caption.
    QCOMPARE(main.caption(), QStringLiteral("Pixolet "));
}

void AppTest::toolbarAfterStartUp()
{
    AppFixture fixture;
    auto& main = fixture.start();
    const QStringList keys = {"PREV", "NEXT", "COPY", "SEARCH", "SLIDE", "EXIT"};
    // Matched to the keys by position, so both lists have to change together.
    const QStringList tips
        = {"Previous Page", "Next Page", "Copy File", "Search for files...", "Slide Show", "Exit Pixolet"};
    // Below any position inside the bar, so that a first button at x = 0 passes.
    int lastLeft = -1;
    for (int i = 0; i < keys.size(); ++i) {
        QToolButton* button = main.Toolbar1.button(keys[i]);
        QVERIFY2(button, qPrintable(keys[i]));
        QCOMPARE(button->toolTip(), tips[i]);
        QCOMPARE(button->accessibleName(), tips[i]);
        QVERIFY(!button->icon().isNull());
        QVERIFY(button->autoRaise());
        QVERIFY(button->x() > lastLeft);
        lastLeft = button->x();
    }
    QVERIFY(main.Toolbar1.flat());
    // Called on a bar that starts flat, this must leave it no longer flat.
    main.SetFlatToolbar();
    QVERIFY(!main.Toolbar1.flat());

    const QList<QAction*> menus = main.menuBar()->actions();
    QCOMPARE(menus.size(), 2);
    // The ampersand only marks the shortcut letter, so it is taken out before comparing.
    QCOMPARE(menus[0]->menu()->title().remove('&'), QStringLiteral("File"));
    QCOMPARE(menus[1]->menu()->title().remove('&'), QStringLiteral("Help"));
    QStringList fileItems;
    for (QAction* item : menus[0]->menu()->actions())
        fileItems << (item->isSeparator() ? QStringLiteral("-") : item->text().remove('&'));
    QCOMPARE(fileItems, QStringList({"Preferences", "-", "Exit"}));
}

void AppTest::startFolder_data()
{
    QTest::addColumn<QString>("startdir");
    QTest::addColumn<bool>("scanned");
    QTest::newRow("missing folder: no-folder state") << "/no/such/folder" << false;
    QTest::newRow("empty: the folder Pixolet started in") << "" << true;
    // A marker that the test replaces with the path of its temporary folder, which isn't known yet
    // here.
    QTest::newRow("the picture folder") << "PICTURES" << true;
}

void AppTest::startFolder()
{
    QFETCH(QString, startdir);
    QFETCH(bool, scanned);
    AppFixture fixture;
    QTemporaryDir pictures;
    // All three hold BMP data, whatever their names say, and the scan is expected to count all
    // three, the .txt file included.
    for (const char* name : {"a.bmp", "b.BMP", "c.txt"}) {
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.save(pictures.filePath(QString::fromLatin1(name)), "BMP");
    }
    if (startdir == QLatin1String("PICTURES"))
        startdir = pictures.path();
    // This gives the row with an empty startdir its pictures. For the missing folder it means
    // there are pictures at hand which must not be scanned instead.
    QDir::setCurrent(pictures.path());
    fixture.writeSettings(QStringLiteral("[Preferences]\nstartdir=%1\n").arg(startdir));

    auto& main = fixture.start();
    const auto& shared = fixture.application().browser;
    QCOMPARE(main.Text1.text(), QStringLiteral("1 of 1"));
    if (scanned) {
        // Compared in canonical form, since the temporary folder may be reached through a symbolic
        // link.
        QCOMPARE(main.Dir1.path(), QDir(pictures.path()).canonicalPath());
        QCOMPARE(shared.FileCount, 3);
        QCOMPARE(shared.CurrentPage, 1);
        QCOMPARE(main.Image1[0].toolTipText().isEmpty(), false);
        return;
    }
    // The no-folder state: nothing scanned, and the page commands only set the caption.
    QVERIFY(!shared.FileList.has_value());
    QCOMPARE(shared.CurrentPage, 0);
    QCOMPARE(shared.PageCount, 0);
    for (int k = 0; k < 42; ++k)
        QVERIFY(main.Image1[k].picture().isEmpty());
    for (const char* key : {"NEXT", "PREV"}) {
        // Another caption first, so that the usual one coming back shows the click did something.
        main.setCaption(QStringLiteral("x"));
        QTest::mouseClick(main.Toolbar1.button(QString::fromLatin1(key)), Qt::LeftButton);
        QCOMPARE(main.caption(), QStringLiteral("Pixolet "));
        QCOMPARE(main.Text1.text(), QStringLiteral("1 of 1"));
        QCOMPARE(shared.CurrentPage, 0);
    }
}

void AppTest::savesExactlyOnce_data()
{
    QTest::addColumn<bool>("throughMenu");
    QTest::newRow("close box") << false;
    QTest::newRow("File, Exit") << true;
}

void AppTest::savesExactlyOnce()
{
    QFETCH(bool, throughMenu);
    AppFixture fixture;
    auto& main = fixture.start();
    // Differs from the default of 1000, so reading 3000 back proves that the changed value was
    // saved.
    fixture.application().preferences.ShowTimeMs = 3000;
    if (throughMenu)
        main.mnuexit.action()->trigger();
    else
        main.widget()->close();

    QCOMPARE(fixture.application().settings.read("Pixolet", "Preferences", "showtime", "?"), QStringLiteral("3000"));
    // Only the menu item asks the program to end; the close box just closes the window.
    QCOMPARE(fixture.programEnds(), throughMenu ? 1 : 0);
    QVERIFY(!main.loaded());

    // No second save: neither a later close nor letting the window go writes again.
    QVERIFY(QFile::remove(fixture.settingsFile()));
    main.widget()->close();
    QCoreApplication::processEvents();
    QVERIFY(!QFile::exists(fixture.settingsFile()));
}

void AppTest::toolbarExitEndsWithoutSaving()
{
    AppFixture fixture;
    // Compared as a whole afterwards, so a rewrite that changed a single character would be
    // noticed.
    const QString stored = QStringLiteral("[Preferences]\nshowtime=2000\nautosize=True\n");
    fixture.writeSettings(stored);
    auto& main = fixture.start();
    // A changed preference that must be lost: the file has to keep showtime=2000.
    fixture.application().preferences.ShowTimeMs = 7000;

    QTest::mouseClick(main.Toolbar1.button(QStringLiteral("EXIT")), Qt::LeftButton);

    QCOMPARE(fixture.programEnds(), 1);
    QCOMPARE(fixture.readSettings(), stored);
}

void AppTest::closeBoxOnFirstRunWritesDefaults()
{
    AppFixture fixture;
    auto& main = fixture.start();
    main.widget()->close();
    const auto& store = fixture.application().settings;
    // The "?" tells an entry that is missing from one stored empty; startdir must be there with no
    // text.
    QCOMPARE(store.read("Pixolet", "Preferences", "startdir", "?"), QString());
    QCOMPARE(store.read("Pixolet", "Preferences", "showtime", "?"), QStringLiteral("1000"));
    QCOMPARE(store.read("Pixolet", "Preferences", "autosize", "?"), QStringLiteral("False"));
}

void AppTest::firstLayoutPassCapturesAndMovesNothing()
{
    AppFixture fixture;
    auto& main = fixture.start();
    const auto& engine = fixture.application().layout;
    // 42 thumbnails, the 9 other controls of the window and its 6 menu items.
    QCOMPARE(engine.FormCount(), 1);
    QCOMPARE(engine.ControlCount(), 57);
    // Still the designed places from gridAfterStartUp(): the first pass records them without
    // shifting anything.
    QCOMPARE(main.Image1[41].left(), 3405);
    QCOMPARE(main.Image1[41].top(), 4980);
    QCOMPARE(main.Dir1.height(), 5490);
    QCOMPARE(main.Text2.left(), 3510);
    for (int k = 0; k < 42; ++k)
        QVERIFY(main.Image1[k].visible());
}

void AppTest::resizeScalesEveryControl_data()
{
    QTest::addColumn<double>("innerWidth");
    QTest::addColumn<double>("innerHeight");
    // Whole percentages of the designed 6975 by 6435, fractions dropped: 10470 / 6975 gives 150,
    // 4290 / 6435 gives 66 and 3495 / 6975 gives 50.
    QTest::addColumn<int>("wp");
    QTest::addColumn<int>("hp");
    QTest::newRow("wider by half") << 10470.0 << 6435.0 << 150 << 100;
    QTest::newRow("lower") << 6975.0 << 4290.0 << 100 << 66;
    QTest::newRow("smaller both ways") << 3495.0 << 3225.0 << 50 << 50;
}

void AppTest::resizeScalesEveryControl()
{
    QFETCH(double, innerWidth);
    QFETCH(double, innerHeight);
    QFETCH(int, wp);
    QFETCH(int, hp);
    AppFixture fixture;
    auto& main = fixture.start();
    // The width set is the outer one, so what the frame takes up is added to the inner width
    // wanted; the height is treated the same way.
    main.setWidth(innerWidth + (main.width() - main.scaleWidth()));
    main.setHeight(innerHeight + (main.height() - main.scaleHeight()));
    QCOMPARE(main.scaleWidth(), innerWidth);
    QCOMPARE(main.scaleHeight(), innerHeight);

    // Whole-number arithmetic that drops the fraction: 675 at 150 percent is 1012, and 4980 at 66
    // percent is 3286.
    auto scaled = [](int captured, int percent) { return captured * percent / 100; };
    // The window takes its new size at its next frame, and its resize lays the controls out.
    QTRY_COMPARE(main.Image1[41].top(), scaled(120 + 810 * 6, hp));
    // The last thumbnail is waited for in both directions, because a row that changes only one has
    // the other right from the start. The remaining controls can then be compared without waiting.
    QTRY_COMPARE(main.Image1[41].left(), scaled(30 + 675 * 5, wp));
    for (int k = 0; k < 42; ++k) {
        QCOMPARE(main.Image1[k].left(), scaled(30 + 675 * (k % 6), wp));
        QCOMPARE(main.Image1[k].top(), scaled(120 + 810 * (k / 6), hp));
        QCOMPARE(main.Image1[k].width(), scaled(675, wp));
        QCOMPARE(main.Image1[k].height(), scaled(810, hp));
        QVERIFY(main.Image1[k].visible());
    }
    QCOMPARE(main.Frame1.width(), scaled(4125, wp));
    QCOMPARE(main.Text2.left(), scaled(3510, wp));
    QCOMPARE(main.ProgressBar1.top(), scaled(6225, hp));
}

void AppTest::pageIndicatorFitsItsBox_data()
{
    // Inner widths of the window the text is shown at, one after the other.
    QTest::addColumn<QString>("indicator");
    // Each width goes with the fullFont entry at the same position: whether the text is shown at
    // its full size there.
    QTest::addColumn<QList<double>>("widths");
    QTest::addColumn<QList<bool>>("fullFont");
    QTest::newRow("1 of 1") << "1 of 1" << QList<double>{6975} << QList<bool>{true};
    // Twice the designed width makes room for the full size; going back must shrink the text
    // again.
    QTest::newRow("999 of 999, then wider, then back")
        << "999 of 999" << QList<double>{6975, 13950, 6975} << QList<bool>{false, true, false};
    QTest::newRow("1 of 120") << "1 of 120" << QList<double>{6975} << QList<bool>{false};
}

// The designed box is too narrow for three-digit pages in the desktop's font: the text shrinks until
// it fits, no further and never below 7 px, and grows back when the box widens.
void AppTest::pageIndicatorFitsItsBox()
{
    QFETCH(QString, indicator);
    QFETCH(QList<double>, widths);
    QFETCH(QList<bool>, fullFont);
    AppFixture fixture;
    auto& main = fixture.start();
    auto* box = qobject_cast<QLineEdit*>(main.Text1.widget());
    QVERIFY(box);
    // Text2 serves as the measure of the full size, as its font isn't fitted to its text here.
    const int full = QFontInfo(main.Text2.widget()->font()).pixelSize();
    main.Text1.setText(indicator);

    for (int step = 0; step < widths.size(); ++step) {
        main.setWidth(widths[step] + (main.width() - main.scaleWidth()));
        QCOMPARE(main.scaleWidth(), widths[step]);
        // The window takes its new size at its next frame, and its resize lays the controls out.
        QTRY_COMPARE(platform::pixelsToTwips(main.client()->width()), widths[step]);
        const int frame = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box);
        // The frame takes its width on both sides of the text.
        const double room = box->width() - 2 * frame;
        const QFont font = box->font();
        const int pixels = QFontInfo(font).pixelSize();
        const QString seen = QStringLiteral("%1 px at %2 px wide").arg(pixels).arg(box->width());
        QVERIFY2(QFontMetricsF(font).horizontalAdvance(indicator) <= room, qPrintable(seen));
        QVERIFY2(pixels >= 7, qPrintable(seen));
        // Checked both ways: a wide box must have the full size back, and a narrow one must really
        // be smaller.
        QCOMPARE(pixels == full, fullFont[step]);
        if (!fullFont[step]) {
            // Only as small as it must be: a pixel more would not fit.
            QFont larger = font;
            // If 9 px was chosen, for example, the text at 10 px must be wider than the room.
            larger.setPixelSize(pixels + 1);
            QVERIFY2(QFontMetricsF(larger).horizontalAdvance(indicator) > room, qPrintable(seen));
        }
    }
    // Fitting changes the font only; the text itself is neither shortened nor replaced.
    QCOMPARE(main.Text1.text(), indicator);
}

PIXOLET_TEST_MAIN(AppTest)
#include "tst_app.moc"
