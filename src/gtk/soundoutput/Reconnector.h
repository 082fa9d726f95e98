#pragma once

// The sound output's helper thread. While a sink is wanted it tries to
// connect one (the caller's `connect` makes a sink and brings it to READY,
// which is when pulsesink connects to the server) at most once every
// interval, until one connects; that one waits to be taken. It also wakes
// up and shuts down the sinks that the output is done with, so that
// neither a connection attempt nor a shutdown ever runs on the streaming
// thread.

#include "gtk/soundoutput/ObjectRef.h"

#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace gtk::soundoutput {

class Reconnector {
public:
    // Returns a connected sink, or nothing when the server does not answer.
    using Connect = std::function<ObjectRef<GstElement>()>;

    Reconnector(Connect connect, std::chrono::milliseconds interval);
    ~Reconnector();

    Reconnector(const Reconnector&) = delete;
    Reconnector& operator=(const Reconnector&) = delete;

    // Starts the thread (idle until a sink is wanted), or stops it: the
    // attempt under way ends first, then the connected sink and the sinks
    // waiting to be shut down are shut down on the calling thread.
    void start();
    void stop();

    // Asks for a connected sink: the first attempt is made at once.
    void want();
    // Whether a connected sink waits to be taken; cheap, for the streaming
    // thread.
    bool hasConnected() const { return m_hasConnected.load(std::memory_order_acquire); }
    // The connected sink (in READY, without a parent), or nothing.
    ObjectRef<GstElement> take();
    // Sets `sink` to NULL and lets it go, on the helper thread when it runs.
    void dispose(ObjectRef<GstElement> sink);
    // Flushes `sink` (a GstBaseSink) on the helper thread, which wakes a
    // streaming thread that waits inside it: pulsesink that fails while it
    // renders waits there for the application to stop the pipeline.
    void unblock(ObjectRef<GstElement> sink);

private:
    using Task = std::function<void()>;
    void post(Task task);
    void run();

    Connect m_connect;
    std::chrono::milliseconds m_interval;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::thread m_thread;
    bool m_running = false;
    bool m_stopping = false;
    bool m_wanted = false;
    std::chrono::steady_clock::time_point m_nextAttempt;
    ObjectRef<GstElement> m_connected;
    std::atomic<bool> m_hasConnected { false };
    // What the thread does before the next attempt.
    std::vector<Task> m_tasks;
};

} // namespace gtk::soundoutput
