#pragma once
// The user's preferences while the program runs; the settings store holds them between runs.

#include <QString>
#include <cstdint>

namespace state {

struct Preferences {
    QString SettingsAppName;
    // Milliseconds between two slides.
    std::int16_t ShowTimeMs = 0;
    bool AutoSizeImages = false;
    QString StartFolder;
};

} // namespace state
