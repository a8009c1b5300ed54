#include "support/filelimits.h"

#include <sys/wait.h>
#include <unistd.h>

namespace testing {

int runKilledBeyond(rlim_t bytes, const std::function<bool()>& work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        // A child that waits for something (a message box) ends here rather than hanging the test.
        ::alarm(30);
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(work() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return -2;
    if (WIFSIGNALED(status))
        return WTERMSIG(status);
    return WEXITSTATUS(status) == 0 ? 0 : -1;
}

} // namespace testing
