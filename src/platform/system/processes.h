#pragma once
// Starting other programs: detached, without a shell, so no argument is ever read as a command.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace platform {

// The full path of the first of `programs` found on PATH.
std::optional<QString> findProgram(const QStringList& programs);

// Starts `program` with `arguments` and doesn't wait for it. Throws Failure when it can't start.
void startDetached(const QString& program, const QStringList& arguments = {}, const QString& workingFolder = {});

// How a program is started once it has a name. Tests put their own in place of the real start,
// where nothing may really run; an empty function puts the real one back.
using ProgramStarter
    = std::function<void(const QString& program, const QStringList& arguments, const QString& workingFolder)>;
void setProgramStarter(ProgramStarter);

// Starts the desktop's file-search tool, the first found on PATH of those we know, looking in
// `folder` where the tool takes one. Throws Failure when none is found or it can't start.
void startFileSearch(const QString& folder);

// Opens a web address in the user's browser. Throws Failure when nothing could open it.
void openAddress(const QString& address);

} // namespace platform
