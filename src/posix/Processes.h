#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace posix {

struct ChildProcess {
    pid_t pid = 0;
    // The kernel's name of its program, at most 15 characters.
    std::string name;
    // Resident memory in bytes.
    std::uint64_t residentBytes = 0;
};

// The running children of this process, with their resident memory, from
// /proc; empty where there is no /proc.
std::vector<ChildProcess> childProcesses();

} // namespace posix
