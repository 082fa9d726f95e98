#pragma once

// Runs the built brindlewick-tool (BRINDLEWICK_TOOL_PATH, which the build
// defines for the tests that run it) and captures what it prints.

#include "support/Subprocess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tooltest {

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// The tool with `arguments`; a tool that cannot start or does not end
// within a minute fails the test.
inline ToolRun runTool(const std::vector<std::string>& arguments)
{
    std::vector<std::string> words { BRINDLEWICK_TOOL_PATH };
    words.insert(words.end(), arguments.begin(), arguments.end());
    testsupport::CompletedProcess completed = testsupport::runToCompletion(words, 60);
    if (completed.status < 0)
        ADD_FAILURE() << "cannot start " << BRINDLEWICK_TOOL_PATH;
    if (completed.timedOut)
        ADD_FAILURE() << BRINDLEWICK_TOOL_PATH << " did not end";
    return ToolRun { completed.status, completed.out, completed.err };
}

} // namespace tooltest
