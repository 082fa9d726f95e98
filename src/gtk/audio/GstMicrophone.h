#pragma once

// The microphone, open: a capture pipeline from the source (the desktop's
// default microphone through autoaudiosrc, or the test hook's description)
// to raw samples of the recording's format, handed to a listener on the
// pipeline's streaming thread. It runs on the system clock, so that its
// running time goes on when the sound server sends nothing and the capture
// times of the buffers can be set against the moments recording starts and
// stops.

#include "base/Error.h"
#include "gtk/support/GRef.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace gtk {

class GstMicrophone {
public:
    // Receives what the microphone captures, on the streaming thread.
    class Listener {
    public:
        virtual ~Listener() = default;
        // `time` is the buffer's capture time as running time, when the
        // source stamped it.
        virtual void microphoneCaptured(GstBuffer* buffer, std::optional<GstClockTime> time) = 0;
    };

    // `caps` are the raw audio the listener receives. `onFailure` is called
    // on the main loop, once, when the source fails or ends after it
    // opened; the microphone is closed by then.
    GstMicrophone(std::string sourceDescription, GRef<GstCaps> caps, std::function<void(const std::string&)> onFailure);
    ~GstMicrophone();

    GstMicrophone(const GstMicrophone&) = delete;
    GstMicrophone& operator=(const GstMicrophone&) = delete;

    // Starts capturing. Returns why it cannot.
    std::optional<base::Error> open();

    enum class Wait { Sounding, Silent };
    // Waits until the first buffer has arrived, or for `timeout`: Silent
    // when none came in that time. Returns why the source failed or ended
    // meanwhile, which closes it.
    std::optional<base::Error> waitForSound(GstClockTime timeout, Wait* outcome);

    void close();
    bool isOpen() const { return bool(m_pipeline); }
    // autoaudiosrc found no device and records silence from a test source.
    bool usesFallbackSource() const;
    // The last warning the source gave while waitForSound() waited.
    const std::string& lastWarning() const { return m_lastWarning; }

    // The pipeline's running time now: the capture time of what the
    // microphone hears at this moment.
    GstClockTime now() const;

    // Handles what the pipeline reported since the main loop last looked.
    void poll();

    // The listener takes over from the previous one (or none); the call
    // returns only once no buffer is being handed to the previous one.
    void setListener(Listener* listener);

private:
    void fail(const std::string& text);
    GRef<GstBus> bus() const;
    static GstFlowReturn onNewSample(GstAppSink* sink, gpointer self);
    static gboolean onBusMessage(GstBus* bus, GstMessage* message, gpointer self);

    std::string m_sourceDescription;
    GRef<GstCaps> m_caps;
    std::function<void(const std::string&)> m_onFailure;
    GRef<GstElement> m_pipeline;
    GRef<GstClock> m_clock;
    GstClockTime m_baseTime = 0;
    std::string m_lastWarning;
    std::atomic<bool> m_sounded { false };
    std::mutex m_listenerLock;
    Listener* m_listener = nullptr;
};

} // namespace gtk
