#pragma once

// Every function that GLib, GTK, WebKit or GStreamer calls back goes
// through guarded(): an exception must not unwind into C code, which
// cannot pass it on and would be left in a broken state. A failure is
// logged (through the log that setCallbackLog named, standard error before
// that) and the callback returns its fallback value.
//
//   static gboolean onConfigure(GtkWidget*, GdkEventConfigure* event, gpointer self)
//   {
//       return guarded("window configure", FALSE, [&] { ...; return FALSE; });
//   }

#include "platform/Log.h"

#include <exception>
#include <type_traits>
#include <utility>

namespace gtk {

// The log that failed callbacks are reported to; not owned, may be null.
void setCallbackLog(platform::Log* log);

// Names `log` as the callback log while it exists, and no log after.
class ScopedCallbackLog {
public:
    explicit ScopedCallbackLog(platform::Log& log) { setCallbackLog(&log); }
    ~ScopedCallbackLog() { setCallbackLog(nullptr); }

    ScopedCallbackLog(const ScopedCallbackLog&) = delete;
    ScopedCallbackLog& operator=(const ScopedCallbackLog&) = delete;
};

// Logs that the callback `where` failed with `what`.
void reportCallbackFailure(const char* where, const char* what) noexcept;

template<typename Result, typename Body>
Result guarded(const char* where, Result fallback, Body&& body) noexcept
{
    try {
        return std::forward<Body>(body)();
    } catch (const std::exception& error) {
        reportCallbackFailure(where, error.what());
    } catch (...) {
        reportCallbackFailure(where, "an exception that is not a std::exception");
    }
    return fallback;
}

template<typename Body>
void guarded(const char* where, Body&& body) noexcept
{
    static_assert(std::is_void_v<std::invoke_result_t<Body>>, "a callback with a result needs a fallback value");
    try {
        std::forward<Body>(body)();
    } catch (const std::exception& error) {
        reportCallbackFailure(where, error.what());
    } catch (...) {
        reportCallbackFailure(where, "an exception that is not a std::exception");
    }
}

} // namespace gtk
