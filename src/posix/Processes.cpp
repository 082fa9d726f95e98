#include "posix/Processes.h"

#include <cstdlib>
#include <dirent.h>
#include <fstream>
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

} // namespace

std::vector<ChildProcess> childProcesses()
{
    std::vector<ChildProcess> children;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return children;
    pid_t self = ::getpid();
    while (dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        long number = std::strtol(entry->d_name, &end, 10);
        if (number <= 0 || *end != '\0')
            continue;
        ChildProcess child;
        child.pid = static_cast<pid_t>(number);
        pid_t parent = 0;
        if (!readStat(child.pid, child.name, parent) || parent != self)
            continue;
        child.residentBytes = residentBytes(child.pid);
        children.push_back(std::move(child));
    }
    ::closedir(proc);
    return children;
}

} // namespace posix
