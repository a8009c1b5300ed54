#pragma once
// The About box: the program's name, version and description, its pictures, the system-information
// tool, and a link to the maker's web site. Modeless: the main window stays usable beside it.

#include "platform/ui/picturecontrols.h"
#include "platform/ui/simplecontrols.h"
#include "platform/ui/window.h"

#include <QString>
#include <memory>

namespace about {

// The maker's web site: the link's caption and where it leads.
extern const QString MakerAddress;

class frmMyAbout : public platform::Window {
public:
    explicit frmMyAbout(platform::Window& owner);

    platform::PictureBox picIcon{*this, QStringLiteral("picIcon")};
    platform::Label lbltitle{*this, QStringLiteral("lbltitle")};
    platform::Label lblVersion{*this, QStringLiteral("lblVersion")};
    platform::Label lblPlatform{*this, QStringLiteral("lblPlatform")};
    platform::Label lblDescription{*this, QStringLiteral("lblDescription")};
    platform::ControlArray<platform::Line> Line1 = etchedLine(*this);
    platform::PictureBox Image1{*this, QStringLiteral("Image1")};
    platform::CommandButton cmdOK{*this, QStringLiteral("cmdOK"), QStringLiteral("OK")};
    platform::CommandButton cmdSysInfo{*this, QStringLiteral("cmdSysInfo"), QStringLiteral("&System Info...")};
    platform::Label lblWarning{*this, QStringLiteral("lblWarning")};
    platform::Label Label1{*this, QStringLiteral("Label1")};

protected:
    void Form_Load() override;

private:
    void cmdOK_Click();
    void cmdSysInfo_Click();
    void Label1_Click();

    // A light line under a grey one: the separator looks cut into the window.
    static platform::ControlArray<platform::Line> etchedLine(platform::Window& window)
    {
        platform::ControlArray<platform::Line> lines;
        lines.add(std::make_unique<platform::Line>(window, QStringLiteral("Line1"), 0, 105, 1545, 6615, 1545));
        lines.add(std::make_unique<platform::Line>(window, QStringLiteral("Line1"), 1, 60, 1545, 6630, 1545));
        return lines;
    }
};

} // namespace about
