#include "platform/system/processes.h"

#include "platform/failure.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace platform {

namespace {
ProgramStarter starter;
} // namespace

void setProgramStarter(ProgramStarter replacement) { starter = std::move(replacement); }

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
    if (starter) {
        starter(program, arguments, workingFolder);
        return;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingFolder);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached())
        throw Failure(QCoreApplication::translate("Processes", "%1 could not be started: %2")
                          .arg(program, process.errorString()));
}

void openAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || !QDesktopServices::openUrl(url))
        throw Failure(QCoreApplication::translate("Processes", "%1 could not be opened.").arg(address));
}

} // namespace platform
