#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

// How long a process that was asked to end gets before it is killed.
inline constexpr double kStopSeconds = 5;

struct SubprocessOptions {
    // The whole environment of the new process, "NAME=value" each; the
    // test's own when not given.
    std::optional<std::vector<std::string>> environment;
    // The files that take its standard output and error, made anew.
    std::string standardOutput = "/dev/null";
    std::string standardError = "/dev/null";
};

// A process that the test started. It is stopped by its own process id,
// never by name, at the latest when the object goes.
class Subprocess {
public:
    // Starts `arguments`, the program looked up in PATH, with standard input
    // from /dev/null. Descriptors of the test that are not close-on-exec
    // stay open in it.
    explicit Subprocess(const std::vector<std::string>& arguments, const SubprocessOptions& options = {});
    ~Subprocess();

    Subprocess(Subprocess&& other) noexcept;
    Subprocess& operator=(Subprocess&&) = delete;
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    // Waits at most `seconds` for the process to end. Its status (the exit
    // status, or 128 + the signal that ended it), or nothing while it runs.
    std::optional<int> waitForExit(double seconds);

    // Asks the process to end (SIGTERM) and kills it (SIGKILL) when it has
    // not ended after `seconds`. Returns its status; -1 when it never started.
    int stop(double seconds = kStopSeconds);

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

struct CompletedProcess {
    // As Subprocess::waitForExit gives it; -1 when it could not start.
    int status = -1;
    // The process was still running at the deadline and was killed.
    bool timedOut = false;
    std::string out;
    std::string err;
};

// Runs `arguments` (the program looked up in PATH) to its end with standard
// input from /dev/null, and captures its standard output and error. A
// process still running after `seconds` is killed.
CompletedProcess runToCompletion(const std::vector<std::string>& arguments, double seconds);

} // namespace testsupport
