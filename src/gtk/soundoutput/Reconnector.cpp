#include "gtk/soundoutput/Reconnector.h"

#include "gtk/soundoutput/InnerSinks.h"

namespace gtk::soundoutput {

Reconnector::Reconnector(Connect connect, std::chrono::milliseconds interval)
    : m_connect(std::move(connect))
    , m_interval(interval)
{
}

Reconnector::~Reconnector()
{
    stop();
}

void Reconnector::start()
{
    std::lock_guard lock(m_lock);
    if (m_running)
        return;
    m_running = true;
    m_stopping = false;
    m_thread = std::thread([this] { run(); });
}

void Reconnector::stop()
{
    ObjectRef<GstElement> connected;
    std::vector<Task> left;
    {
        std::unique_lock lock(m_lock);
        if (m_running) {
            m_stopping = true;
            m_wake.notify_all();
            lock.unlock();
            m_thread.join();
            lock.lock();
            m_running = false;
        }
        m_wanted = false;
        connected = std::move(m_connected);
        m_hasConnected.store(false, std::memory_order_release);
        left = std::move(m_tasks);
        m_tasks.clear();
    }
    for (Task& task : left)
        task();
    if (connected)
        gst_element_set_state(connected.get(), GST_STATE_NULL);
}

void Reconnector::want()
{
    std::lock_guard lock(m_lock);
    if (m_wanted || m_connected)
        return;
    m_wanted = true;
    m_nextAttempt = std::chrono::steady_clock::now();
    m_wake.notify_all();
}

ObjectRef<GstElement> Reconnector::take()
{
    std::lock_guard lock(m_lock);
    m_hasConnected.store(false, std::memory_order_release);
    return std::move(m_connected);
}

void Reconnector::dispose(ObjectRef<GstElement> sink)
{
    if (!sink)
        return;
    // std::function wants a copyable task.
    GstElement* element = sink.release();
    post([element] {
        gst_element_set_state(element, GST_STATE_NULL);
        gst_object_unref(element);
    });
}

void Reconnector::unblock(ObjectRef<GstElement> sink)
{
    if (!sink)
        return;
    GstElement* element = sink.release();
    post([element] {
        flushSink(element);
        gst_object_unref(element);
    });
}

void Reconnector::post(Task task)
{
    std::unique_lock lock(m_lock);
    if (!m_running || m_stopping) {
        // Nothing streams while the thread is not there (the element is in
        // NULL), so the task can run here.
        lock.unlock();
        task();
        return;
    }
    m_tasks.push_back(std::move(task));
    m_wake.notify_all();
}

void Reconnector::run()
{
    std::unique_lock lock(m_lock);
    while (!m_stopping) {
        // The sinks that are done with go first: pulsesink shares its
        // connection among the sinks of a process that have the same client
        // name, so an attempt made while a sink of the dead server is still
        // open would take over its dead connection.
        if (!m_tasks.empty()) {
            std::vector<Task> tasks = std::move(m_tasks);
            m_tasks.clear();
            lock.unlock();
            for (Task& task : tasks)
                task();
            lock.lock();
            continue;
        }
        bool attempt = m_wanted && !m_connected;
        if (attempt && std::chrono::steady_clock::now() >= m_nextAttempt) {
            lock.unlock();
            ObjectRef<GstElement> sink = m_connect();
            lock.lock();
            m_nextAttempt = std::chrono::steady_clock::now() + m_interval;
            if (sink && !m_stopping) {
                m_connected = std::move(sink);
                m_wanted = false;
                m_hasConnected.store(true, std::memory_order_release);
            } else if (sink) {
                lock.unlock();
                gst_element_set_state(sink.get(), GST_STATE_NULL);
                lock.lock();
            }
            continue;
        }
        auto woken = [this] { return m_stopping || !m_tasks.empty() || (m_wanted && !m_connected && std::chrono::steady_clock::now() >= m_nextAttempt); };
        if (attempt)
            m_wake.wait_until(lock, m_nextAttempt, woken);
        else
            m_wake.wait(lock, woken);
    }
}

} // namespace gtk::soundoutput
