// The About box: what it shows, one box at a time, closing with the main window, the link to the
// maker's site, the system-information tool, and reading the registry.

#include "about/frmmyabout.h"
#include "about/sysinfo.h"
#include "platform/failure.h"
#include "platform/system/processes.h"
#include "platform/system/registry.h"
#include "support/appfixture.h"
#include "support/files.h"
#include "support/modals.h"
#include "support/testmain.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <QtTest>

#include <memory>
#include <stdexcept>

using platform::HKEY_LOCAL_MACHINE;
using platform::Registry;
namespace RegistryType = platform::RegistryType;

namespace {

// Exercises the registry reader, the system-information starter and the About box, with the
// registry, the program starter and PATH replaced where a test needs to control them. The direct
// tests of GetKeyValue and StartSysInfo come first; the later ones open the box from a started
// main window and click in it. The registry and the starter are set for the whole process, so
// cleanup() takes them back after each row, while the helper objects undo their own changes when
// they go out of scope. Recorders and message box answerers are created before the call they
// watch.
const QString SysInfoKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO");
const QString SysInfoFolderKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location");
const QString Unavailable = QStringLiteral("System Information Is Unavailable At This Time");

// Programs started while it lives are recorded, not run; with `fail` each start fails.
struct StartRecorder {
    // The installed starter keeps a pointer to this object, so a recorder has to stay where it was
    // built for as long as programs may be started.
    explicit StartRecorder(bool fail = false)
    {
        platform::setProgramStarter([this, fail](const QString& program, const QStringList&, const QString&) {
            // Recorded before the throw, so a start that fails still counts as an attempt; the
            // "can't start" rows expect one entry and a message.
            programs << program;
            if (fail)
                throw platform::Failure(QStringLiteral("%1 could not be started").arg(program));
        });
    }
    // Removes the starter that points at this object. With an empty one programs are really
    // started, which sysInfoButton() relies on.
    ~StartRecorder() { platform::setProgramStarter({}); }
    QStringList programs;
};

// A PATH that holds only the given programs.
class FakePath {
public:
    // The old PATH is saved in the initializer list, before the body overwrites it. With an empty
    // program list the folder stays empty, and a search of PATH finds nothing. The script names
    // /bin/sh by its full path, so it still runs while PATH holds only this folder.
    explicit FakePath(const QStringList& programs, const QByteArray& script = "#!/bin/sh\n") : m_saved(qgetenv("PATH"))
    {
        for (const QString& name : programs) {
            QFile file(dir.filePath(name));
            if (file.open(QIODevice::WriteOnly))
                file.write(script);
            // Without the execute permission a search of PATH would not take the file for a
            // program.
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", dir.path().toLocal8Bit());
    }
    ~FakePath() { qputenv("PATH", m_saved); }
    // Gives the full path whether or not such a file was made; startSysInfo() uses it to spell out
    // the starts it expects.
    QString program(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;

private:
    QByteArray m_saved;
};

// The four bytes of a registry number, lowest first: 1234 is 0x04D2 and becomes D2 04 00 00.
QByteArray number(quint32 value)
{
    QByteArray bytes;
    for (int i = 0; i < 4; ++i)
        bytes.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    return bytes;
}

// Null when no About box is loaded and also when there are several, so a non-null result proves
// there is exactly one.
about::frmMyAbout* loadedAbout()
{
    about::frmMyAbout* found = nullptr;
    int count = 0;
    // The main window is a platform::Window too; the cast passes over windows of other types.
    for (platform::Window* window : platform::Window::loadedWindows())
        if (auto* box = dynamic_cast<about::frmMyAbout*>(window)) {
            found = box;
            ++count;
        }
    return count == 1 ? found : nullptr;
}

// Takes the user's way through the menu. The box is looked up as soon as the trigger returns, with
// no events processed in between, so it must be loaded by then.
about::frmMyAbout* openAbout(app::frmmain& main)
{
    main.mnuabout.action()->trigger();
    return loadedAbout();
}

// Centres in twips: within two pixels of each other counts as centred over.
double centreX(const platform::Window& w)
{
    return w.left() + w.width() / 2;
}
double centreY(const platform::Window& w)
{
    return w.top() + w.height() / 2;
}

} // namespace

// Receives the addresses the desktop is asked to open.
class AddressCatcher : public QObject {
    Q_OBJECT
public:
    // Kept in order and with repeats, so comparing the whole list also shows an address opened
    // twice.
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices finds this slot by the name "open" given in link(), so renaming it here
    // alone would still compile but no longer catch anything.
    void open(const QUrl& url) { opened << url; }
};

// Qt Test runs the private slots in the order they are declared, feeds each test from the _data
// slot of the same name, and calls cleanup() after each row.
class AboutTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs even when a failed check has returned early from the test. The "no registry" rows of
    // startSysInfo() install none themselves and count on this reset.
    void cleanup()
    {
        platform::useRegistry(nullptr);
        platform::setProgramStarter({});
    }

    void getKeyValue_data();
    void getKeyValue();
    void valueWithoutDataIsAnError();
    void startSysInfo_data();
    void startSysInfo();
    void sysInfoFaultIsTold();

    void aboutShowsTheProgram();
    void aboutIsOneBox();
    void aboutClosesWithTheMainWindow_data();
    void aboutClosesWithTheMainWindow();
    void link_data();
    void link();
    void sysInfoButton_data();
    void sysInfoButton();
};

// ---- Reading the registry ----

void AboutTest::getKeyValue_data()
{
    // The first three columns describe what is stored, the next two what is asked for, the last
    // two what must come back. The value is stored as PATH under SysInfoKey in each row, so a
    // different keyPath or valueName asks for something that isn't there.
    QTest::addColumn<quint32>("type");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<quint32>("granted");
    QTest::addColumn<QString>("keyPath");
    QTest::addColumn<QString>("valueName");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("result");

    const quint32 all = platform::RegistryAccess::All;
    // The longest data the routine accepts; the rows below try exactly this size and one byte
    // more.
    const QByteArray kilobyte(1024, 'a');
    const QString k = SysInfoKey;
    const QString v = QStringLiteral("PATH");
    // The same text getKeyValue() puts in the variable before the call. A row expecting it says
    // the call succeeds but leaves the variable alone; the rows that find nothing expect it
    // emptied.
    const QString kept = QStringLiteral("as the caller passed it");

    // The length 12 takes in the literal's own NUL after the 11 characters. The next row stores
    // the 11 alone, and both must read the same.
    QTest::newRow("text with its NUL") << RegistryType::Text << QByteArray("/opt/msinfo", 12) << all << k << v << true
                                       << "/opt/msinfo";
    QTest::newRow("text without NUL") << RegistryType::Text << QByteArray("/opt/msinfo") << all << k << v << true
                                      << "/opt/msinfo";
    // Found, with an empty text. That differs from a value with no bytes at all, which is an error
    // in valueWithoutDataIsAnError().
    QTest::newRow("only the NUL") << RegistryType::Text << QByteArray(1, '\0') << all << k << v << true << "";
    QTest::newRow("1024 bytes") << RegistryType::Text << kilobyte << all << k << v << true << QString(kilobyte);
    // The NUL counts towards the limit: 1023 letters and the NUL make 1024 bytes.
    QTest::newRow("1024 bytes with the NUL")
        << RegistryType::Text << kilobyte.left(1023) + '\0' << all << k << v << true << QString(kilobyte.left(1023));
    QTest::newRow("1025 bytes: not found") << RegistryType::Text << kilobyte + 'a' << all << k << v << false << "";
    // Neither expandable text nor binary data is converted: the call returns true and the caller's
    // variable keeps what it held.
    QTest::newRow("text with variables") << RegistryType::ExpandableText << QByteArray("%ProgramFiles%\\x", 17) << all
                                         << k << v << true << kept;
    QTest::newRow("binary") << RegistryType::Binary << QByteArray("\x01\x02", 2) << all << k << v << true << kept;
    QTest::newRow("number") << RegistryType::Number << number(1234) << all << k << v << true << "1234";
    // The number is read as unsigned; read as signed, the same bytes would give -1.
    QTest::newRow("number, every bit") << RegistryType::Number << number(0xFFFFFFFFu) << all << k << v << true
                                       << "4294967295";
    QTest::newRow("no such value") << RegistryType::Text << QByteArray("x") << all << k << "VERSION" << false << "";
    QTest::newRow("no such key") << RegistryType::Text << QByteArray("x") << all
                                 << "SOFTWARE\\Microsoft\\Shared Tools\\Other" << v << false << "";
    // The routine asks for every right on the key, more than reading needs.
    QTest::newRow("key that may only be read")
        << RegistryType::Text << QByteArray("x") << platform::RegistryAccess::Read << k << v << false << "";
    // Key and value are asked for in another letter case than they were stored in, and must still
    // be found.
    QTest::newRow("letter case of names")
        << RegistryType::Text << QByteArray("x") << all << k.toLower() << "path" << true << "x";
}

void AboutTest::getKeyValue()
{
    QFETCH(quint32, type);
    QFETCH(QByteArray, data);
    QFETCH(quint32, granted);
    QFETCH(QString, keyPath);
    QFETCH(QString, valueName);
    QFETCH(bool, found);
    QFETCH(QString, result);
    auto registry = std::make_shared<Registry>();
    registry->setValue(HKEY_LOCAL_MACHINE, SysInfoKey, QStringLiteral("PATH"), type, data);
    registry->setGrantedAccess(HKEY_LOCAL_MACHINE, SysInfoKey, granted);
    // The test keeps its own pointer to the registry, so that it can count the open keys after the
    // call.
    platform::useRegistry(registry);

    // A preset text tells a variable left untouched from one that was emptied.
    QString value = QStringLiteral("as the caller passed it");
    QCOMPARE(about::GetKeyValue(HKEY_LOCAL_MACHINE, keyPath, valueName, value), found);
    QCOMPARE(value, result);
    // The key has to be closed again whether or not the value was found.
    QCOMPARE(registry->openKeyCount(), std::size_t(0));
}

void AboutTest::valueWithoutDataIsAnError()
{
    auto registry = std::make_shared<Registry>();
    registry->setValue(HKEY_LOCAL_MACHINE, SysInfoKey, QStringLiteral("PATH"), RegistryType::Text, QByteArray());
    platform::useRegistry(registry);
    QString value;
    // A value that exists but holds no data throws instead of returning false, so callers can't
    // treat it as merely missing.
    QVERIFY_THROWS_EXCEPTION(platform::Failure, about::GetKeyValue(HKEY_LOCAL_MACHINE, SysInfoKey, "PATH", value));
    // The key must be closed on the way out through the exception as well.
    QCOMPARE(registry->openKeyCount(), std::size_t(0));
}

// ---- Starting the system-information tool ----

void AboutTest::startSysInfo_data()
{
    // "PATH" is left out when its data is null; the "MSINFO" folder is one of: none, empty, tool
    // (MSINFO32.EXE in it), folder (MSINFO32.EXE is a folder). <tool> and <path:name> in the
    // expected starts stand for MSINFO32.EXE in that folder and a program on the fake PATH.
    QTest::addColumn<QByteArray>("pathValue");
    QTest::addColumn<quint32>("pathType");
    QTest::addColumn<QString>("msinfoFolder");
    QTest::addColumn<QStringList>("onPath");
    QTest::addColumn<bool>("startFails");
    QTest::addColumn<QStringList>("starts");
    QTest::addColumn<bool>("message");

    const QStringList none;
    // Null, unlike QByteArray("") in the "PATH without data" row. startSysInfo() tests isNull(),
    // so this one stores no value and the other stores an empty one.
    const QByteArray absent;
    // Listed in the reverse of the order they are expected to be tried in, so picking the first of
    // the list would fail the hardinfo row.
    const QStringList desktopTools = {"gnome-system-monitor", "kinfocenter", "hardinfo"};

    // The path names no existing file, yet it must be the one start, although the tool's folder
    // and all three desktop tools are there to fall back on.
    QTest::newRow("PATH: started unchecked, MSINFO not read")
        << QByteArray("/no/such/msinfo32.exe", 22) << RegistryType::Text << "tool" << desktopTools << false
        << QStringList{"/no/such/msinfo32.exe"} << false;
    QTest::newRow("only MSINFO, the tool in its folder")
        << absent << RegistryType::Text << "tool" << none << false << QStringList{"<tool>"} << false;
    QTest::newRow("only MSINFO, no tool in its folder")
        << absent << RegistryType::Text << "empty" << none << false << none << true;
    // It isn't enough that the name exists: a folder called MSINFO32.EXE must not be started.
    QTest::newRow("only MSINFO, the tool's name is a folder")
        << absent << RegistryType::Text << "folder" << none << false << none << true;
    // GetKeyValue reports such a value as found but hands over no text. The search ends there with
    // the message, though the MSINFO folder and the desktop tools would offer a program.
    QTest::newRow("PATH with variables: no name to start")
        << QByteArray("%ProgramFiles%\\msinfo32.exe", 28) << RegistryType::ExpandableText << "tool" << desktopTools
        << false << none << true;
    // The Failure thrown by GetKeyValue ends in the message; no other source is tried.
    QTest::newRow("PATH without data: an error")
        << QByteArray("") << RegistryType::Text << "tool" << desktopTools << false << none << true;
    // At 1025 bytes the value is over the limit and counts as not found, so here the search does
    // go on to MSINFO.
    QTest::newRow("PATH too long: MSINFO read")
        << QByteArray(1025, 'a') << RegistryType::Text << "tool" << none << false << QStringList{"<tool>"} << false;
    // One attempt, then the message: a failed start doesn't lead on to the desktop tools on PATH.
    QTest::newRow("PATH can't start") << QByteArray("/no/such/msinfo32.exe") << RegistryType::Text << "none"
                                      << desktopTools << true << QStringList{"/no/such/msinfo32.exe"} << true;
    QTest::newRow("no registry: hardinfo first")
        << absent << RegistryType::Text << "none" << desktopTools << false << QStringList{"<path:hardinfo>"} << false;
    // This row and the next take away the preferred tool each time, which fixes the whole order.
    QTest::newRow("no registry: kinfocenter next")
        << absent << RegistryType::Text << "none" << QStringList{"gnome-system-monitor", "kinfocenter"} << false
        << QStringList{"<path:kinfocenter>"} << false;
    QTest::newRow("no registry: gnome-system-monitor last")
        << absent << RegistryType::Text << "none" << QStringList{"gnome-system-monitor"} << false
        << QStringList{"<path:gnome-system-monitor>"} << false;
    QTest::newRow("no registry, no tool") << absent << RegistryType::Text << "none" << none << false << none << true;
    QTest::newRow("the desktop tool can't start") << absent << RegistryType::Text << "none" << QStringList{"hardinfo"}
                                                  << true << QStringList{"<path:hardinfo>"} << true;
}

void AboutTest::startSysInfo()
{
    QFETCH(QByteArray, pathValue);
    QFETCH(quint32, pathType);
    QFETCH(QString, msinfoFolder);
    QFETCH(QStringList, onPath);
    QFETCH(bool, startFails);
    QFETCH(QStringList, starts);
    QFETCH(bool, message);

    QTemporaryDir folder;
    if (msinfoFolder == QLatin1String("tool")) {
        // An empty file is enough, since the recorder keeps it from being run; it is closed at the
        // end of this block.
        QFile tool(folder.filePath("MSINFO32.EXE"));
        QVERIFY(tool.open(QIODevice::WriteOnly));
    } else if (msinfoFolder == QLatin1String("folder")) {
        QVERIFY(QDir(folder.path()).mkdir("MSINFO32.EXE"));
    }
    // With neither value no registry is installed at all, and the call meets the state cleanup()
    // left.
    const bool anyValue = !pathValue.isNull() || msinfoFolder != QLatin1String("none");
    if (anyValue) {
        auto registry = std::make_shared<Registry>();
        if (!pathValue.isNull())
            registry->setValue(HKEY_LOCAL_MACHINE, SysInfoKey, "PATH", pathType, pathValue);
        // The value holds only the folder; the expected start is the tool's name joined to it. The
        // NUL is added because registry text is usually stored with one.
        if (msinfoFolder != QLatin1String("none"))
            registry->setValue(HKEY_LOCAL_MACHINE, SysInfoFolderKey, "MSINFO", RegistryType::Text,
                               folder.path().toLocal8Bit() + '\0');
        platform::useRegistry(registry);
    }
    // Made before the expected starts are filled in, because its folder gets a new name each time.
    FakePath path(onPath);
    for (QString& start : starts) {
        start.replace("<tool>", folder.filePath("MSINFO32.EXE"));
        // mid(6) cuts off "<path:" and chopped(1) the closing bracket: "<path:hardinfo>" becomes
        // "hardinfo", then its full path.
        if (start.startsWith("<path:"))
            start = path.program(start.mid(6).chopped(1));
    }

    StartRecorder recorder(startFails);
    testing::MessageBoxes answerer;
    about::StartSysInfo();

    // Comparing the whole list shows a second start or a wrong order as well as a missing one.
    QCOMPARE(recorder.programs, starts);
    QCOMPARE(answerer.texts, message ? QStringList{Unavailable} : QStringList());
}

// A fault on the way to the tool leaves the user with the same message, and is told as a fault.
void AboutTest::sysInfoFaultIsTold()
{
    QStringList reports;
    // Replaces the observer set in main(), which would fail this test for the very fault it
    // provokes.
    platform::setFaultObserver([&](const QString& report) { reports << report; });
    // The observer above refers to the local list, so it must be gone before the list is. The
    // guard is declared later and so runs first, also when a check returns early.
    const auto restore = qScopeGuard([] { testing::failTestsOnFaults(); });
    // Some tool must be found, or the search would end before it reached the starter.
    FakePath path({"hardinfo"});
    // A std::logic_error is not a platform::Failure, which is what makes it a fault. cleanup()
    // removes this starter.
    platform::setProgramStarter(
        [](const QString&, const QStringList&, const QString&) { throw std::logic_error("the starter's fault"); });

    testing::MessageBoxes answerer;
    about::StartSysInfo();

    QCOMPARE(answerer.texts, QStringList{Unavailable});
    QCOMPARE(reports.size(), 1);
    QVERIFY2(reports[0].contains("sysinfo.cpp:") && reports[0].contains("the starter's fault"), qPrintable(reports[0]));
}

// ---- The About box ----

void AboutTest::aboutShowsTheProgram()
{
    testing::AppFixture fixture;
    auto& main = fixture.start();
    about::frmMyAbout* box = openAbout(main);
    QVERIFY(box);

    QCOMPARE(box->caption(), QStringLiteral("About Pixolet"));
    QCOMPARE(box->lblVersion.caption(), QStringLiteral("Version 2.1.0"));
    QCOMPARE(box->lbltitle.caption(), QStringLiteral("Pixolet"));
    QCOMPARE(box->lblDescription.caption(),
             QStringLiteral("Pixolet is a small utility to browse your drive and View/Print Images Files"));
    QCOMPARE(box->lblPlatform.caption(), QStringLiteral("Linux"));
    QCOMPARE(box->Label1.caption(), about::MakerAddress);
    QVERIFY(!box->Label1.toolTipText().isEmpty());
    QVERIFY(!box->lblWarning.caption().isEmpty());
    QVERIFY(box->visible());

    // Modeless, with a fixed border, its design's inner size, centred over the main window.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // In twips: at 15 to a pixel, 6720 by 4500 is 448 by 300 pixels.
    QCOMPARE(box->scaleWidth(), 6720);
    QCOMPARE(box->scaleHeight(), 4500);
    // Equal smallest and largest sizes are what keep the window from being resized.
    QCOMPARE(box->widget()->minimumSize(), box->widget()->maximumSize());
    // 30 twips are two pixels; the slack allows for positions rounded to whole pixels.
    QVERIFY(qAbs(centreX(*box) - centreX(main)) <= 30);
    QVERIFY(qAbs(centreY(*box) - centreY(main)) <= 30);

    // Each picture is there, at the size it was drawn for.
    QVERIFY(!box->picIcon.isEmpty());
    // 480 twips are 32 pixels, and the 3030 by 2280 of the larger picture are 202 by 152.
    QCOMPARE(box->picIcon.width(), 480);
    QCOMPARE(box->picIcon.height(), 480);
    QVERIFY(!box->Image1.isEmpty());
    QCOMPARE(box->Image1.width(), 3030);
    QCOMPARE(box->Image1.height(), 2280);
    QVERIFY(!box->widget()->windowIcon().isNull());

    // Everything it shows lies inside the window.
    for (platform::WidgetControl* control :
         std::initializer_list<platform::WidgetControl*>{&box->lbltitle, &box->lblVersion, &box->lblPlatform,
                                                         &box->lblDescription, &box->lblWarning, &box->Label1}) {
        QVERIFY2(control->left() >= 0 && control->left() + control->width() <= box->scaleWidth(),
                 qPrintable(control->name()));
        QVERIFY2(control->top() + control->height() <= box->scaleHeight(), qPrintable(control->name()));
    }
}

void AboutTest::aboutIsOneBox()
{
    testing::AppFixture fixture;
    auto& main = fixture.start();
    about::frmMyAbout* first = openAbout(main);
    QVERIFY(first);
    // Asked again while it is open: the same box, no second one.
    QCOMPARE(openAbout(main), first);

    // After this click the first pointer is not used again, since the box may be gone.
    QTest::mouseClick(first->cmdOK.widget(), Qt::LeftButton);
    QVERIFY(!loadedAbout());
    QVERIFY(main.loaded());

    // Every opening runs the load steps; the close box closes it too.
    about::frmMyAbout* again = openAbout(main);
    QVERIFY(again);
    QVERIFY(again->visible());
    QCOMPARE(again->lblVersion.caption(), QStringLiteral("Version 2.1.0"));
    // Closing the widget is what the window's close box does, a different way out from the OK
    // button.
    again->widget()->close();
    QVERIFY(!loadedAbout());
    QVERIFY(main.loaded());
}

// The row's text chooses the way of closing in the test; one it doesn't recognise would fall
// through to the toolbar button.
void AboutTest::aboutClosesWithTheMainWindow_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("close box") << "close box";
    QTest::newRow("File, Exit") << "File, Exit";
    QTest::newRow("toolbar EXIT") << "EXIT";
}

void AboutTest::aboutClosesWithTheMainWindow()
{
    QFETCH(QString, how);
    testing::AppFixture fixture;
    auto& main = fixture.start();
    about::frmMyAbout* box = openAbout(main);
    QVERIFY(box);

    if (how == QLatin1String("close box"))
        main.widget()->close();
    else if (how == QLatin1String("File, Exit"))
        main.mnuexit.action()->trigger();
    else
        QTest::mouseClick(main.Toolbar1.button(QStringLiteral("EXIT")), Qt::LeftButton);

    QVERIFY(!main.loaded());
    // The box is read after it was closed, so the object has to outlast its unloading.
    QVERIFY(!box->loaded());
    QVERIFY(!box->visible());
}

void AboutTest::link_data()
{
    QTest::addColumn<bool>("desktopOpens");
    QTest::newRow("the desktop opens it") << true;
    QTest::newRow("nothing can open it") << false;
}

void AboutTest::link()
{
    QFETCH(bool, desktopOpens);
    // Offscreen, the desktop has no browser: an address opens only through a handler given here.
    if (!desktopOpens && QGuiApplication::platformName() != QLatin1String("offscreen"))
        QSKIP("this desktop may really open the address");
    testing::AppFixture fixture;
    auto& main = fixture.start();
    about::frmMyAbout* box = openAbout(main);
    QVERIFY(box);
    AddressCatcher catcher;
    // The handler serves https only, the scheme of the address expected below.
    if (desktopOpens)
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");

    testing::MessageBoxes answerer;
    QTest::mouseClick(box->Label1.widget(), Qt::LeftButton);
    // Done before the checks, since a failed one returns at once and would leave a handler
    // pointing at a destroyed catcher.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

    if (desktopOpens) {
        QCOMPARE(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://pixolet.example.org/"))});
        QCOMPARE(answerer.texts, QStringList());
        // Opening the address closes the box; when it can't be opened, the box stays behind the
        // message.
        QVERIFY(!loadedAbout());
    } else {
        QCOMPARE(answerer.texts, QStringList{"Could not start browser!"});
        QCOMPARE(loadedAbout(), box);
        QVERIFY(box->visible());
    }
}

// The button really starts the tool, detached, and the box stays open whatever happens.
void AboutTest::sysInfoButton_data()
{
    QTest::addColumn<bool>("toolThere");
    QTest::newRow("hardinfo on PATH") << true;
    QTest::newRow("no tool") << false;
}

void AboutTest::sysInfoButton()
{
    QFETCH(bool, toolThere);
    testing::AppFixture fixture;
    auto& main = fixture.start();
    about::frmMyAbout* box = openAbout(main);
    QVERIFY(box);
    QTemporaryDir out;
    // The fake tool proves it ran by creating this file. Its script uses only a shell built-in and
    // a redirection, so it needs no other program from the replaced PATH.
    const QString marker = out.filePath("started");
    FakePath path(toolThere ? QStringList{"hardinfo"} : QStringList(),
                  "#!/bin/sh\n: > '" + marker.toLocal8Bit() + "'\n");

    testing::MessageBoxes answerer;
    // No starter is installed here, so the click starts a real process.
    QTest::mouseClick(box->cmdSysInfo.widget(), Qt::LeftButton);

    if (toolThere) {
        // The tool runs on its own and may write the file after the click has returned, so this
        // waits for it.
        QTRY_VERIFY(QFile::exists(marker));
        QCOMPARE(answerer.texts, QStringList());
    } else {
        QCOMPARE(answerer.texts, QStringList{Unavailable});
    }
    QCOMPARE(loadedAbout(), box);
    QVERIFY(box->visible());
}

// Supplies main(), which runs a child's scenario if started as one and otherwise sets the fault
// observer before the tests. The .moc file is included below because the Q_OBJECT classes are
// defined in this source file.
PIXOLET_TEST_MAIN(AboutTest)
#include "tst_about.moc"
