#pragma once
// The preferences in the settings store: the generic accessors and the load and save steps.

#include "platform/system/settingsstore.h"
#include "state/preferences.h"

#include <QString>
#include <cstdint>

namespace prefs {

// The stored text of the key, or the empty text when the application, section or key doesn't exist.
QString GetSettingValue(const platform::SettingsStore& store, const QString& application, const QString& section,
                        const QString& key);

// Each value is stored as text: a number as its decimal digits, a truth value as "True" or "False".
// These throw platform::Failure when the store can't be written.
void SaveSettingValue(platform::SettingsStore& store, const QString& application, const QString& section,
                      const QString& key, const QString& value);
void SaveSettingValue(platform::SettingsStore& store, const QString& application, const QString& section,
                      const QString& key, std::int16_t value);
void SaveSettingValue(platform::SettingsStore& store, const QString& application, const QString& section,
                      const QString& key, bool value);
// Without this a string literal would pick the bool overload.
void SaveSettingValue(platform::SettingsStore& store, const QString& application, const QString& section,
                      const QString& key, const char* value);

// Reads "autosize", "startdir" and "showtime" of section "Preferences". A text that can't be
// converted gives the key's default (false, 1000), and so does a store that can't be read.
void LoadPreferences(state::Preferences& preferences, const platform::SettingsStore& store);

// Writes "startdir", "showtime" and "autosize". When the store can't be written, tells the user
// once why the preferences could not be saved and returns false. Never throws.
bool SavePreferences(const state::Preferences& preferences, platform::SettingsStore& store);

} // namespace prefs
