#pragma once
// A full disk and a kill in the middle of a write, made with the file-size limit: a write that would
// make a file larger than the limit fails (the signal it raises ignored), or kills the process that
// makes it (the signal's default action), at exactly that byte.

#include <QScopeGuard>

#include <sys/resource.h>

#include <csignal>
#include <functional>

namespace testing {

// Files may not grow beyond `bytes` until the guard it gives ends; a write beyond fails as on a
// full disk.
[[nodiscard]] inline auto limitFileSize(rlim_t bytes)
{
    const auto signal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limit = old;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
    return qScopeGuard([old, signal] {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, signal);
    });
}

// Runs `work` in a child process that the system kills where a write would make a file larger than
// `bytes`, as a kill at that moment would. Gives the signal that ended it, 0 when it finished, -1
// when it failed without a kill, -2 when no child could be started.
int runKilledBeyond(rlim_t bytes, const std::function<bool()>& work);

} // namespace testing
