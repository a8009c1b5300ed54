/*
 * Finds programs on PATH and starts them detached, with failures reported as Failure.
 * startFileSearch() goes through findProgram() and startDetached(), so a function set with
 * setProgramStarter() receives its starts as well. openAddress() hands over to the desktop instead
 * and doesn't use that function. The starter is shared by the whole process and has no lock.
 */
#include "platform/system/processes.h"

#include "platform/failure.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace platform {

namespace {
ProgramStarter starter;
} // namespace

void setProgramStarter(ProgramStarter replacement)
{
    starter = std::move(replacement);
}

std::optional<QString> findProgram(const QStringList& programs)
{
    for (const QString& program : programs) {
        const QString found = QStandardPaths::findExecutable(program);
        if (!found.isEmpty())
            return found;
    }
    return std::nullopt;
}

void startDetached(const QString& program, const QStringList& arguments, const QString& workingFolder)
{
    if (program.isEmpty())
        throw Failure(QCoreApplication::translate("Processes", "No program to start."));
    // The check for an empty name comes first, so it holds for a replacement too. From here the
    // replacement does the whole job and reports failure by throwing.
    if (starter) {
        starter(program, arguments, workingFolder);
        return;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingFolder);
    // The null device keeps the program off our own input and output, which it would otherwise
    // share.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached())
        throw Failure(QCoreApplication::translate("Processes", "%1 could not be started: %2")
                          .arg(program, process.errorString()));
}

namespace {

// Pairs a tool with the way it takes its folder; the lambdas capture nothing, so they convert to
// plain function pointers.
struct SearchTool {
    const char* program;
    QStringList (*arguments)(const QString& folder);
};

// Each takes the folder as an argument of its own (none for the last), never through a shell.
const SearchTool SearchTools[] = {
    {"catfish", [](const QString& folder) { return QStringList{folder}; }},
    {"kfind", [](const QString& folder) { return QStringList{folder}; }},
    {"gnome-search-tool", [](const QString& folder) { return QStringList{QStringLiteral("--path=") + folder}; }},
    {"searchmonkey", [](const QString&) { return QStringList{}; }},
};

} // namespace

void startFileSearch(const QString& folder)
{
    // Absolute, so the folder can never be read as an option.
    const QString where = QFileInfo(folder.isEmpty() ? QStringLiteral(".") : folder).absoluteFilePath();
    // The table's order is the order of preference. If the first tool found fails to start, its
    // Failure goes to the caller and the next isn't tried. The folder is also the working folder,
    // which is how a tool without arguments gets it.
    for (const SearchTool& tool : SearchTools) {
        if (const std::optional<QString> found = findProgram({QString::fromLatin1(tool.program)})) {
            startDetached(*found, tool.arguments(where), where);
            return;
        }
    }
    throw Failure(QCoreApplication::translate("Processes", "No file-search tool was found."));
}

void openAddress(const QString& address)
{
    // Strict mode refuses a malformed address where the default mode would try to repair it.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || !QDesktopServices::openUrl(url))
        throw Failure(QCoreApplication::translate("Processes", "%1 could not be opened.").arg(address));
}

} // namespace platform
