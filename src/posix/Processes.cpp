#include "posix/Processes.h"

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace posix {

namespace {

// The name and parent of process `pid` from /proc/<pid>/stat, whose name
// stands in parentheses and may itself hold blanks and parentheses.
bool readStat(pid_t pid, std::string& name, pid_t& parent)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), {});
    std::size_t open = text.find('(');
    std::size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;
    name = text.substr(open + 1, close - open - 1);
    std::istringstream rest(text.substr(close + 1));
    std::string state;
    long parentNumber = 0;
    if (!(rest >> state >> parentNumber))
        return false;
    parent = static_cast<pid_t>(parentNumber);
    return true;
}

std::uint64_t residentBytes(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/statm");
    std::uint64_t size = 0;
    std::uint64_t resident = 0;
    if (!(file >> size >> resident))
        return 0;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// The pids that the kernel lists as children of this process's threads
// (each thread has its own list); nothing when the kernel keeps no such
// lists (CONFIG_PROC_CHILDREN).
std::optional<std::vector<pid_t>> childrenFromTasks()
{
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return std::nullopt;
    std::vector<pid_t> pids;
    bool listed = false;
    while (dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream file(std::string("/proc/self/task/") + entry->d_name + "/children");
        if (!file)
            continue;
        listed = true;
        long pid = 0;
        while (file >> pid)
            pids.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(tasks);
    if (!listed)
        return std::nullopt;
    return pids;
}

// Every process's pid, for finding the children by their parent.
std::vector<pid_t> allProcesses()
{
    std::vector<pid_t> pids;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return pids;
    while (dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        long number = std::strtol(entry->d_name, &end, 10);
        if (number > 0 && *end == '\0')
            pids.push_back(static_cast<pid_t>(number));
    }
    ::closedir(proc);
    return pids;
}

} // namespace

std::vector<ChildProcess> childProcesses()
{
    // The kernel's lists name only this process's children: a few files to
    // read, where going through /proc reads one per process of the system,
    // which a once-a-second watch should not.
    std::optional<std::vector<pid_t>> candidates = childrenFromTasks();
    if (!candidates)
        candidates = allProcesses();
    std::vector<ChildProcess> children;
    pid_t self = ::getpid();
    for (pid_t pid : *candidates) {
        ChildProcess child;
        child.pid = pid;
        pid_t parent = 0;
        if (!readStat(child.pid, child.name, parent) || parent != self)
            continue;
        child.residentBytes = residentBytes(child.pid);
        children.push_back(std::move(child));
    }
    return children;
}

} // namespace posix
