#pragma once
// The main window: the drive and folder lists, the thumbnails, the toolbar, the menus; start-up
// and shutdown.

#include "about/frmmyabout.h"
#include "app/application.h"
#include "browser/browser.h"
#include "platform/ui/commondialog.h"
#include "platform/ui/drivelists.h"
#include "platform/ui/formslot.h"
#include "platform/ui/menus.h"
#include "platform/ui/picturecontrols.h"
#include "platform/ui/simplecontrols.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/window.h"

#include <memory>

namespace app {

class frmmain : public platform::Window {
public:
    explicit frmmain(Application& application);
    ~frmmain() override;

    // Controls, as the window's design names them.
    platform::Toolbar Toolbar1{*this, QStringLiteral("Toolbar1")};
    platform::TextBox Text1{Toolbar1, QStringLiteral("Text1")};
    platform::TextBox Text2{Toolbar1, QStringLiteral("Text2")};
    platform::DriveList Drive1{*this, QStringLiteral("Drive1")};
    platform::DirList Dir1{*this, QStringLiteral("Dir1")};
    platform::Frame Frame1{*this, QStringLiteral("Frame1")};
    platform::ControlArray<platform::Image> Image1;
    platform::ProgressBar ProgressBar1{*this, QStringLiteral("ProgressBar1")};
    platform::CommonDialog CommonDialog1{*this, QStringLiteral("CommonDialog1")};
    platform::ImageList ImageList1{*this, QStringLiteral("ImageList1")};

    platform::Menu mnufile{*this, QStringLiteral("mnufile"), QStringLiteral("&File")};
    platform::MenuItem mnupref{mnufile, QStringLiteral("mnupref"), QStringLiteral("&Preferences")};
    platform::MenuItem mnubar1{mnufile, QStringLiteral("mnubar1"), QStringLiteral("-")};
    platform::MenuItem mnuexit{mnufile, QStringLiteral("mnuexit"), QStringLiteral("E&xit")};
    platform::Menu mnuhelp{*this, QStringLiteral("mnuhelp"), QStringLiteral("&Help")};
    platform::MenuItem mnuabout{mnuhelp, QStringLiteral("mnuabout"), QStringLiteral("&About")};

    browser::Browser& browsing() { return m_browser; }

    void SetFlatToolbar();

protected:
    void Form_Load() override;
    void Form_Resize() override;
    void Form_Unload() override;

private:
    void Drive1_Change();
    void mnuexit_Click();
    void mnupref_Click();
    void mnuabout_Click();
    void layOutThumbnails();

    Application& m_app;
    browser::Browser m_browser;
    // The About box: made at its first opening, and made anew for an opening after it closed.
    // The About box exists from its first reference until it closes.
    platform::FormSlot<about::frmMyAbout> frmMyAbout{[this] { return std::make_unique<about::frmMyAbout>(*this); }};
};

} // namespace app
