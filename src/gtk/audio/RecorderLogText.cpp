/*
 * Trims messages and formats times for log lines, keeping no state.
 */
#include "gtk/audio/RecorderLogText.h"

namespace gtk {

std::string clause(std::string text)
{
    while (!text.empty() && (text.back() == '.' || text.back() == ' '))
        text.pop_back();
    return text;
}

std::string millisecondsText(GstClockTime time)
{
    // Rounds down: 1999999 ns gives "1 ms".
    return std::to_string(time / GST_MSECOND) + " ms";
}

} // namespace gtk
