/*
 * Builds the About window, fills in its texts and answers its clicks. The constructor places and
 * styles the controls, sets the fixed texts and connects the click handlers. Form_Load adds the
 * name, version and description, which come from the program's own information. Of the handlers,
 * one closes the window, one hands over to StartSysInfo, and one opens the maker's address and
 * then closes the window.
 */
#include "about/frmmyabout.h"

#include "about/sysinfo.h"
#include "platform/failure.h"
#include "platform/system/processes.h"
#include "platform/system/programinfo.h"
#include "platform/ui/fonts.h"
#include "platform/ui/messagebox.h"

#include <QIcon>
#include <QSysInfo>

namespace about {

// Until the project has a site of its own.
const QString MakerAddress = QStringLiteral("https://pixolet.example.org/");

namespace {

// These are Qt resource paths, so app::registerResources must have run before the window is built;
// the constructor of Application calls it.
const QString IconPicture = QStringLiteral(":/pixolet/icons/pixolet.svg");
const QString LogoPicture = QStringLiteral(":/pixolet/icons/logo.svg");
const QString LegalNotice = QStringLiteral("Free software under the GNU GPL, v2 or later.");

// The system we run on, as its users call it.
QString platformText()
{
    // On Linux the product name would be that of the distribution, so the kernel is tested first
    // and the label reads just "Linux".
    const QString kernel = QSysInfo::kernelType();
    return kernel == QLatin1String("linux") ? QStringLiteral("Linux") : QSysInfo::prettyProductName();
}

} // namespace

frmMyAbout::frmMyAbout(platform::Window& owner) : platform::Window(QStringLiteral("frmMyAbout"), &owner)
{
    setCaption(QStringLiteral("About Pixolet"));
    setBorderStyle(platform::BorderStyle::FixedDialog);
    setInnerSize(6720, 4500);
    setBackground(platform::menuColor());
    setIcon(QIcon(IconPicture));

    picIcon.move(15, 60, 480, 480);
    // A picture that can't be loaded is left out, and the rest of the window is still built.
    platform::skipOnFailure([&] { picIcon.setPicture(IconPicture); });

    lbltitle.move(750, 30, 5805, 540);
    lbltitle.setFont(platform::designFont(QStringLiteral("Arial"), 24, true));
    lbltitle.setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    lbltitle.setAutoSize(true);
    lblVersion.move(960, 615, 1140, 360);
    lblVersion.setFont(platform::designFont(QStringLiteral("Arial"), 15.75, true));
    lblVersion.setAutoSize(true);
    lblPlatform.move(4305, 615, 1500, 360);
    lblPlatform.setFont(platform::designFont(QStringLiteral("Arial"), 15.75, true));
    lblPlatform.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblPlatform.setAutoSize(true);
    lblPlatform.setCaption(platformText());
    // Wrapped within the separator's width: on one line the description would run off the window.
    lblDescription.move(105, 1065, 6510, 420);
    lblDescription.setForeColor(Qt::black);
    lblDescription.setWordWrap(true);
    lblDescription.setAutoSize(true);

    // Both lines run at height 1545, so the white one is made thicker to show beside the grey one.
    Line1[0].setColor(Qt::white);
    Line1[0].setLineWidth(2);
    Line1[1].setColor(QColor(0x80, 0x80, 0x80));

    Image1.move(120, 1590, 3030, 2280);
    Image1.setBorder(true);
    platform::skipOnFailure([&] { Image1.setPicture(LogoPicture); });
    Image1.setAccessibleName(QStringLiteral("Pixolet logo"));

    cmdOK.move(4260, 3495, 1260, 345);
    cmdSysInfo.move(4260, 3900, 1245, 345);

    lblWarning.move(105, 3960, 3510, 210);
    lblWarning.setFont(platform::designFont(QStringLiteral("Arial"), 8.25));
    lblWarning.setAutoSize(true);
    lblWarning.setCaption(LegalNotice);

    Label1.move(105, 4215, 2895, 210);
    Label1.setFont(platform::designFont(QStringLiteral("Arial"), 8.25));
    Label1.setForeColor(QColor(0xFF, 0xFF, 0x00));
    Label1.setAutoSize(true);
    Label1.setCaption(MakerAddress);
    Label1.setToolTipText(QStringLiteral("Visit the Pixolet web site"));

    // The controls are members of this window, so the captured pointer stays valid as long as they
    // can call it.
    cmdOK.onClick = [this] { cmdOK_Click(); };
    cmdSysInfo.onClick = [this] { cmdSysInfo_Click(); };
    Label1.onClick = [this] { Label1_Click(); };
}

void frmMyAbout::Form_Load()
{
    const platform::ProgramInfo& info = platform::programInfo();
    // The parts are joined as plain numbers without padding: 2, 0 and 14 give "Version 2.0.14".
    lblVersion.setCaption(
        QStringLiteral("Version %1.%2.%3").arg(info.versionMajor).arg(info.versionMinor).arg(info.versionRevision));
    lbltitle.setCaption(info.productName);
    lblDescription.setCaption(info.fileDescription);
}

void frmMyAbout::cmdOK_Click()
{
    unload();
}

void frmMyAbout::cmdSysInfo_Click()
{
    // StartSysInfo shows its own message when no tool starts, so there is no result to check, and
    // this window stays open either way.
    StartSysInfo();
}

void frmMyAbout::Label1_Click()
{
    try {
        platform::openAddress(MakerAddress);
    } catch (const platform::Failure&) {
        platform::showMessage(QStringLiteral("Could not start browser!"));
        // Returning here keeps the window open after a failure, with the address still readable in
        // the link's caption.
        return;
    }
    unload();
}

} // namespace about
