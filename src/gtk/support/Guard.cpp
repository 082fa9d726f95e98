#include "gtk/support/Guard.h"

#include <cstdio>
#include <string>

namespace gtk {

namespace {

platform::Log* callbackLog = nullptr;

} // namespace

void setCallbackLog(platform::Log* log)
{
    callbackLog = log;
}

void reportCallbackFailure(const char* where, const char* what) noexcept
{
    try {
        std::string text = std::string("Internal error in ") + where + ": " + what;
        if (callbackLog) {
            callbackLog->log(text);
            return;
        }
        std::fprintf(stderr, "brindlewick: %s\n", text.c_str());
    } catch (...) {
        // Out of memory while reporting: nothing more can be said.
    }
}

} // namespace gtk
