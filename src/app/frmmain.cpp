/*
 * Lays out the main window and ties its controls to the code that serves them. The constructor
 * places the designed controls, and Form_Load completes the thumbnail array, reads the preferences
 * and opens the start folder. Folder, thumbnail and toolbar events go on to m_browser, which works
 * with this window's controls; the menus and the drive list are handled here.
 */
#include "app/frmmain.h"

#include "platform/failure.h"
#include "platform/system/programinfo.h"
#include "platform/ui/eventloop.h"
#include "prefs/frmpreferences.h"
#include "prefs/settings.h"

#include <QApplication>
#include <QPalette>

namespace app {

using platform::skipOnFailure;

namespace {

// The key names both the icon in ImageList1 and the button, and Browser::Toolbar1_ButtonClick
// compares against it, so a renamed key must change there too.
struct ToolbarCommand {
    const char* key;
    const char* toolTip;
    const char* icon;
};

const ToolbarCommand ToolbarCommands[] = {
    {"PREV", "Previous Page", ":/pixolet/icons/prev.svg"},
    {"NEXT", "Next Page", ":/pixolet/icons/next.svg"},
    {"COPY", "Copy File", ":/pixolet/icons/copy.svg"},
    {"SEARCH", "Search for files...", ":/pixolet/icons/search.svg"},
    {"SLIDE", "Slide Show", ":/pixolet/icons/slide.svg"},
    {"EXIT", "Exit Pixolet", ":/pixolet/icons/exit.svg"},
};

} // namespace

// Members are built in declaration order, so the controls exist before m_browser receives them.
// The application is held by reference and must outlive the window.
frmmain::frmmain(Application& application)
    : platform::Window(QStringLiteral("frmmain")), m_app(application),
      m_browser({*this, Image1, Text1, Text2, Dir1, ProgressBar1, Toolbar1, CommonDialog1}, application.browser,
                application.preferences)
{
    setCaption(QStringLiteral("Pixolet"));
    setIcon(QIcon(QStringLiteral(":/pixolet/icons/pixolet.svg")));
    setInnerSize(6975, 6435);

    const QPalette palette = QApplication::palette();
    Toolbar1.move(0, 0, 6975, 435);
    for (const ToolbarCommand& command : ToolbarCommands) {
        const QString key = QString::fromLatin1(command.key);
        ImageList1.add(key, QIcon(QString::fromLatin1(command.icon)));
        Toolbar1.addButton(key, QString::fromLatin1(command.toolTip), ImageList1.icon(key));
    }
    Text1.move(2850, 30, 630, 330);
    Text1.setEnabled(false);
    Text1.setAlignment(Qt::AlignCenter);
    // "999 of 999" doesn't fit the designed box in the desktop's font.
    Text1.setShrinkToFit(true);
    Text1.setAccessibleName(QStringLiteral("Page"));
    Text2.move(3510, 30, 3450, 330);
    Text2.setAccessibleName(QStringLiteral("Selected picture"));
    Drive1.move(60, 450, 2745, 315);
    Drive1.setBackColor(palette.color(QPalette::Light));
    Drive1.setAccessibleName(QStringLiteral("Drive"));
    Dir1.move(60, 780, 2745, 5490);
    Dir1.setBackColor(palette.color(QPalette::Light));
    Dir1.setAccessibleName(QStringLiteral("Folder"));
    Frame1.move(2850, 345, 4125, 5835);
    Frame1.setBackColor(palette.color(QPalette::HighlightedText));
    ProgressBar1.move(60, 6225, 6900, 195);

    // Only Image1(0) is designed; start-up makes the other 41.
    Image1.add(std::make_unique<platform::Image>(Frame1, QStringLiteral("Image1"), 0));
    // The size 675 by 810 matches the steps in layOutThumbnails, so neighbouring cells touch
    // without overlapping; change them together.
    Image1[0].move(30, 120, 675, 810);
    Image1[0].setStretch(true);
    Image1[0].setFocusable(true);
    Image1[0].onClick = [this](int k) { m_browser.Image1_Click(k); };
    Image1[0].onMouseDown = [this](int k, int button, int shift, double x, double y) {
        m_browser.Image1_MouseDown(k, button, shift, x, y);
    };

    Toolbar1.onButtonClick
        = [this](const platform::Toolbar::Button& button) { m_browser.Toolbar1_ButtonClick(button); };
    Drive1.onChange = [this] { Drive1_Change(); };
    Dir1.onChange = [this] { m_browser.Dir1_Change(); };
    mnuexit.onClick = [this] { mnuexit_Click(); };
    mnupref.onClick = [this] { mnupref_Click(); };
    mnuabout.onClick = [this] { mnuabout_Click(); };
}

frmmain::~frmmain() = default;

void frmmain::Form_Load()
{
    SetFlatToolbar();
    Text1.setText(QStringLiteral("1 of 1"));
    // All 42 elements must exist before the layout, which goes by count(), and before a folder
    // scan, which clears thumbnails by index.
    for (int k = 1; k <= 41; ++k)
        Image1.load(k);
    layOutThumbnails();
    prefs::LoadPreferences(m_app.preferences, m_app.settings);
    // From here on a failing step is skipped.
    skipOnFailure([&] { Dir1.setPath(m_app.preferences.StartFolder); });
}

// Fills rows from left to right, testing after each step whether the next cell still fits. With
// the designed frame width of 4125 the limit is 3445: cells start at 30, 705 and so on up to 3405,
// and 4080 wraps. That gives six columns and seven rows.
void frmmain::layOutThumbnails()
{
    std::int16_t x = 30;
    std::int16_t y = 120;
    for (int k = 0; k < Image1.count(); ++k) {
        Image1[k].move(x, y);
        x += 675;
        if (static_cast<float>(Frame1.width() - 680) <= x) {
            x = 30;
            y += 810;
        }
    }
}

void frmmain::SetFlatToolbar()
{
    Toolbar1.toggleFlat();
}

// Hides the thumbnails while ResizeForm works on the window, then shows every loaded one, whether
// or not it holds a picture.
void frmmain::Form_Resize()
{
    for (int k = 0; k < Image1.count(); ++k)
        Image1[k].setVisible(false);
    m_app.layout.ResizeForm(*this);
    for (int k = 0; k < Image1.count(); ++k)
        Image1[k].setVisible(true);
}

void frmmain::Form_Unload()
{
    prefs::SavePreferences(m_app.preferences, m_app.settings);
    browser::unloadOtherWindows();
}

// Repeats the steps of Form_Unload because this way out goes through endProgram() and does not
// unload this window itself first.
void frmmain::mnuexit_Click()
{
    prefs::SavePreferences(m_app.preferences, m_app.settings);
    browser::unloadOtherWindows();
    platform::endProgram();
}

void frmmain::Drive1_Change()
{
    platform::followDrive(Dir1, Drive1);
}

// The dialog works on the shared preferences; this handler stores nothing, which is left to
// Form_Unload and mnuexit_Click.
void frmmain::mnupref_Click()
{
    prefs::frmpreferences dialog(m_app.preferences, *this);
    dialog.showModal();
}

void frmmain::mnuabout_Click()
{
    // Asked again while it is open, the same box comes to the front.
    frmMyAbout->show();
}

} // namespace app
