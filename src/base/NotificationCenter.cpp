/*
 * Keeps all registrations in one list, in the order they were added, and runs those that match a
 * posted name and sender. An observer added twice has two entries and is called twice.
 */
#include "base/NotificationCenter.h"

#include <algorithm>

namespace base {

void NotificationCenter::addObserver(const void* observer, Callback callback, const std::string& name, const void* sender)
{
    m_entries.push_back(Entry { observer, std::move(callback), name, sender });
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name, const void* sender)
{
    std::erase_if(m_entries, [&](const Entry& entry) {
        // A null `sender` matches every entry of this observer and name. A given one leaves the
        // entry registered for any sender (null) in place.
        return entry.observer == observer && entry.name == name && (sender == nullptr || entry.sender == sender);
    });
}

void NotificationCenter::postNotification(const std::string& name, const void* sender)
{
    // Work on a copy so that a callback that changes the registrations does
    // not invalidate the loop.
    std::vector<Entry> matching;
    for (const auto& entry : m_entries) {
        if (entry.name == name && (entry.sender == nullptr || entry.sender == sender))
            matching.push_back(entry);
    }
    Notification notification { name, sender };
    // An observer removed by an earlier callback is still called in this round, so whatever its
    // callback uses must live until the post ends.
    for (const auto& entry : matching)
        entry.callback(notification);
}

} // namespace base
