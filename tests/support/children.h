#pragma once
// A scenario run in a child: a fresh start of the test program itself, with no thread, pool or window
// of the parent's, that sets its own limits (setrlimit) and then runs the program's real code. Its exit
// status is the verdict; a child that hangs is ended by an alarm and fails.

#include <QStringList>

#include <functional>
#include <optional>

namespace testing {

// The scenario gets the arguments runChild passed; 0 is success.
using ChildScenario = std::function<int(const QStringList& arguments)>;

struct ChildRegistration {
    ChildRegistration(const char* name, ChildScenario scenario);
};

// Runs the scenario `name` in a child and gives its exit status; -1 when it ended by a signal (the
// alarm included) or could not start.
int runChild(const char* name, const QStringList& arguments = {});

// In main(), once the application object exists: the exit status of the scenario this program was
// started to run as a child, nothing when it runs as a test program.
std::optional<int> runChildScenario(int argc, char** argv);

// The process's own use as /proc/self/status gives it ("VmSize", "VmData"), in bytes.
qint64 processUse(const char* key);

// Whether a limit of memory means here what it means to the program: under the sanitizers, which map
// terabytes of shadow memory and keep what is freed for a while, it does not.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool MemoryLimitsHold = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool MemoryLimitsHold = false;
#else
inline constexpr bool MemoryLimitsHold = true;
#endif
#else
inline constexpr bool MemoryLimitsHold = true;
#endif

} // namespace testing

// Registers a scenario for runChild: PIXOLET_CHILD_SCENARIO(name) { ...; return 0; }
#define PIXOLET_CHILD_SCENARIO(name)                                                                                   \
    static int name(const QStringList& arguments);                                                                     \
    static const testing::ChildRegistration name##Registration(#name, name);                                           \
    static int name([[maybe_unused]] const QStringList& arguments)
