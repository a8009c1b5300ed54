#pragma once
// The values the program's windows share, owned in one place: one per process in the program, a
// fresh one per test.

#include "layout/rsform.h"
#include "platform/system/settingsstore.h"
#include "state/browserstate.h"
#include "state/preferences.h"

namespace app {

// The icons and pictures the windows show, compiled into the library: registered once per process.
void registerResources();

struct Application {
    explicit Application(platform::SettingsStore store = platform::SettingsStore()) : settings(std::move(store))
    {
        registerResources();
    }

    state::BrowserState browser;
    state::Preferences preferences;
    platform::SettingsStore settings;
    layout::rsform layout;
};

} // namespace app
