/*
 * Starts the test program again as a child process with an option and a scenario's name; in that
 * child the name is looked up and its function run. Scenarios enter the map through static
 * ChildRegistration objects. The exit status carries the result back: 2 for an unknown name, 3 for
 * an observed fault, otherwise what the scenario returned.
 */
#include "support/children.h"

#include "platform/failure.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace testing {

namespace {

// A static inside the function, because registrations in other source files may run before this
// file's own statics are set up.
std::map<std::string, ChildScenario>& scenarios()
{
    static std::map<std::string, ChildScenario> registered;
    return registered;
}

constexpr char ChildOption[] = "--child-scenario";
// A child that waits for ever on something is ended here rather than hanging the test.
constexpr unsigned ChildAlarmSeconds = 120;

} // namespace

ChildRegistration::ChildRegistration(const char* name, ChildScenario scenario)
{
    // A name registered twice keeps the later scenario.
    scenarios()[name] = std::move(scenario);
}

int runChild(const char* name, const QStringList& arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                QStringList{QLatin1String(ChildOption), QLatin1String(name)} + arguments);
    // Waits without a time limit and relies on the child's own alarm to end a hang.
    if (!child.waitForStarted(-1) || !child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit)
        return -1;
    return child.exitCode();
}

std::optional<int> runChildScenario(int argc, char** argv)
{
    if (argc < 3 || std::string(argv[1]) != ChildOption)
        return std::nullopt;
    const auto found = scenarios().find(argv[2]);
    if (found == scenarios().end()) {
        std::fprintf(stderr, "no child scenario %s\n", argv[2]);
        return 2;
    }
    ::alarm(ChildAlarmSeconds);
    // A fault of the program fails the child, as it fails a test.
    platform::setFaultObserver([](const QString&) { std::_Exit(3); });
    QStringList arguments;
    for (int i = 3; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return found->second(arguments);
}

bool limitGrowth(int resource, qint64 bytes)
{
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0)
        return false;
    // The new soft limit is the present use plus the given bytes, so a scenario states its room to
    // grow and not a total.
    limit.rlim_cur = rlim_t(processUse(resource == RLIMIT_AS ? "VmSize" : "VmData") + bytes);
    return ::setrlimit(resource, &limit) == 0;
}

qint64 processUse(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

} // namespace testing
