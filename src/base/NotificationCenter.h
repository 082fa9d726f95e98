#pragma once

#include <functional>
#include <string>
#include <vector>

namespace base {

// What a notification carries: its name and the object that posted it.
struct Notification {
    std::string name;
    const void* object = nullptr;
};

// An in-process notification centre. Observers register a callback for a
// name, optionally only for one sender; posting runs every matching callback
// at once, on the posting thread, in the order the observers registered.
class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;

    // Delivers notifications called `name` to `callback`. With `sender` null
    // the notifications of any sender are delivered; otherwise only its own.
    void addObserver(const void* observer, Callback callback, const std::string& name, const void* sender = nullptr);

    // Stops delivering `name` to `observer`. A null `sender` removes the
    // registrations for every sender; otherwise only those naming `sender`.
    void removeObserver(const void* observer, const std::string& name, const void* sender = nullptr);

    // Runs the callbacks registered for `name` and `sender`. Callbacks may
    // add or remove observers; those changes apply to the next post.
    void postNotification(const std::string& name, const void* sender);

    std::size_t observerCount() const { return m_entries.size(); }

private:
    struct Entry {
        const void* observer;
        Callback callback;
        std::string name;
        const void* sender;
    };
    std::vector<Entry> m_entries;
};

} // namespace base
