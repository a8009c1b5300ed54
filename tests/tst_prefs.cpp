// The preferences: the settings store, its accessors, loading and saving the preferences, and the
// preferences dialog.

#include "platform/failure.h"
#include "platform/system/programinfo.h"
#include "platform/system/settingsstore.h"
#include "prefs/frmpreferences.h"
#include "prefs/settings.h"
#include "state/preferences.h"
#include "support/appfixture.h"
#include "support/filelimits.h"
#include "support/files.h"
#include "support/modals.h"
#include "support/testmain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>

using platform::SettingsStore;
using testing::entriesOf;
using testing::limitFileSize;
using testing::readFile;
using testing::runKilledBeyond;
using testing::writeFile;

namespace {

// The tests also spell this name out in literal paths such as iniPath() and placeObstacle(),
// because the store keeps an application's settings in <folder>/<application>/<application>.ini.
// Changing the constant alone would make the store and those literals point at different files.
const QString App = QStringLiteral("Pixolet");
// Also spelled out as [Preferences] in the file texts below, so the two have to stay the same.
const QString Section = QStringLiteral("Preferences");

// Ways to make a store that can't be written.
enum class Obstacle { FolderIsFile, IniIsFolder, ReadOnlyFolder, ReadOnlyFile, LinkLoop, DiskFull };

// Sets the obstacle up under root; returns the store folder to use.
QString placeObstacle(const QString& root, Obstacle obstacle)
{
    // Each case leaves the path <root>/config/Pixolet/Pixolet.ini unusable for writing in its own
    // way. The folder returned is what SettingsStore is built with, one level above the
    // application's own folder.
    switch (obstacle) {
    // A plain file stands where the store folder should be, so no path below it can be resolved
    // and the system answers "Not a directory".
    case Obstacle::FolderIsFile:
        writeFile(root + "/config", "not a folder\n");
        return root + "/config";
    // mkpath() makes a directory of the ini name itself, so the store fails as soon as it tries to
    // read the old content, before it has anything to write.
    case Obstacle::IniIsFolder:
        QDir().mkpath(root + "/config/Pixolet/Pixolet.ini");
        return root + "/config";
    case Obstacle::ReadOnlyFolder:
        // The file has to be written before the folder loses its write permission, since no file
        // could be created in it afterwards. The value 3000 is what writeFailure() expects to read
        // back.
        writeFile(root + "/config/Pixolet/Pixolet.ini", "[Preferences]\nshowtime=3000\n");
        // The execute bit stays because a folder without it can't be entered, and then the file in
        // it couldn't be read either. Without the write bit no entry can be added, replaced or
        // removed.
        QFile::setPermissions(root + "/config/Pixolet", QFile::ReadOwner | QFile::ExeOwner);
        return root + "/config";
    case Obstacle::ReadOnlyFile: // frozen by the user, which binds even a user who could write it
        writeFile(root + "/config/Pixolet/Pixolet.ini", "[Preferences]\nshowtime=3000\n");
        // The three read bits together are mode 0444, which writeFailure() compares again after
        // the refused write.
        QFile::setPermissions(root + "/config/Pixolet/Pixolet.ini",
                              QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        return root + "/config";
    case Obstacle::LinkLoop:
        QDir().mkpath(root + "/config/Pixolet");
        // The link text is relative, so it is resolved in the link's own folder and leads back to
        // the link itself. Following it ends with the system's error for too many links.
        QFile::link("Pixolet.ini", root + "/config/Pixolet/Pixolet.ini");
        return root + "/config";
    case Obstacle::DiskFull: // with a file size limit of 0 around the write
        // The file and its folder are ordinary here. The caller sets the size limit after this
        // returns, because the limit would stop this write as well.
        writeFile(root + "/config/Pixolet/Pixolet.ini", "[Preferences]\nshowtime=3000\n");
        return root + "/config";
    }
    // Each enumerator returns inside the switch, so control gets here just for a value outside the
    // enumeration.
    return root;
}

// What a symbolic link holds, as it was written.
QString linkText(const QString& path)
{
    // readlink() writes no terminating zero, so the text is cut to the size it returns; the
    // buffer's own length says nothing about the link. On an error the size is -1 and the marker
    // text comes back, which matches no link the tests make.
    QByteArray text(PATH_MAX, '\0');
    const ssize_t size = ::readlink(QFile::encodeName(path).constData(), text.data(), text.size());
    return size < 0 ? QStringLiteral("<no link>") : QFile::decodeName(text.left(size));
}

// The permission bits, -1 for no file.
int modeOf(const QString& path)
{
    // stat() follows symbolic links, so for a linked file the mode is that of the target. The mask
    // 07777 drops the file type bits and keeps the permission, set-id and sticky bits, so a plain
    // 0644 file gives exactly 0644.
    struct stat info { };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Root may write into a folder whose write bits are off, so the read-only folder can't be tested
// as that user. The read-only file needs no such check, as the store is expected to refuse it
// whoever runs the test.
bool permissionsBind()
{
    return geteuid() != 0;
}

// A file as another writer left it, and as saving new values of all three keys makes it: each of
// the three keys on its own would give a file that is neither.
const QByteArray StoredBeforeKill = "; written by hand\n[Preferences]\nstartdir=/srv/an/older/folder/of/pictures\n"
                                    "showtime=2000\nautosize=False\n[Other]\nx=1\n";
// The sizes matter to killedSave_data(): this text is 91 bytes and the one before it 115, so the
// saved file is shorter than the stored one. Writing it over the old file in place without cutting
// the rest off would leave 24 stale bytes behind.
const QByteArray SavedAfterKill = "; written by hand\n[Preferences]\nstartdir=/srv/new\n"
                                  "showtime=10000\nautosize=True\n[Other]\nx=1\n";

} // namespace

// The macro specializes a template of the global namespace, so it can't stand inside the unnamed
// one, which is closed and reopened around it. QTest needs the registration to carry an Obstacle
// in a data column and fetch it again.
Q_DECLARE_METATYPE(Obstacle)

namespace {

// Opens File, Preferences on the main window and hands the open dialog to `drive`, which closes it.
// True when the dialog came up modal and `drive` closed it; one left open is closed after it, so a
// failing check can't leave the test waiting.
bool withPreferences(app::frmmain& main, const std::function<void(prefs::frmpreferences&)>& drive)
{
    // Both flags start out false, so a dialog that never appears makes the function return false
    // instead of passing unnoticed.
    bool modal = false;
    bool leftOpen = false;
    // The answerer has to exist before the menu action is triggered: the dialog is modal, and the
    // flags are read directly after trigger() returns, so the handler must have run by then.
    testing::ModalAnswerer answerer({[&](QWidget* widget) {
        prefs::frmpreferences* dialog = nullptr;
        // The handler receives a bare widget, while the tests need the form object with its
        // controls. It is looked up by type among the loaded windows, and its widget is then
        // compared with the one that came up.
        for (platform::Window* window : platform::Window::loadedWindows())
            if (auto* found = dynamic_cast<prefs::frmpreferences*>(window))
                dialog = found;
        // Some other modal widget, such as a message box, is closed here so the run can go on.
        // `modal` stays false, so the caller's QVERIFY fails.
        if (!dialog || dialog->widget() != widget) {
            widget->close();
            return;
        }
        modal = true;
        drive(*dialog);
        // A QTRY_COMPARE that fails inside `drive` returns from that lambda alone, before the
        // click that would have closed the dialog. Unloading it here ends the modal loop, and
        // `leftOpen` turns the early return into a failure in the caller.
        if (dialog->loaded()) {
            leftOpen = true;
            dialog->unload();
        }
    }});
    main.mnupref.action()->trigger();
    return modal && !leftOpen;
}

QSlider* sliderOf(prefs::frmpreferences& dialog)
{
    // Callers use the pointer at once, so Slider1 has to be backed by a real QSlider; any other
    // widget would give null here.
    return qobject_cast<QSlider*>(dialog.Slider1.widget());
}

QRect sliderPart(QSlider* slider, QStyle::SubControl part)
{
    // QSlider fills such an option in a protected method, so the fields are copied by hand. The
    // style computes the rectangle from these fields, in the widget's own coordinates, which is
    // what the mouse functions of QTest take.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    // The handle is drawn at the slider position, which can differ from the value during a drag
    // without tracking, so both are passed.
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.tickPosition = slider->tickPosition();
    option.tickInterval = slider->tickInterval();
    option.pageStep = slider->pageStep();
    option.singleStep = slider->singleStep();
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, part, slider);
}

QString intervalText(int seconds)
{
    // The plural stays for one second too: intervalText(1) gives "Show Each Image For 1 Seconds",
    // as the label in the dialog does.
    return QStringLiteral("Show Each Image For %1 Seconds").arg(seconds);
}

} // namespace

// Qt Test runs initTestCase() once, then for each test its _data function, and init(), the test
// and cleanup() for each row. The _data functions therefore run while m_dir is empty and can't
// name temporary paths; rows use placeholders such as <home>, which the test replaces. The tests
// of the store and of loading and saving work on m_folder, while the dialog tests start a whole
// application through AppFixture.
class PrefsTest : public QObject {
    Q_OBJECT

private:
    // Owns the temporary folder of the current row. Resetting it deletes the folder with its
    // content, and between rows it is null.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The folder given to SettingsStore. init() sets just the path: the folder itself appears when
    // a store or a helper first writes there, and namesThatCantBeStored() relies on its being
    // absent.
    QString m_folder;
    // For tests that link or nest folders this is the path the store opens, which needn't be where
    // the bytes end up.
    QString iniPath() const { return m_folder + "/Pixolet/Pixolet.ini"; }

private Q_SLOTS:
    void initTestCase()
    {
        // Nothing here may reach the real settings, even by accident.
        static QTemporaryDir fallback;
        // The folder object is static because the variable must name an existing folder until the
        // program ends. defaultFolder() changes the variable for a moment and puts this value
        // back.
        qputenv("XDG_CONFIG_HOME", fallback.path().toLocal8Bit());
    }

    void init()
    {
        // A new folder for each data row, so no row sees the files, modes or links of the one
        // before it.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Nothing is created here, so a test that writes no file first sees the store of a first
        // run.
        m_folder = m_dir->path() + "/config";
    }

    void cleanup()
    {
        // A read-only folder would keep the temporary folder from going away.
        QFile::setPermissions(m_folder + "/Pixolet", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Must follow the line above, since deleting the folder's entries needs the write bit that
        // the read-only row took away. Where the Pixolet folder doesn't exist, setting its
        // permissions fails without consequence.
        m_dir.reset();
    }

    // ---- The settings store ----

    void defaultFolder_data()
    {
        // A variable set to nothing and a variable not set are different states of the
        // environment, which the bytes alone would not make plain, so a second column tells them
        // apart. Both are expected to fall back to .config in the home folder.
        QTest::addColumn<QByteArray>("xdgConfigHome");
        QTest::addColumn<bool>("isSet");
        QTest::addColumn<QString>("expected");
        // The slash at the end is expected to be dropped, so that joining the application's folder
        // gives one slash and not two.
        QTest::newRow("set") << QByteArray("/etc/xdg-test/") << true << "/etc/xdg-test";
        QTest::newRow("unset") << QByteArray() << false << "<home>/.config";
        QTest::newRow("empty") << QByteArray("") << true << "<home>/.config";
        // A relative path would depend on the folder the program was started in, so it counts as
        // if nothing were set.
        QTest::newRow("relative") << QByteArray("conf") << true << "<home>/.config";
    }
    void defaultFolder()
    {
        QFETCH(QByteArray, xdgConfigHome);
        QFETCH(bool, isSet);
        QFETCH(QString, expected);
        // Both variables belong to the whole process, so they are saved here and put back before
        // the first comparison: a failing QCOMPARE returns at once and would leave them changed
        // for the tests that follow.
        const QByteArray savedXdg = qgetenv("XDG_CONFIG_HOME");
        const QByteArray savedHome = qgetenv("HOME");
        qputenv("HOME", m_dir->path().toLocal8Bit());
        if (isSet)
            qputenv("XDG_CONFIG_HOME", xdgConfigHome);
        else
            qunsetenv("XDG_CONFIG_HOME");
        const QString folder = SettingsStore::defaultFolder();
        qputenv("HOME", savedHome);
        qputenv("XDG_CONFIG_HOME", savedXdg);

        // The expected text gets its home folder here, as the temporary folder didn't exist yet
        // when the rows were made.
        QCOMPARE(folder, expected.replace("<home>", m_dir->path()));
        QCOMPARE(SettingsStore(folder).filePath(App), folder + "/Pixolet/Pixolet.ini");
    }

    // Whatever we store comes back as it was, and is written plainly when it can be.
    void roundTrip_data()
    {
        // `line` is the exact text expected in the file. A value is written bare when reading
        // would give it back unchanged, and in quotes with escapes when it wouldn't.
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("empty") << "" << QByteArray("startdir=");
        QTest::newRow("commas") << "a,b,c" << QByteArray("startdir=a,b,c");
        QTest::newRow("drive root") << "C:\\" << QByteArray("startdir=C:\\");
        QTest::newRow("unc") << "\\\\server\\share\\" << QByteArray("startdir=\\\\server\\share\\");
        // In a bare value a backslash is just a character. Were escapes decoded there, \n and \x41
        // in this path would come back as a line break and the letter A.
        QTest::newRow("backslash n") << "C:\\new\\x41" << QByteArray("startdir=C:\\new\\x41");
        QTest::newRow("semicolon") << ";not a comment" << QByteArray("startdir=;not a comment");
        QTest::newRow("hash") << "#not a comment" << QByteArray("startdir=#not a comment");
        QTest::newRow("equals") << "=a=b=" << QByteArray("startdir==a=b=");
        // The bracket comes after the equals sign, so the line is a key and opens no section.
        QTest::newRow("section-like") << "[Other]" << QByteArray("startdir=[Other]");
        QTest::newRow("quote inside") << "a\"b" << QByteArray("startdir=a\"b");
        // One quote alone doesn't enclose anything, so it can stay bare, unlike the pair in the
        // next row.
        QTest::newRow("lone quote") << "\"" << QByteArray("startdir=\"");
        // Written bare, "x" would lose its quotes when read, as the quoted rows of
        // handWritten_data() show. So the value gets an outer pair of quotes, and each of its own
        // is written as \".
        QTest::newRow("quoted") << "\"x\"" << QByteArray("startdir=\"\\\"x\\\"\"");
        // Blanks at the ends of a bare value are trimmed on reading, so a value of one blank would
        // come back empty without the quotes.
        QTest::newRow("blank") << " " << QByteArray("startdir=\" \"");
        // Inside quotes the backslash is the escape character, so the single one in the value is
        // written twice. In the bare rows above it stays single.
        QTest::newRow("blanks around") << "  lead, trail\\  " << QByteArray("startdir=\"  lead, trail\\\\  \"");
        QTest::newRow("tabs") << "\tx\t" << QByteArray("startdir=\"\\tx\\t\"");
        // A raw line break would end the entry and turn the rest of the value into a line of its
        // own, so \n and \r are written as escapes.
        QTest::newRow("line breaks") << "one\ntwo\r\nthree\r" << QByteArray("startdir=\"one\\ntwo\\r\\nthree\\r\"");
        // The C++ literal is split because a hexadecimal escape takes as many digits as follow it:
        // "\x01b" would be a single character instead of the control character and the letter b.
        QTest::newRow("controls") << QString("a\x01"
                                             "b\x7f")
                                  << QByteArray("startdir=\"a\\x01b\\x7f\"");
        QTest::newRow("non-ascii") << QString::fromUtf8("/home/jürgen/写真 🎞")
                                   << QString::fromUtf8("startdir=/home/jürgen/写真 🎞").toUtf8();
    }
    void roundTrip()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, line);
        SettingsStore writer(m_folder);
        // The first write makes the file and the second must replace its line. If the second added
        // a line instead, the comparison of the whole file below would fail.
        writer.write(App, Section, "startdir", "an earlier value");
        writer.write(App, Section, "startdir", value);
        // Rewriting the file for another key must keep the value intact.
        writer.write(App, Section, "showtime", "1000");

        // A second store object reads the values, so the answer has to come from the file and not
        // from anything the writer holds.
        const SettingsStore reader(m_folder);
        QCOMPARE(reader.read(App, Section, "startdir", "default"), value);
        QCOMPARE(reader.read(App, Section, "showtime", "default"), QString("1000"));
        QCOMPARE(readFile(iniPath()), "[Preferences]\n" + line + "\nshowtime=1000\n");
    }

    // A file someone else wrote reads as they wrote it.
    void handWritten_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        const QByteArray head("[Preferences]\n");
        // A null array stands for no file at all and the non-null empty array in the next row for
        // a file of zero bytes; handWritten() tells them apart with isNull().
        QTest::newRow("no file") << QByteArray() << "startdir"
                                 << "default";
        QTest::newRow("empty file") << QByteArray("") << "startdir"
                                    << "default";
        QTest::newRow("comma, backslash, semicolon") << head + "startdir=C:\\Pictures, old; new\n"
                                                     << "startdir"
                                                     << "C:\\Pictures, old; new";
        // Blanks before the key, around the equals sign and after the value are dropped, but the
        // one inside "My Pictures" stays.
        QTest::newRow("blanks around") << head + "  startdir =  /home/me/My Pictures \t\n"
                                       << "startdir"
                                       << "/home/me/My Pictures";
        QTest::newRow("quoted blanks") << head + "startdir=\"  two  \"\n"
                                       << "startdir"
                                       << "  two  ";
        // The last quote closes the value although a backslash stands before it, and \P is kept as
        // it is. A person who quotes a folder with a backslash at its end gets that folder, even
        // though the store itself would write the backslash differently.
        QTest::newRow("quoted path") << head + "startdir=\"C:\\Pictures\\\"\n"
                                     << "startdir"
                                     << "C:\\Pictures\\";
        QTest::newRow("equals and hash") << head + "startdir=a=b#c\n"
                                         << "startdir"
                                         << "a=b#c";
        // The value doesn't begin with a quote, so the ones inside it are ordinary characters and
        // stay.
        QTest::newRow("quotes inside") << head + "startdir=say \"hi\"\n"
                                       << "startdir"
                                       << "say \"hi\"";
        QTest::newRow("non-ascii") << head + QString::fromUtf8("startdir=/srv/Bilder/Ärger/日本\n").toUtf8()
                                   << "startdir" << QString::fromUtf8("/srv/Bilder/Ärger/日本");
        QTest::newRow("empty value") << head + "startdir=\n"
                                     << "startdir"
                                     << "";
        QTest::newRow("crlf") << QByteArray("[Preferences]\r\nshowtime=3000\r\n") << "showtime"
                              << "3000";
        // The byte order mark stands directly before the bracket. Taken as part of the line, it
        // would hide the section header, and the key would belong to no section.
        QTest::newRow("bom") << "\xEF\xBB\xBF" + head + "showtime=3000\n"
                             << "showtime"
                             << "3000";
        QTest::newRow("no final newline") << head + "showtime=5"
                                          << "showtime"
                                          << "5";
        // Letter case is ignored in section and key names, and so are blanks around the brackets
        // and inside them.
        QTest::newRow("letter case of names") << QByteArray(" [ preferences ] \nShowTime=3000\n") << "showtime"
                                              << "3000";
        // With a key given twice the first line counts, so a save has to change that one for the
        // new value to be read.
        QTest::newRow("first of two") << head + "showtime=1\nshowtime=2\n"
                                      << "showtime"
                                      << "1";
        // A section that appears again goes on where it left off: the key is looked for in both
        // parts, and the line under [Other] between them is not taken.
        QTest::newRow("section again") << head + "a=1\n[Other]\nshowtime=1\n[Preferences]\nshowtime=2\n"
                                       << "showtime"
                                       << "2";
        QTest::newRow("commented out") << head + ";showtime=1\n# showtime=2\n"
                                       << "showtime"
                                       << "default";
        QTest::newRow("other section") << QByteArray("[Other]\nshowtime=1\n[Preferences]\n") << "showtime"
                                       << "default";
        // A key above the first header belongs to no section, so it is not found under the section
        // that follows.
        QTest::newRow("before any section") << "showtime=1\n" + head << "showtime"
                                            << "default";
        // Three lines that aren't entries: one without an equals sign, one of bytes that aren't
        // valid UTF-8 and one with an empty key. None of them may stop the search before the good
        // line after them.
        QTest::newRow("junk lines") << head + "junk\n\xff\xfe\n=x\nshowtime=7\n"
                                    << "showtime"
                                    << "7";
    }
    void handWritten()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        if (!file.isNull())
            writeFile(iniPath(), file);
        QCOMPARE(SettingsStore(m_folder).read(App, Section, key, "default"), expected);
        // GetSettingValue() takes no default and gives an empty string for a missing key. The rows
        // whose expected text is "default" are those where the key isn't found, so that word is
        // turned into an empty string here.
        QCOMPARE(prefs::GetSettingValue(SettingsStore(m_folder), App, Section, key),
                 expected == "default" ? QString() : expected);
    }

    // A save changes its one line and keeps every other byte another writer put there.
    void saveKeepsOtherLines_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("after");
        // Just the value changes: the indentation and the two blanks after the equals sign stay,
        // while the blank after 3000 goes with the old value. The key of the same name under
        // [Other] has to keep its 9.
        QTest::newRow("replace in place")
            << QByteArray("; written by hand\n[Other]\nshowtime=9\n\n[Preferences]\n# interval\n  showtime =  3000 \n"
                          "autosize=True\njunk line\n\xff\xfe bytes\n[Last]\nx=1\n")
            << "showtime"
            << QByteArray("; written by hand\n[Other]\nshowtime=9\n\n[Preferences]\n# interval\n  showtime =  1000\n"
                          "autosize=True\njunk line\n\xff\xfe bytes\n[Last]\nx=1\n");
        // The line is found without regard to letter case but keeps its own spelling, so no second
        // line with the key in lower case appears.
        QTest::newRow("key spelled otherwise") << QByteArray("[preferences]\nShowTime=3000\n") << "showtime"
                                               << QByteArray("[preferences]\nShowTime=1000\n");
        // The new line goes directly after the section's last entry. The blank line and the
        // comment below it belong to the next section as a reader sees it, so they stay where they
        // are.
        QTest::newRow("new key after the section's last")
            << QByteArray("[Preferences]\nautosize=True\n\n; the last section\n[Last]\nx=1\n") << "showtime"
            << QByteArray("[Preferences]\nautosize=True\nshowtime=1000\n\n; the last section\n[Last]\nx=1\n");
        // When the key is in neither part of a repeated section, the new line goes to the end of
        // the first part.
        QTest::newRow("section twice") << QByteArray("[Preferences]\na=1\n[Other]\n[Preferences]\nb=2\n") << "showtime"
                                       << QByteArray(
                                              "[Preferences]\na=1\nshowtime=1000\n[Other]\n[Preferences]\nb=2\n");
        QTest::newRow("empty section") << QByteArray("[Preferences]\n[Last]\n") << "showtime"
                                       << QByteArray("[Preferences]\nshowtime=1000\n[Last]\n");
        // The last line has no line end, so one is added before anything else; otherwise the
        // header would run on from "x=1". A blank line then sets the new section off.
        QTest::newRow("new section at the end")
            << QByteArray("[Other]\nx=1") << "showtime" << QByteArray("[Other]\nx=1\n\n[Preferences]\nshowtime=1000\n");
        // The new line takes the line ends the file already uses, so a file from Windows doesn't
        // end up with both kinds.
        QTest::newRow("crlf") << QByteArray("[Preferences]\r\nautosize=True\r\n") << "showtime"
                              << QByteArray("[Preferences]\r\nautosize=True\r\nshowtime=1000\r\n");
        QTest::newRow("bom") << QByteArray("\xEF\xBB\xBF[Preferences]\nshowtime=3000\n") << "showtime"
                             << QByteArray("\xEF\xBB\xBF[Preferences]\nshowtime=1000\n");
    }
    void saveKeepsOtherLines()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, key);
        QFETCH(QByteArray, after);
        writeFile(iniPath(), before);
        SettingsStore(m_folder).write(App, Section, key, "1000");
        QCOMPARE(readFile(iniPath()), after);
    }

    // Shows that a save puts a new file in place of the old one: a handle opened before the save
    // keeps reading the old content, while the path gives the new content, with the permissions
    // carried over and no helper file left beside it.
    void saveReplacesTheFileWhole()
    {
        SettingsStore store(m_folder);
        store.write(App, Section, "showtime", "3000");
        const QByteArray before = readFile(iniPath());
        // Readable by owner and group, mode 0640, which differs from the 0644 and 0600 that the
        // common umasks give. A new file with default permissions would therefore be noticed in
        // the comparison below.
        const auto mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
        QVERIFY(QFile::setPermissions(iniPath(), mode));
        // Opened before the second save and left unread until after it. An open handle stays with
        // the file it was opened on, whatever the path leads to later.
        QFile reader(iniPath());
        QVERIFY(reader.open(QIODevice::ReadOnly));

        store.write(App, Section, "showtime", "1000");

        // A reader that had the file open still sees the old file whole: it was replaced, not rewritten.
        QCOMPARE(reader.readAll(), before);
        QCOMPARE(readFile(iniPath()), QByteArray("[Preferences]\nshowtime=1000\n"));
        // Qt also reports bits for the current user, worked out from the other classes. The mask
        // 0x7077 leaves those out and compares owner, group and others: 0x6040 for the mode set
        // above.
        QCOMPARE(QFile::permissions(iniPath()) & 0x7077, mode & 0x7077);
        QCOMPARE(entriesOf(m_folder + "/Pixolet"), QStringList{"Pixolet.ini"});
    }

    // A save removes what a save killed in an earlier run left, under the store's own hidden names,
    // and nothing a person could have named.
    void saveRemovesOnlyItsOwnLeftovers_data()
    {
        // The rows differ by a dot or a few letters, as the boundary is what matters: a hidden
        // name with "saving-" and exactly six letters goes, and the same name with seven letters
        // stays.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("removed");
        QTest::newRow("a half-written save") << ".Pixolet.ini.saving-qWeRtY" << true;
        QTest::newRow("a killed save's lock") << ".Pixolet.ini.lock" << true;
        QTest::newRow("a backup") << "Pixolet.ini.Backup" << false;
        QTest::newRow("letters of both cases") << "Pixolet.ini.qWeRtY" << false;
        QTest::newRow("a file named like a lock") << "Pixolet.ini.lock" << false;
        QTest::newRow("more than a save's letters") << ".Pixolet.ini.saving-qWeRtYs" << false;
    }
    void saveRemovesOnlyItsOwnLeftovers()
    {
        QFETCH(QString, name);
        QFETCH(bool, removed);
        const QString folder = m_folder + "/Pixolet";
        writeFile(folder + "/Pixolet.ini", "[Preferences]\nshowtime=3000\n");
        // A text cut off in the middle of a key, as an interrupted save might leave it. The check
        // on Pixolet.ini below also shows that nothing of it is taken over.
        writeFile(folder + '/' + name, "[Preferences]\nshow");

        SettingsStore(m_folder).write(App, Section, "showtime", "1000");

        QCOMPARE(readFile(iniPath()), QByteArray("[Preferences]\nshowtime=1000\n"));
        // Pixolet.ini is expected in each row, and the other name just where it isn't the store's
        // own. The list is sorted because the comparison also takes the order into account, and a
        // hidden name comes before Pixolet.ini.
        QStringList left{"Pixolet.ini"};
        if (!removed)
            left << name;
        left.sort();
        QCOMPARE(entriesOf(folder), left);
    }

    // A new file is made under the umask, as any program makes one; a replaced file keeps its mode.
    void saveGivesTheFileItsMode_data()
    {
        QTest::addColumn<int>("umask");
        QTest::addColumn<int>("existing"); // -1: no file yet
        QTest::addColumn<int>("mode");
        // A new file starts from 0666 less the umask: 077 leaves 0600, 022 leaves 0644 and 002
        // leaves 0664.
        QTest::newRow("new, private umask") << 077 << -1 << 0600;
        QTest::newRow("new, usual umask") << 022 << -1 << 0644;
        QTest::newRow("new, group umask") << 002 << -1 << 0664;
        // The two existing files catch a save that applies the umask to a replacement: under 077
        // the 0640 would shrink to 0600, and in the next row an empty umask would widen 0600 to
        // 0666.
        QTest::newRow("existing, wider than the umask") << 077 << 0640 << 0640;
        QTest::newRow("existing, narrower than the umask") << 000 << 0600 << 0600;
    }
    void saveGivesTheFileItsMode()
    {
        QFETCH(int, umask);
        QFETCH(int, existing);
        QFETCH(int, mode);
        // Made before the umask is changed, and given its mode with chmod(), which the umask
        // doesn't affect, so the file has exactly the bits the row names.
        if (existing >= 0) {
            writeFile(iniPath(), "[Preferences]\nshowtime=3000\n");
            QCOMPARE(::chmod(QFile::encodeName(iniPath()).constData(), mode_t(existing)), 0);
        }
        // The local variable hides the system function, hence the leading colons. The umask holds
        // for the whole process, so a guard puts it back even when a comparison fails and returns
        // early.
        const mode_t old = ::umask(mode_t(umask));
        const auto restore = qScopeGuard([old] { ::umask(old); });

        SettingsStore(m_folder).write(App, Section, "showtime", "1000");

        QCOMPARE(modeOf(iniPath()), mode);
        QCOMPARE(readFile(iniPath()), QByteArray("[Preferences]\nshowtime=1000\n"));
    }

    // A Pixolet.ini that is a symbolic link (a dotfile manager's) stays one: the save goes where it
    // leads, whole, and leaves nothing in either folder.
    void saveWritesThroughALink_data()
    {
        QTest::addColumn<QString>("link"); // what Pixolet.ini holds
        QTest::addColumn<QString>("second"); // a further link on the way, if any: dotfiles/<second> -> pixolet.ini
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("absolute") << "<dotfiles>/pixolet.ini"
                                  << "" << true;
        // A relative link counts from the folder it lies in: from config/Pixolet two steps up lead
        // to the temporary folder, then down into dotfiles. Resolving it from the current folder
        // would miss the file.
        QTest::newRow("relative") << "../../dotfiles/pixolet.ini"
                                  << "" << true;
        // Two links in a row: Pixolet.ini leads to current.ini, which leads to pixolet.ini.
        // Following just the first would replace current.ini by a plain file and leave the real
        // one old.
        QTest::newRow("a link to a link") << "<dotfiles>/current.ini"
                                          << "current.ini" << true;
        // The link leads to a file that doesn't exist, which must not count as a failure: the save
        // makes the file there and keeps the link.
        QTest::newRow("to a file not made yet") << "<dotfiles>/pixolet.ini"
                                                << "" << false;
    }
    void saveWritesThroughALink()
    {
        QFETCH(QString, link);
        QFETCH(QString, second);
        QFETCH(bool, targetExists);
        const QString dotfiles = m_dir->path() + "/dotfiles";
        QVERIFY(QDir().mkpath(dotfiles));
        QVERIFY(QDir().mkpath(m_folder + "/Pixolet"));
        const QString target = dotfiles + "/pixolet.ini";
        if (targetExists)
            writeFile(target, "; mine\n[Preferences]\nshowtime=3000\n");
        // Replaced before the link is made, and the same text is compared with the link after the
        // save, so even a link rewritten to an equivalent path would be noticed.
        link.replace("<dotfiles>", dotfiles);
        QVERIFY(QFile::link(link, iniPath()));
        if (!second.isEmpty())
            QVERIFY(QFile::link("pixolet.ini", dotfiles + '/' + second));
        // Taken after the target and the second link are in place, so it lists what a save has to
        // leave in the folder.
        const QStringList dotfilesBefore = entriesOf(dotfiles);

        SettingsStore store(m_folder);
        store.write(App, Section, "showtime", "1000");

        // Reads the link without following it. A save that renamed its new file over Pixolet.ini
        // would leave a plain file here and give "<no link>".
        QCOMPARE(linkText(iniPath()), link);
        QCOMPARE(readFile(target),
                 targetExists ? QByteArray("; mine\n[Preferences]\nshowtime=1000\n")
                              : QByteArray("[Preferences]\nshowtime=1000\n"));
        QCOMPARE(store.read(App, Section, "showtime", "default"), QString("1000"));
        QCOMPARE(entriesOf(m_folder + "/Pixolet"), QStringList{"Pixolet.ini"});
        // With an existing target the folder must hold the same names as before. When the target
        // was missing, the one new name is the file the save made.
        QStringList dotfilesAfter = dotfilesBefore;
        if (!targetExists)
            dotfilesAfter = QStringList{"pixolet.ini"};
        QCOMPARE(entriesOf(dotfiles), dotfilesAfter);
    }

    // A save killed anywhere leaves the file as it was or as the save makes it, whole either way,
    // and no other file behind it but the store's own hidden ones, which the next save takes away.
    void killedSave_data()
    {
        // The size a file may grow to, against the size of the saved file.
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("killed");
        // The saved text has 91 bytes, so the limits are 1091, 91, 90 and 0. The pair 91 and 90
        // puts the kill exactly on the last byte, the point at which an almost complete file could
        // be taken for a whole one.
        const qint64 saved = SavedAfterKill.size();
        QTest::newRow("not killed") << saved + 1000 << false;
        QTest::newRow("room for the saved file only") << saved << false;
        QTest::newRow("killed at its last byte") << saved - 1 << true;
        QTest::newRow("killed at its first byte") << qint64(0) << true;
    }
    void killedSave()
    {
        QFETCH(qint64, limit);
        QFETCH(bool, killed);
        const QByteArray& before = StoredBeforeKill;
        const QByteArray& after = SavedAfterKill;
        writeFile(iniPath(), before);
        SettingsStore store(m_folder);
        state::Preferences preferences;
        // Loaded first, then changed in all three values, so a save that put the keys into the
        // file one at a time could leave a mixture, which matches neither of the two texts
        // compared below.
        prefs::LoadPreferences(preferences, store);
        preferences.StartFolder = "/srv/new";
        preferences.ShowTimeMs = 10000;
        preferences.AutoSizeImages = true;

        // The limit surrounds the save and nothing else. The old file was written before it, and
        // the second save further down has room again.
        const int ended = runKilledBeyond(rlim_t(limit), [&] { return prefs::SavePreferences(preferences, store); });

        // SIGXFSZ is the signal the system sends to a process that writes past its file size
        // limit. Rows with enough room must end with 0.
        QCOMPARE(ended, killed ? SIGXFSZ : 0);
        QCOMPARE(readFile(iniPath()), killed ? before : after);
        const QString folder = m_folder + "/Pixolet";
        QStringList left = entriesOf(folder);
        // The lock and a hidden half-written file may remain after a kill, so both are taken off
        // the list. Anything else beside Pixolet.ini fails the comparison.
        left.removeAll(".Pixolet.ini.lock");
        // Where the file system has no unnamed files, the save was written under a hidden name.
        left.removeIf([](const QString& name) { return name.startsWith(".Pixolet.ini.saving-"); });
        QCOMPARE(left, QStringList{"Pixolet.ini"});
        // The next save is not held up by what the killed one left.
        testing::MessageBoxes answerer;
        // Saves the same values again. After a kill this brings the file to its new state; after a
        // complete save it must leave the same bytes. In both cases the list at the end no longer
        // excuses hidden names, so leftovers have to be gone.
        QVERIFY(prefs::SavePreferences(preferences, store));
        QCOMPARE(answerer.texts, QStringList());
        QCOMPARE(readFile(iniPath()), after);
        QCOMPARE(entriesOf(folder), QStringList{"Pixolet.ini"});
    }

    void writeFailure_data()
    {
        // A full disk isn't among these rows because it needs a limit around the write;
        // failedSaveTellsOnce() covers it.
        QTest::addColumn<Obstacle>("obstacle");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder is a file") << Obstacle::FolderIsFile << "Not a directory";
        QTest::newRow("file is a folder") << Obstacle::IniIsFolder << "Can't read";
        // The first letter is left out so that the text matches whether the message has
        // "Permission" or "permission".
        QTest::newRow("read-only folder") << Obstacle::ReadOnlyFolder << "ermission denied";
        QTest::newRow("read-only file") << Obstacle::ReadOnlyFile << "Pixolet.ini: it is read-only.";
        QTest::newRow("a link to itself") << Obstacle::LinkLoop << "Too many levels of symbolic links";
    }
    void writeFailure()
    {
        QFETCH(Obstacle, obstacle);
        QFETCH(QString, reason);
        if (obstacle == Obstacle::ReadOnlyFolder && !permissionsBind())
            QSKIP("permissions don't bind this user");
        SettingsStore store(placeObstacle(m_dir->path(), obstacle));
        // Whatever this gives for a path that can't be read, it has to be the same after the
        // failed write. For the two readable obstacles it is the full old content.
        const QByteArray before = readFile(iniPath());
        try {
            store.write(App, Section, "showtime", "1000");
            // Reached when write() returns instead of throwing. QFAIL leaves the test function, so
            // the checks below run after a failure that was caught, not after a write that
            // succeeded.
            QFAIL("the write went through");
        } catch (const platform::Failure& failure) {
            QVERIFY2(failure.message().contains(reason), qPrintable(failure.message()));
        }
        QCOMPARE(readFile(iniPath()), before);
        // A store that can't be written still reads what it holds.
        const bool readable = obstacle == Obstacle::ReadOnlyFolder || obstacle == Obstacle::ReadOnlyFile;
        QCOMPARE(store.read(App, Section, "showtime", "default"), readable ? QString("3000") : QString("default"));
        // A store that made the file writable for a moment, or replaced it, could leave another
        // mode behind.
        if (obstacle == Obstacle::ReadOnlyFile)
            QCOMPARE(modeOf(iniPath()), 0444);
        if (obstacle == Obstacle::LinkLoop)
            QCOMPARE(linkText(iniPath()), QString("Pixolet.ini"));
    }

    void namesThatCantBeStored_data()
    {
        QTest::addColumn<QString>("application");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        // Each name would change the meaning of the path or of the line it is put into. This one
        // would lead out of the store folder to a sibling of it.
        QTest::newRow("application with a slash") << "../Pixolet" << Section << "showtime";
        QTest::newRow("empty application") << "" << Section << "showtime";
        // The bracket would end the header early, so the section couldn't be found under its name
        // again.
        QTest::newRow("section with a bracket") << App << "Pre]ferences"
                                                << "showtime";
        // Reading splits the line at the first equals sign, so the key would come back as "show"
        // and the value as "time=1".
        QTest::newRow("key with equals") << App << Section << "show=time";
        QTest::newRow("key like a comment") << App << Section << ";showtime";
        QTest::newRow("key with a line break") << App << Section << "show\ntime";
    }
    void namesThatCantBeStored()
    {
        QFETCH(QString, application);
        QFETCH(QString, section);
        QFETCH(QString, key);
        SettingsStore store(m_folder);
        QVERIFY_THROWS_EXCEPTION(platform::Failure, store.write(application, section, key, "1"));
        // Not even the store folder may appear, so the names have to be checked before anything is
        // created on disk.
        QVERIFY(!QFileInfo::exists(m_folder));
        // Reading such a name is no error: it can't be in the store, so the default comes back.
        QCOMPARE(store.read(application, section, key, "default"), QString("default"));
    }

    // ---- The accessors ----

    void saveSettingValueStoresText()
    {
        SettingsStore store(m_folder);
        // The lowest 16-bit value, whose sign and five digits have to survive the conversion to
        // text.
        prefs::SaveSettingValue(store, App, "Test", "short", std::int16_t(-32768));
        prefs::SaveSettingValue(store, App, "Test", "yes", true);
        prefs::SaveSettingValue(store, App, "Test", "no", false);
        // A string literal converts to bool more readily than to QString in C++, so without care
        // for this case the overload for bool would take it and store "True".
        prefs::SaveSettingValue(store, App, "Test", "literal", "x");
        prefs::SaveSettingValue(store, App, "Test", "text", QStringLiteral("0"));
        QCOMPARE(prefs::GetSettingValue(store, App, "Test", "short"), QString("-32768"));
        QCOMPARE(prefs::GetSettingValue(store, App, "Test", "yes"), QString("True"));
        QCOMPARE(prefs::GetSettingValue(store, App, "Test", "no"), QString("False"));
        QCOMPARE(prefs::GetSettingValue(store, App, "Test", "literal"), QString("x"));
        QCOMPARE(prefs::GetSettingValue(store, App, "Test", "text"), QString("0"));
        // Another application name leads to another file, which doesn't exist here, so the value
        // stored above isn't found.
        QCOMPARE(prefs::GetSettingValue(store, "Other", "Test", "text"), QString());
    }

    // ---- Loading and saving the preferences ----

    void loadPreferences_data()
    {
        // The rows give one key at a time, and the other columns then hold what an absent key
        // loads as: False, an empty folder and 1000.
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<bool>("autosize");
        QTest::addColumn<QString>("startdir");
        QTest::addColumn<int>("showtime");
        const QString programFolder = platform::programFolder();

        QTest::newRow("empty store") << QByteArray() << false << "" << 1000;
        QTest::newRow("all three") << QByteArray("autosize=True\nstartdir=/srv/pictures\nshowtime=3000\n") << true
                                   << "/srv/pictures" << 3000;

        QTest::newRow("autosize True") << QByteArray("autosize=True") << true << "" << 1000;
        QTest::newRow("autosize False") << QByteArray("autosize=False") << false << "" << 1000;
        QTest::newRow("autosize true") << QByteArray("autosize=true") << true << "" << 1000;
        QTest::newRow("autosize TRUE") << QByteArray("autosize=TRUE") << true << "" << 1000;
        // A number counts as true unless it is zero, and it is not rounded first: 0.0 is false,
        // but 0.5 is true. 70000 shows that a value beyond 16 bits is still accepted here.
        QTest::newRow("autosize 0") << QByteArray("autosize=0") << false << "" << 1000;
        QTest::newRow("autosize 1") << QByteArray("autosize=1") << true << "" << 1000;
        QTest::newRow("autosize -1") << QByteArray("autosize=-1") << true << "" << 1000;
        QTest::newRow("autosize 0.0") << QByteArray("autosize=0.0") << false << "" << 1000;
        QTest::newRow("autosize 0.5") << QByteArray("autosize=0.5") << true << "" << 1000;
        QTest::newRow("autosize 70000") << QByteArray("autosize=70000") << true << "" << 1000;
        // The quotes keep the blanks when the store reads the value, so it is the loading that has
        // to ignore them, for numbers as for words.
        QTest::newRow("autosize number in blanks") << QByteArray("autosize=\" 1 \"") << true << "" << 1000;
        QTest::newRow("autosize word in blanks") << QByteArray("autosize=\" True \"") << true << "" << 1000;
        QTest::newRow("autosize empty") << QByteArray("autosize=") << false << "" << 1000;
        // A text that is neither a number nor the word True or False loads as False. "Truely" and
        // "1x" show that a good beginning isn't enough.
        QTest::newRow("autosize yes") << QByteArray("autosize=yes") << false << "" << 1000;
        QTest::newRow("autosize Truely") << QByteArray("autosize=Truely") << false << "" << 1000;
        QTest::newRow("autosize 1x") << QByteArray("autosize=1x") << false << "" << 1000;

        // Exactly this spelling stands for the program's folder. Other letter case or a blank in
        // front makes it an ordinary folder name, which is kept as it is.
        QTest::newRow("startdir none") << QByteArray("startdir=none") << false << programFolder << 1000;
        QTest::newRow("startdir None") << QByteArray("startdir=None") << false << "None" << 1000;
        QTest::newRow("startdir NONE") << QByteArray("startdir=NONE") << false << "NONE" << 1000;
        QTest::newRow("startdir blank none") << QByteArray("startdir=\" none\"") << false << " none" << 1000;
        QTest::newRow("startdir empty") << QByteArray("startdir=") << false << "" << 1000;
        // Loading doesn't look whether the folder exists, so a drive that happens to be absent
        // doesn't cost the user the setting.
        QTest::newRow("startdir missing folder")
            << QByteArray("startdir=/no/such/folder") << false << "/no/such/folder" << 1000;

        QTest::newRow("showtime empty") << QByteArray("showtime=") << false << "" << 1000;
        QTest::newRow("showtime 0") << QByteArray("showtime=0") << false << "" << 0;
        QTest::newRow("showtime 1500") << QByteArray("showtime=1500") << false << "" << 1500;
        QTest::newRow("showtime -5") << QByteArray("showtime=-5") << false << "" << -5;
        QTest::newRow("showtime +7") << QByteArray("showtime=+7") << false << "" << 7;
        QTest::newRow("showtime 007") << QByteArray("showtime=007") << false << "" << 7;
        // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2 and 0.5 gives
        // 0. Just above a half, 2.50001 goes up to 3 as usual.
        QTest::newRow("showtime 2.5") << QByteArray("showtime=2.5") << false << "" << 2;
        QTest::newRow("showtime 3.5") << QByteArray("showtime=3.5") << false << "" << 4;
        QTest::newRow("showtime -2.5") << QByteArray("showtime=-2.5") << false << "" << -2;
        QTest::newRow("showtime 0.5") << QByteArray("showtime=0.5") << false << "" << 0;
        QTest::newRow("showtime 2.50001") << QByteArray("showtime=2.50001") << false << "" << 3;
        QTest::newRow("showtime 2.4999") << QByteArray("showtime=2.4999") << false << "" << 2;
        QTest::newRow("showtime .5") << QByteArray("showtime=.5") << false << "" << 0;
        QTest::newRow("showtime 5.") << QByteArray("showtime=5.") << false << "" << 5;
        QTest::newRow("showtime 32767") << QByteArray("showtime=32767") << false << "" << 32767;
        QTest::newRow("showtime -32768") << QByteArray("showtime=-32768") << false << "" << -32768;
        // The range is checked after rounding: -32768.5 rounds to the even -32768, which still
        // fits in 16 bits, while 32767.5 in the next row rounds to 32768, which doesn't, and so
        // gives the default 1000.
        QTest::newRow("showtime -32768.5") << QByteArray("showtime=-32768.5") << false << "" << -32768;
        QTest::newRow("showtime 32767.5") << QByteArray("showtime=32767.5") << false << "" << 1000;
        QTest::newRow("showtime 32768") << QByteArray("showtime=32768") << false << "" << 1000;
        QTest::newRow("showtime -32769") << QByteArray("showtime=-32769") << false << "" << 1000;
        QTest::newRow("showtime huge") << QByteArray("showtime=99999999999999999999999") << false << "" << 1000;
        QTest::newRow("showtime word") << QByteArray("showtime=abc") << false << "" << 1000;
        // Plain decimal digits with a sign and one point are accepted. Exponents, hexadecimal,
        // group separators and digits of other scripts give the default and not a part of the
        // number: 1,000 must not load as 1.
        QTest::newRow("showtime exponent") << QByteArray("showtime=1e3") << false << "" << 1000;
        QTest::newRow("showtime hex") << QByteArray("showtime=0x10") << false << "" << 1000;
        QTest::newRow("showtime grouped") << QByteArray("showtime=1,000") << false << "" << 1000;
        QTest::newRow("showtime point") << QByteArray("showtime=.") << false << "" << 1000;
        QTest::newRow("showtime minus") << QByteArray("showtime=-") << false << "" << 1000;
        QTest::newRow("showtime two points") << QByteArray("showtime=1.2.3") << false << "" << 1000;
        QTest::newRow("showtime other digits") << QString::fromUtf8("showtime=١٢").toUtf8() << false << "" << 1000;
    }
    void loadPreferences()
    {
        QFETCH(QByteArray, lines);
        QFETCH(bool, autosize);
        QFETCH(QString, startdir);
        QFETCH(int, showtime);
        // The [Other] section in front holds values that differ from the defaults. A load that
        // ignored sections would take showtime=1 from there, and even the rows with absent keys
        // would show it.
        if (!lines.isNull())
            writeFile(iniPath(), "[Other]\nautosize=True\nshowtime=1\n[Preferences]\n" + lines + "\n");
        state::Preferences preferences;
        prefs::LoadPreferences(preferences, SettingsStore(m_folder));
        QCOMPARE(preferences.SettingsAppName, QString("Pixolet"));
        QCOMPARE(preferences.AutoSizeImages, autosize);
        QCOMPARE(preferences.StartFolder, startdir);
        QCOMPARE(int(preferences.ShowTimeMs), showtime);
    }

    void unreadableStoreGivesDefaults()
    {
        QVERIFY(QDir().mkpath(iniPath())); // the file can't be read when it is a folder
        state::Preferences preferences;
        // Set to something other than the defaults, so the checks show that loading overwrites the
        // fields when the store can't be read and doesn't just leave them alone.
        preferences.AutoSizeImages = true;
        preferences.StartFolder = "/before";
        prefs::LoadPreferences(preferences, SettingsStore(m_folder));
        QCOMPARE(preferences.AutoSizeImages, false);
        QCOMPARE(preferences.StartFolder, QString());
        QCOMPARE(int(preferences.ShowTimeMs), 1000);
    }

    // Load followed by save writes back what it read, in the form the program writes.
    void loadThenSave_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        const QByteArray programFolder = platform::programFolder().toUtf8();

        // With no file the keys are written in the order the save uses: folder, time, size. Where
        // lines exist already they keep their own order instead.
        QTest::newRow("first run") << QByteArray()
                                   << QByteArray("[Preferences]\nstartdir=\nshowtime=1000\nautosize=False\n");
        QTest::newRow("as the program writes")
            << QByteArray("[Preferences]\nstartdir=/srv/pictures\nshowtime=3000\nautosize=True\n")
            << QByteArray("[Preferences]\nstartdir=/srv/pictures\nshowtime=3000\nautosize=True\n");
        QTest::newRow("keys absent") << QByteArray("[Preferences]\n")
                                     << QByteArray("[Preferences]\nstartdir=\nshowtime=1000\nautosize=False\n");
        // The word is replaced on loading, so the save writes the folder it stood for, and from
        // then on the setting is a fixed path.
        QTest::newRow("none becomes the program's folder")
            << QByteArray("[Preferences]\nstartdir=none\nshowtime=0\nautosize=False\n")
            << "[Preferences]\nstartdir=" + programFolder + "\nshowtime=0\nautosize=False\n";
        // The values take the program's own forms, -1 as True and 2.5 as 2, but the lines stay in
        // the order the other writer chose.
        QTest::newRow("other writer's forms")
            << QByteArray("[Preferences]\nautosize=-1\nshowtime=2.5\nstartdir=None\n")
            << QByteArray("[Preferences]\nautosize=True\nshowtime=2\nstartdir=None\n");
        // In the file the backslash is doubled because the value is quoted, so the folder's name
        // has one. Loading and saving must neither double it again nor drop one.
        QTest::newRow("awkward folder")
            << QByteArray("[Preferences]\nstartdir=\" /a, b;c\\\\d \"\n")
            << QByteArray("[Preferences]\nstartdir=\" /a, b;c\\\\d \"\nshowtime=1000\nautosize=False\n");
        // The two texts that can't be converted are overwritten in place with the defaults, and
        // the absent startdir goes after them, which gives an order unlike that of a first run.
        QTest::newRow("unconvertible texts") << QByteArray("[Preferences]\nshowtime=soon\nautosize=maybe\n")
                                             << QByteArray("[Preferences]\nshowtime=1000\nautosize=False\nstartdir=\n");
    }
    void loadThenSave()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        if (!before.isNull())
            writeFile(iniPath(), before);
        SettingsStore store(m_folder);
        state::Preferences preferences;
        prefs::LoadPreferences(preferences, store);

        // Collects the texts of message boxes. An empty list shows that the save reported no
        // failure to the user.
        testing::MessageBoxes answerer;
        QVERIFY(prefs::SavePreferences(preferences, store));
        QCOMPARE(answerer.texts, QStringList());
        QCOMPARE(readFile(iniPath()), after);

        // What was saved loads as what was held.
        state::Preferences again;
        // Compared with the first load and not with the file, because rounding and the replaced
        // folder have already happened: a second round must change nothing more.
        prefs::LoadPreferences(again, store);
        QCOMPARE(again.StartFolder, preferences.StartFolder);
        QCOMPARE(again.ShowTimeMs, preferences.ShowTimeMs);
        QCOMPARE(again.AutoSizeImages, preferences.AutoSizeImages);
    }

    void failedSaveTellsOnce_data()
    {
        QTest::addColumn<Obstacle>("obstacle");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder is a file") << Obstacle::FolderIsFile << "Not a directory";
        QTest::newRow("read-only folder") << Obstacle::ReadOnlyFolder << "ermission denied";
        QTest::newRow("read-only file") << Obstacle::ReadOnlyFile << "Pixolet.ini: it is read-only.";
        // The system reports a write beyond the size limit as "File too large", which stands in
        // for a disk without room.
        QTest::newRow("disk full") << Obstacle::DiskFull << "Pixolet.ini: File too large.";
    }
    void failedSaveTellsOnce()
    {
        QFETCH(Obstacle, obstacle);
        QFETCH(QString, reason);
        if (obstacle == Obstacle::ReadOnlyFolder && !permissionsBind())
            QSKIP("permissions don't bind this user");
        SettingsStore store(placeObstacle(m_dir->path(), obstacle));
        state::Preferences preferences;
        prefs::LoadPreferences(preferences, store);
        // Changed after loading, so the save has a new value to write, and the file comparison at
        // the end would show it if it got through.
        preferences.StartFolder = "/srv/pictures";
        const QByteArray before = readFile(iniPath());

        testing::MessageBoxes answerer;
        {
            // The optional keeps the limit for the inner block alone, and just in the row that
            // needs it. decltype names the type without calling the function. The limit is gone
            // before the checks below, also when QVERIFY leaves the block early.
            std::optional<decltype(limitFileSize(0))> full;
            if (obstacle == Obstacle::DiskFull)
                full.emplace(limitFileSize(0));
            QVERIFY(!prefs::SavePreferences(preferences, store));
        }
        // Three values are saved but one box is expected: the user is told of the failure once and
        // not for each key.
        QCOMPARE(answerer.texts.size(), 1);
        QCOMPARE(answerer.captions, QStringList{"Pixolet"});
        QVERIFY2(answerer.texts[0].startsWith("The preferences could not be saved."), qPrintable(answerer.texts[0]));
        QVERIFY2(answerer.texts[0].contains(reason), qPrintable(answerer.texts[0]));
        QCOMPARE(readFile(iniPath()), before);
    }

    // ---- The preferences dialog ----

    // Opened and left with Ok at once: the interval becomes whole seconds, the rest is kept, and
    // nothing is written before shutdown.
    void dialogOkAtOnce_data()
    {
        // `position` and `label` are what the dialog shows on opening, and `stored` is what Ok
        // puts into the shared value.
        QTest::addColumn<int>("showTimeMs");
        QTest::addColumn<bool>("autoSize");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("stored");
        QTest::newRow("1000 stays") << 1000 << false << 1 << "Show Each Image For 1 Seconds" << 1000;
        QTest::newRow("1499 down") << 1499 << true << 1 << "Show Each Image For 1 Seconds" << 1000;
        // Milliseconds become seconds with halves going to the even number: 1.5 gives 2, 2.5 also
        // gives 2 and 3.5 gives 4.
        QTest::newRow("1500 up") << 1500 << false << 2 << "Show Each Image For 2 Seconds" << 2000;
        QTest::newRow("2500 to the even 2") << 2500 << true << 2 << "Show Each Image For 2 Seconds" << 2000;
        QTest::newRow("3500 to the even 4") << 3500 << false << 4 << "Show Each Image For 4 Seconds" << 4000;
        QTest::newRow("0 accepted") << 0 << true << 0 << "Show Each Image For 0 Seconds" << 0;
        QTest::newRow("10000 the top") << 10000 << false << 10 << "Show Each Image For 10 Seconds" << 10000;
        // The slider ends at 10, so larger values are brought down to it, and Ok then stores 10000
        // although the user moved nothing. Values below zero become 0 in the same way.
        QTest::newRow("beyond the top") << 20000 << true << 10 << "Show Each Image For 10 Seconds" << 10000;
        QTest::newRow("16-bit top") << 32767 << false << 10 << "Show Each Image For 10 Seconds" << 10000;
        QTest::newRow("below zero") << -3000 << false << 0 << "Show Each Image For 0 Seconds" << 0;
    }
    void dialogOkAtOnce()
    {
        QFETCH(int, showTimeMs);
        QFETCH(bool, autoSize);
        QFETCH(int, position);
        QFETCH(QString, label);
        QFETCH(int, stored);
        testing::AppFixture fixture;
        QTemporaryDir pictures;
        // Brought into Qt's normal form, so that it can be compared as text with the path the
        // folder list reports.
        const QString folder = QDir::cleanPath(pictures.path());
        auto& main = fixture.start();
        auto& shared = fixture.application().preferences;
        // Set after the start and before the dialog opens, as the dialog takes its first state
        // from these shared values.
        shared.ShowTimeMs = static_cast<std::int16_t>(showTimeMs);
        shared.AutoSizeImages = autoSize;
        shared.StartFolder = folder;

        // The start values are ones the dialog can't show, so a handler that never ran can't pass.
        // The comparisons come after the dialog is closed, because a failing QCOMPARE inside the
        // lambda would leave the lambda and not the test.
        int seenPosition = -1, seenCheck = -1, seenPending = -1;
        QString seenLabel, seenFolder, seenPendingFolder;
        QVERIFY(withPreferences(main, [&](prefs::frmpreferences& dialog) {
            seenPosition = dialog.Slider1.value();
            seenLabel = dialog.Label1.caption();
            seenCheck = dialog.Check1.value();
            // The pending value is already rounded on opening, before any control is touched, so
            // it has to equal what Ok stores.
            seenPending = dialog.PendingShowTimeMs;
            seenFolder = dialog.Dir1.path();
            seenPendingFolder = dialog.PendingStartFolder;
            QTest::mouseClick(dialog.cmdok.widget(), Qt::LeftButton);
        }));

        QCOMPARE(seenPosition, position);
        QCOMPARE(seenLabel, label);
        QCOMPARE(seenCheck, autoSize ? 1 : 0);
        QCOMPARE(seenPending, stored);
        QCOMPARE(seenFolder, folder);
        QCOMPARE(seenPendingFolder, folder);
        QCOMPARE(int(shared.ShowTimeMs), stored);
        QCOMPARE(shared.AutoSizeImages, autoSize);
        QCOMPARE(shared.StartFolder, folder);
        // The fixture was started without settings, so any file here would have been written by
        // opening the dialog or by Ok.
        QVERIFY(!QFile::exists(fixture.settingsFile()));
    }

    void dialogIsModalAndCentred()
    {
        testing::AppFixture fixture;
        auto& main = fixture.start();
        QString caption;
        bool modal = false, fixedSize = false, icon = false;
        // The huge offsets make the test fail should the handler not get as far as measuring them.
        double width = 0, height = 0, offsetX = 1e9, offsetY = 1e9;
        QVERIFY(withPreferences(main, [&](prefs::frmpreferences& dialog) {
            caption = dialog.caption();
            modal = QApplication::activeModalWidget() == dialog.widget();
            // A window whose smallest and largest size are equal can't be resized by the user.
            fixedSize = dialog.widget()->minimumSize() == dialog.widget()->maximumSize();
            icon = !dialog.widget()->windowIcon().isNull();
            width = dialog.scaleWidth();
            height = dialog.scaleHeight();
            // Compares centre with centre, so the result doesn't depend on the sizes of the two
            // windows. The tolerance below sets 30 of these units equal to two pixels, so one
            // pixel is 15 of them.
            offsetX = (dialog.left() + dialog.width() / 2) - (main.left() + main.width() / 2);
            offsetY = (dialog.top() + dialog.height() / 2) - (main.top() + main.height() / 2);
            QTest::mouseClick(dialog.cmdcancel.widget(), Qt::LeftButton);
        }));
        QCOMPARE(caption, QStringLiteral("Preferences"));
        QVERIFY(modal);
        QVERIFY(fixedSize);
        QVERIFY(icon);
        // At 15 units to the pixel the inner area is 312 by 309 pixels.
        QCOMPARE(width, 4680);
        QCOMPARE(height, 4635);
        // Within two pixels of the main window's centre.
        QVERIFY2(qAbs(offsetX) <= 30 && qAbs(offsetY) <= 30, qPrintable(QString("%1, %2").arg(offsetX).arg(offsetY)));
        // Cancel closes the dialog alone; the main window behind it has to stay open.
        QVERIFY(main.loaded());
    }

    // The slider moved with the mouse or the keyboard: the label and what Ok stores follow it.
    void dialogSlider_data()
    {
        // Each row starts from 3000 ms, so from position 3: Right gives 4, two times Left gives 1.
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("position");
        QTest::newRow("Right") << "Right" << 4;
        QTest::newRow("Left twice") << "Left Left" << 1;
        QTest::newRow("End") << "End" << 10;
        QTest::newRow("Home") << "Home" << 0;
        // The page step is one second like the single step, so PageUp and a click on the groove go
        // from 3 to 4 and not to the end.
        QTest::newRow("PageUp: one second") << "PageUp" << 4;
        QTest::newRow("a click on the groove: one second") << "click" << 4;
        QTest::newRow("the handle dragged to the left end") << "drag" << 0;
    }
    void dialogSlider()
    {
        QFETCH(QString, action);
        QFETCH(int, position);
        // Looked up with at(), which throws for a name that isn't listed, so a misspelled row
        // can't pass as a key that does nothing.
        const std::map<QString, Qt::Key> keys = {{"Right", Qt::Key_Right},
                                                 {"Left", Qt::Key_Left},
                                                 {"End", Qt::Key_End},
                                                 {"Home", Qt::Key_Home},
                                                 {"PageUp", Qt::Key_PageUp}};
        testing::AppFixture fixture;
        auto& main = fixture.start();
        auto& shared = fixture.application().preferences;
        shared.ShowTimeMs = 3000;

        int seenPending = -1;
        QVERIFY(withPreferences(main, [&](prefs::frmpreferences& dialog) {
            QSlider* slider = sliderOf(dialog);
            if (action == QLatin1String("click")) {
                const QRect groove = sliderPart(slider, QStyle::SC_SliderGroove);
                // Two pixels inside the right end of the groove, which lies to the right of the
                // handle while the slider stands at 3. The style decides where the groove is, so
                // the point is computed and not fixed.
                QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(groove.right() - 2, groove.center().y()));
            } else if (action == QLatin1String("drag")) {
                const QPoint from = sliderPart(slider, QStyle::SC_SliderHandle).center();
                QTest::mousePress(slider, Qt::LeftButton, {}, from);
                // The left edge of the widget is at or beyond the lowest position, and the slider
                // stops at its minimum, so the exact width of the handle doesn't matter.
                QTest::mouseMove(slider, QPoint(0, from.y()));
                QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(0, from.y()));
            } else {
                for (const QString& key : action.split(' '))
                    QTest::keyClick(slider, keys.at(key));
            }
            // Waits for the label while events are processed, since it needn't follow within the
            // same call. If it never does, the macro leaves the lambda with the dialog open, and
            // withPreferences() closes it and returns false.
            QTRY_COMPARE(dialog.Label1.caption(), intervalText(position));
            seenPending = dialog.PendingShowTimeMs;
            QTest::mouseClick(dialog.cmdok.widget(), Qt::LeftButton);
        }));
        QCOMPARE(seenPending, position * 1000);
        QCOMPARE(int(shared.ShowTimeMs), position * 1000);
    }

    // Whatever was changed, Cancel and the close box leave the shared values alone; Enter and
    // Escape press no button.
    void dialogDropsChanges_data()
    {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("Cancel") << false;
        QTest::newRow("close box") << true;
    }
    void dialogDropsChanges()
    {
        QFETCH(bool, closeBox);
        testing::AppFixture fixture;
        QTemporaryDir pictures;
        // A folder to move into, so that the folder list has a change for Cancel to drop.
        QVERIFY(QDir(pictures.path()).mkdir("sub"));
        const QString folder = QDir::cleanPath(pictures.path());
        auto& main = fixture.start();
        auto& shared = fixture.application().preferences;
        shared.ShowTimeMs = 3000;
        shared.AutoSizeImages = false;
        shared.StartFolder = folder;

        bool openAfterKeys = false;
        QString pendingFolder;
        QVERIFY(withPreferences(main, [&](prefs::frmpreferences& dialog) {
            // All three settings are changed: the slider goes to 10, the check box is switched,
            // and the list moves down to "sub" and opens it.
            QTest::keyClick(sliderOf(dialog), Qt::Key_End);
            QTest::mouseClick(dialog.Check1.widget(), Qt::LeftButton);
            QTest::keyClick(dialog.Dir1.widget(), Qt::Key_Down);
            QTest::keyClick(dialog.Dir1.widget(), Qt::Key_Return);
            // Waits until the dialog has taken up the change. The constant is given as a 16-bit
            // number because QCOMPARE wants both sides to be of one type.
            QTRY_COMPARE(dialog.PendingShowTimeMs, std::int16_t(10000));
            pendingFolder = dialog.PendingStartFolder;
            // Return, Enter and Escape are sent to both buttons and Escape once more to the dialog
            // itself, as a dialog might handle a key at either place.
            for (platform::WidgetControl* button : {&dialog.cmdok, &dialog.cmdcancel})
                for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
                    QTest::keyClick(button->widget(), key);
            QTest::keyClick(dialog.widget(), Qt::Key_Escape);
            // Noted before the dialog is closed on purpose, since afterwards it would be unloaded
            // in any case.
            openAfterKeys = dialog.loaded();
            if (closeBox)
                dialog.widget()->close();
            else
                QTest::mouseClick(dialog.cmdcancel.widget(), Qt::LeftButton);
        }));
        QVERIFY(openAfterKeys);
        // Shows that the change really reached the dialog's pending value. Without it the
        // unchanged shared values below would prove nothing.
        QCOMPARE(pendingFolder, folder + "/sub");
        QCOMPARE(int(shared.ShowTimeMs), 3000);
        QCOMPARE(shared.AutoSizeImages, false);
        QCOMPARE(shared.StartFolder, folder);
    }

    // Where the folder list opens, which drive it shows, and what Ok keeps. <home> is a drive of
    // its own; <current> is the folder the list shows before the dialog moves it.
    void dialogStartFolder_data()
    {
        // `shown` and `drive` are read when the dialog opens, before the action; `stored` is what
        // Ok leaves after it. An empty drive means that the row doesn't name one.
        QTest::addColumn<QString>("startFolder");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("drive");
        QTest::addColumn<QString>("stored");
        QTest::newRow("a folder") << "<pictures>"
                                  << ""
                                  << "<pictures>"
                                  << ""
                                  << "<pictures>";
        QTest::newRow("the folder the list shows at first") << "<current>"
                                                            << ""
                                                            << "<current>"
                                                            << ""
                                                            << "<current>";
        // The list has to show some folder, so it stays on the current one, but that is no choice
        // of the user's: the empty setting is kept.
        QTest::newRow("empty: kept") << ""
                                     << ""
                                     << "<current>"
                                     << ""
                                     << "";
        QTest::newRow("gone: kept") << "<pictures>/gone"
                                    << ""
                                    << "<current>"
                                    << ""
                                    << "<pictures>/gone";
        // Opening a folder in the list is a choice, so from then on the list's folder replaces the
        // pending one.
        QTest::newRow("empty, then a folder opened in the list") << ""
                                                                 << "open"
                                                                 << "<current>"
                                                                 << ""
                                                                 << "<current>/sub";
        // From the first drive, the root, one step down reaches the home folder. The choice
        // replaces the missing folder even though the user opened nothing in the list.
        QTest::newRow("gone, then another drive chosen") << "<pictures>/gone"
                                                         << "next drive"
                                                         << "<current>"
                                                         << ""
                                                         << "<home>";
        QTest::newRow("on another drive") << "<home>/sub"
                                          << ""
                                          << "<home>/sub"
                                          << "<home>"
                                          << "<home>/sub";
        // The Home key goes to the first drive, the root. Its folder becomes the pending one at
        // once, without a further click in the list.
        QTest::newRow("another drive chosen: its folder at once") << "<home>/sub"
                                                                  << "first drive"
                                                                  << "<home>/sub"
                                                                  << "<home>"
                                                                  << "/";
        QTest::newRow("a folder opened in the list") << "<pictures>"
                                                     << "open"
                                                     << "<pictures>"
                                                     << ""
                                                     << "<pictures>/sub";
    }
    void dialogStartFolder()
    {
        QFETCH(QString, startFolder);
        QFETCH(QString, action);
        QFETCH(QString, shown);
        QFETCH(QString, drive);
        QFETCH(QString, stored);
        // The current values are captured when the guard is made, before either is changed. The
        // environment and the current folder belong to the process, so they are put back on each
        // way out of the test.
        const auto restore = qScopeGuard([home = qgetenv("HOME"), folder = QDir::currentPath()] {
            qputenv("HOME", home);
            QDir::setCurrent(folder);
        });
        QTemporaryDir home, pictures, current;
        // Each of the three folders gets a "sub", so the "open" action finds a folder to go into
        // wherever the list starts.
        QVERIFY(QDir(home.path()).mkdir("sub"));
        QVERIFY(QDir(pictures.path()).mkdir("sub"));
        QVERIFY(QDir(current.path()).mkdir("sub"));
        // Changed before the application starts, so that the temporary home is the one offered as
        // a drive and the list begins in the temporary current folder.
        qputenv("HOME", home.path().toLocal8Bit());
        QVERIFY(QDir::setCurrent(current.path()));
        // The dialog reports paths in their normal form, so the placeholders are replaced by
        // cleaned paths, in all four columns alike.
        for (QString* text : {&startFolder, &shown, &drive, &stored}) {
            text->replace("<home>", QDir::cleanPath(home.path()));
            text->replace("<pictures>", QDir::cleanPath(pictures.path()));
            text->replace("<current>", QDir::cleanPath(current.path()));
        }
        testing::AppFixture fixture;
        auto& main = fixture.start();
        auto& shared = fixture.application().preferences;
        shared.StartFolder = startFolder;

        QString seenShown, seenPending, seenDrive, pendingAfter;
        QVERIFY(withPreferences(main, [&](prefs::frmpreferences& dialog) {
            seenShown = dialog.Dir1.path();
            seenPending = dialog.PendingStartFolder;
            seenDrive = dialog.Drive1.drive();
            if (action == QLatin1String("first drive")) {
                QTest::keyClick(dialog.Drive1.widget(), Qt::Key_Home);
            } else if (action == QLatin1String("next drive")) {
                QTest::keyClick(dialog.Drive1.widget(), Qt::Key_Down);
            } else if (action == QLatin1String("open")) {
                QTest::keyClick(dialog.Dir1.widget(), Qt::Key_Down);
                QTest::keyClick(dialog.Dir1.widget(), Qt::Key_Return);
            }
            // Read before Ok, to show that the action itself changed the pending folder and that
            // Ok just takes it over.
            pendingAfter = dialog.PendingStartFolder;
            QTest::mouseClick(dialog.cmdok.widget(), Qt::LeftButton);
        }));
        QCOMPARE(seenShown, shown);
        // What the list shows, unless it can't show the stored folder: that one stays pending.
        QCOMPARE(seenPending, seenShown == startFolder ? shown : startFolder);
        if (!drive.isEmpty())
            QCOMPARE(seenDrive, drive);
        // The drive shown has to contain the folder shown. The slash is added before the
        // comparison so that /tmp/ab doesn't count as lying inside /tmp/a; the root contains each
        // path and is let through first.
        QVERIFY2(seenDrive == "/" || seenShown == seenDrive || seenShown.startsWith(seenDrive + "/"),
                 qPrintable(seenDrive));
        QCOMPARE(pendingAfter, stored);
        QCOMPARE(shared.StartFolder, stored);
    }

    // Ok changes the values in memory; the store gets them when the program shuts down.
    void dialogOkReachesTheStoreAtShutdown()
    {
        testing::AppFixture fixture;
        QTemporaryDir pictures;
        const QString folder = QDir::cleanPath(pictures.path());
        // Written in the key order of the program and with values other than the ones set below,
        // so each of the changed lines can be told from its old state.
        const QString before = "[Preferences]\nstartdir=" + folder + "\nshowtime=2000\nautosize=False\n";
        fixture.writeSettings(before);
        auto& main = fixture.start();

        QVERIFY(withPreferences(main, [&](prefs::frmpreferences& dialog) {
            QTest::keyClick(sliderOf(dialog), Qt::Key_End);
            QTest::mouseClick(dialog.Check1.widget(), Qt::LeftButton);
            QTRY_COMPARE(dialog.PendingShowTimeMs, std::int16_t(10000));
            QTest::mouseClick(dialog.cmdok.widget(), Qt::LeftButton);
        }));
        QCOMPARE(int(fixture.application().preferences.ShowTimeMs), 10000);
        QCOMPARE(fixture.application().preferences.AutoSizeImages, true);
        // The file must still be byte for byte the old one after Ok, while the shared values above
        // have already changed.
        QCOMPARE(fixture.readSettings(), before);

        // Closing the main window shuts the program down, which is when the preferences are saved.
        main.widget()->close();
        // Read through the application's own store. The default "?" is no value the program writes
        // here, so a missing key can't be taken for a saved one.
        const auto& store = fixture.application().settings;
        QCOMPARE(store.read(App, Section, "showtime", "?"), QStringLiteral("10000"));
        QCOMPARE(store.read(App, Section, "autosize", "?"), QStringLiteral("True"));
        QCOMPARE(store.read(App, Section, "startdir", "?"), folder);
    }
};

// The class with Q_OBJECT is declared in a source file and not in a header, so the meta-object
// code for it is included at the end, after the class is complete.
PIXOLET_TEST_MAIN(PrefsTest)
#include "tst_prefs.moc"
