/*
 * Starts child processes with posix_spawnp, waits for them against a steady-clock deadline and
 * turns their wait status into one number. Subprocess keeps a child running in the background and
 * stores its status once it is reaped; runToCompletion instead collects the child's output through
 * two pipes and returns when it has ended. Both share the helpers at the top, and both fall back
 * on SIGKILL and a blocking wait when a deadline passes.
 */
#include "support/Subprocess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point deadlineAfter(double seconds)
{
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// An exit with 3 gives 3, while an end by SIGKILL (9) gives 128 + 9 = 137.
int statusOf(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return -1;
}

// The status of `pid` once it has ended, polling until `deadline`.
std::optional<int> reap(pid_t pid, Clock::time_point deadline)
{
    for (;;) {
        int waitStatus = 0;
        // With WNOHANG the result is 0 while the child runs. This comes before the deadline check,
        // so a wait of zero seconds still looks once.
        pid_t result = ::waitpid(pid, &waitStatus, WNOHANG);
        if (result == pid)
            return statusOf(waitStatus);
        if (result < 0 && errno != EINTR)
            return -1;
        if (Clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Has no deadline, so it is called only after SIGKILL has been sent.
int reapBlocking(pid_t pid)
{
    int waitStatus = 0;
    while (::waitpid(pid, &waitStatus, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return statusOf(waitStatus);
}

// Ties the init and destroy calls to a scope; copying is off so that the actions are destroyed
// once.
class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&m_actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&m_actions); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

pid_t spawn(const std::vector<std::string>& arguments, const std::optional<std::vector<std::string>>& environment, FileActions& actions)
{
    if (arguments.empty())
        return -1;
    // The pointers borrow from the caller's strings, which outlive the posix_spawnp call. Both
    // arrays must end in a null pointer.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // An empty list differs from no list: it starts the child with no variables at all, while no
    // list passes on this process's own.
    if (environment) {
        for (const std::string& variable : *environment)
            envp.push_back(const_cast<char*>(variable.c_str()));
        envp.push_back(nullptr);
    }
    pid_t pid = -1;
    int status = posix_spawnp(&pid, argv[0], actions.get(), nullptr, argv.data(), environment ? envp.data() : environ);
    return status == 0 ? pid : -1;
}

} // namespace

Subprocess::Subprocess(const std::vector<std::string>& arguments, const SubprocessOptions& options)
{
    FileActions actions;
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, options.standardOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, options.standardError.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    m_pid = spawn(arguments, options.environment, actions);
}

Subprocess::Subprocess(Subprocess&& other) noexcept
    : m_pid(other.m_pid)
    , m_status(other.m_status)
{
    // Without this the destructor of the moved-from object would stop the process that this one
    // now owns.
    other.m_pid = -1;
    other.m_status.reset();
}

Subprocess::~Subprocess()
{
    stop();
}

std::optional<int> Subprocess::waitForExit(double seconds)
{
    if (!started())
        return -1;
    // A child can be reaped only once, so a known status is kept and returned again.
    if (!m_status)
        m_status = reap(m_pid, deadlineAfter(seconds));
    return m_status;
}

int Subprocess::stop(double seconds)
{
    if (!started())
        return -1;
    // After reaping, the system may give the process id to another process, so no signal may be
    // sent any more.
    if (m_status)
        return *m_status;
    ::kill(m_pid, SIGTERM);
    m_status = reap(m_pid, deadlineAfter(seconds));
    if (!m_status) {
        ::kill(m_pid, SIGKILL);
        m_status = reapBlocking(m_pid);
    }
    return *m_status;
}

CompletedProcess runToCompletion(const std::vector<std::string>& arguments, double seconds)
{
    CompletedProcess result;
    int out[2];
    int err[2];
    // Close-on-exec leaves the child only the copies that dup2 makes as its standard output and
    // error.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return result;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return result;
    }
    pid_t pid = -1;
    {
        FileActions actions;
        posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(actions.get(), out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(actions.get(), err[1], STDERR_FILENO);
        pid = spawn(arguments, std::nullopt, actions);
    }
    ::close(out[1]);
    ::close(err[1]);

    Clock::time_point deadline = deadlineAfter(seconds);
    pollfd readers[2] = { { out[0], POLLIN, 0 }, { err[0], POLLIN, 0 } };
    std::string* texts[2] = { &result.out, &result.err };
    int open = pid > 0 ? 2 : 0;
    // Both pipes are read in turn as data comes, because a child blocked on one full pipe would
    // never finish the other. A pipe reports its end only when all its write ends are closed,
    // hence the closing of this process's own above.
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // Whole milliseconds are counted, so a remainder of 0.4 ms is already a timeout.
        if (left <= 0) {
            result.timedOut = true;
            break;
        }
        int ready = ::poll(readers, 2, int(left));
        if (ready < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (readers[i].fd < 0 || !(readers[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char chunk[4096];
            ssize_t count = ::read(readers[i].fd, chunk, sizeof chunk);
            if (count > 0) {
                texts[i]->append(chunk, std::size_t(count));
            } else if (count == 0 || errno != EINTR) {
                // A negative descriptor is one that poll() passes over.
                readers[i].fd = -1;
                --open;
            }
        }
    }
    ::close(out[0]);
    ::close(err[0]);
    if (pid <= 0)
        return result;
    // A child may close its outputs and run on, so it gets what is left of the time; after a
    // timeout above it is killed without another wait.
    std::optional<int> status = result.timedOut ? std::nullopt : reap(pid, deadline);
    if (!status) {
        result.timedOut = true;
        ::kill(pid, SIGKILL);
        status = reapBlocking(pid);
    }
    result.status = *status;
    return result;
}

} // namespace testsupport
