// The list of this process's children that the movie view's memory watch
// reads: children started from any thread are in it, with their name and
// memory; grandchildren and children that ended are not.

#include "posix/Processes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <future>
#include <optional>
#include <spawn.h>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Each child in a process group of its own, so that end() takes what it
// started with it.
pid_t spawn(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, &attributes, argv.data(), environ), 0) << arguments[0];
    posix_spawnattr_destroy(&attributes);
    return pid;
}

void end(pid_t pid)
{
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

std::optional<posix::ChildProcess> listed(pid_t pid)
{
    for (const posix::ChildProcess& child : posix::childProcesses()) {
        if (child.pid == pid)
            return child;
    }
    return std::nullopt;
}

// Waits up to 5 s for `condition`.
template<typename Condition>
bool eventually(Condition condition)
{
    for (int i = 0; i < 500; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

TEST(ChildProcessesTest, ChildrenOfEveryThreadAreListedGrandchildrenAreNot)
{
    pid_t fromMain = spawn({ "/bin/sleep", "30" });
    // WebKit starts its processes from whichever thread it likes; the
    // kernel lists children per thread (while that thread lives: its
    // children move to another thread when it ends).
    std::promise<pid_t> spawned;
    std::promise<void> checked;
    std::thread starter([&] {
        spawned.set_value(spawn({ "/bin/sleep", "30" }));
        checked.get_future().wait();
    });
    // Lets the thread end however the test leaves.
    struct Release {
        std::promise<void>& checked;
        std::thread& starter;
        ~Release()
        {
            checked.set_value();
            starter.join();
        }
    };
    std::optional<Release> release;
    release.emplace(checked, starter);
    pid_t fromThread = spawned.get_future().get();
    // A shell that starts a sleep of its own and waits for it.
    pid_t shell = spawn({ "/bin/sh", "-c", "/bin/sleep 30 & echo $! > /dev/null; wait" });

    ASSERT_TRUE(eventually([&] { return listed(fromMain) && listed(fromThread) && listed(shell); }));
    for (pid_t pid : { fromMain, fromThread }) {
        std::optional<posix::ChildProcess> child = listed(pid);
        ASSERT_TRUE(child.has_value());
        EXPECT_EQ(child->name, "sleep");
        EXPECT_GT(child->residentBytes, 0u);
    }
    // Every process listed is a child of this one, so the shell's sleep,
    // once it runs, is not among them.
    ASSERT_TRUE(eventually([&] {
        std::optional<posix::ChildProcess> child = listed(shell);
        return child && child->name == "sh";
    }));
    for (const posix::ChildProcess& child : posix::childProcesses())
        EXPECT_TRUE(child.pid == fromMain || child.pid == fromThread || child.pid == shell) << child.pid << " " << child.name;

    release.reset();

    end(fromMain);
    EXPECT_FALSE(listed(fromMain).has_value());
    end(fromThread);
    end(shell);
    EXPECT_TRUE(posix::childProcesses().empty());
}

} // namespace
