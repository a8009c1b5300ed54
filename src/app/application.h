#pragma once
// The values the program's windows share, owned in one place: one per process in the program, a
// fresh one per test.

#include "layout/rsform.h"
#include "platform/system/settingsstore.h"
#include "state/browserstate.h"
#include "state/preferences.h"

namespace app {

struct Application {
    explicit Application(platform::SettingsStore store = platform::SettingsStore()) : settings(std::move(store)) {}

    state::BrowserState browser;
    state::Preferences preferences;
    platform::SettingsStore settings;
    layout::rsform layout;
};

} // namespace app
