#pragma once
// The preferences dialog: the slide-show interval, auto-sizing during a slide show, and the folder
// shown at start-up. The choices stay in the dialog until Ok copies them into the preferences;
// nothing reaches the settings store before the program shuts down.

#include "platform/ui/drivelists.h"
#include "platform/ui/simplecontrols.h"
#include "platform/ui/window.h"
#include "state/preferences.h"

#include <cstdint>
#include <memory>

namespace prefs {

class frmpreferences : public platform::Window {
public:
    frmpreferences(state::Preferences& stored, platform::Window& owner);

    platform::ControlArray<platform::Frame> Frame1 = elements<platform::Frame>(*this, QStringLiteral("Frame1"), 2);
    platform::Label Label1{Frame1[0], QStringLiteral("Label1")};
    platform::ControlArray<platform::Label> Label3 = elements<platform::Label>(Frame1[0], QStringLiteral("Label3"), 2);
    platform::Slider Slider1{Frame1[0], QStringLiteral("Slider1"), 0, 10};
    platform::CheckBox Check1{Frame1[0], QStringLiteral("Check1")};
    platform::Label Label4{Frame1[0], QStringLiteral("Label4")};
    platform::Label Label2{Frame1[1], QStringLiteral("Label2")};
    platform::DriveList Drive1{Frame1[1], QStringLiteral("Drive1")};
    platform::DirList Dir1{Frame1[1], QStringLiteral("Dir1")};
    platform::CommandButton cmdok{*this, QStringLiteral("cmdok"), QStringLiteral("Ok")};
    platform::CommandButton cmdcancel{*this, QStringLiteral("cmdcancel"), QStringLiteral("Cancel")};

    // What Ok will store; alive while the dialog is open. Check1 holds the auto-size choice.
    std::int16_t PendingShowTimeMs = 0;
    QString PendingStartFolder;

protected:
    void Form_Load() override;

private:
    void Slider1_Click();
    void Drive1_Change();
    void Dir1_Change();
    void cmdok_Click();
    void cmdcancel_Click();
    void showInterval();

    // Control arrays whose every element is designed: elements 0 to count - 1.
    template <typename T>
    static platform::ControlArray<T> elements(platform::Parent parent, const QString& name, int count)
    {
        platform::ControlArray<T> array;
        for (int k = 0; k < count; ++k)
            array.add(std::make_unique<T>(parent, name, k));
        return array;
    }

    state::Preferences& preferences;
};

} // namespace prefs
