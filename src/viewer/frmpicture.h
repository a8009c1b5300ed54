#pragma once
// The picture viewer: one picture of the current folder, sized to it, printable; or the slide show
// over the folder, one picture per tick of its timer. Always opened modally.

#include "platform/ui/form.h"
#include "platform/ui/picturecontrols.h"
#include "platform/ui/simplecontrols.h"
#include "platform/ui/timer.h"
#include "platform/ui/window.h"
#include "state/browserstate.h"
#include "state/preferences.h"

namespace viewer {

class frmpicture : public platform::Window {
public:
    // `frmmain` is the main window, whose outer size bounds the picture; `owner` is the window the
    // viewer opens centred over.
    frmpicture(platform::Form& frmmain, state::BrowserState& browserState, state::Preferences& preferences,
               platform::Window* owner = nullptr);
    ~frmpicture() override;

    platform::CommandButton cmdprint{*this, QStringLiteral("cmdprint"), QStringLiteral("Print")};
    platform::Image Image1{*this, QStringLiteral("Image1")};
    platform::Timer Timer1{*this, QStringLiteral("Timer1")};

    // The FileList index of the picture the next slide-show step shows; as wide as the list's counters.
    int NextSlideIndex = 0;

    // Sizes the window to Image1's picture, at most to the main window's size, and centres it on the screen.
    void FitViewerToPicture();
    void ShowNextSlide();
    // Timer1's tick: a slide-show step, nothing in single-picture mode.
    void Timer1_Timer();

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_KeyPress(int& keyAscii) override;
    void Form_Unload() override;

private:
    void cmdprint_Click();
    void loadSlide(int index);
    int showTime() const;

    platform::Form& frmmain;
    state::BrowserState& shared;
    state::Preferences& preferences;
    bool m_unloaded = false;
    bool m_loadingSlide = false;
};

} // namespace viewer
