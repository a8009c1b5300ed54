#pragma once
// The About box's two routines: starting the system-information tool, and reading one value of
// the system registry.

#include "platform/system/registry.h"

#include <QString>

namespace about {

// Starts the system-information tool without waiting for it, or tells the user that there is
// none. Whatever fails on the way ends in that message; nothing else is reported.
void StartSysInfo();

// Reads value `valueName` of key `keyPath` under `root` into `result` and returns true: text as it
// is stored (one terminating NUL dropped), a number in decimal; a value of any other type leaves
// `result` as the caller passed it. A key or value that can't be read gives false and an empty
// `result`; a value that holds no data at all throws platform::Failure.
bool GetKeyValue(platform::RegistryKey root, const QString& keyPath, const QString& valueName, QString& result);

} // namespace about
