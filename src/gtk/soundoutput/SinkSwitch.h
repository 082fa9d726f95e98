#pragma once

// What the sound output element does, apart from its GObject shell
// (AudioSinkElement): it keeps one sink inside the bin, behind the bin's
// ghost sink pad, and switches between the server sink and the silent one
// as the server goes and comes.
//
// - At NULL to READY it connects a server sink on the calling thread (as
//   pulsesink itself would); when no server answers it takes the silent
//   sink instead, and the helper thread (Reconnector) tries again every
//   half second.
// - Once a server sink has connected, the streaming thread puts it in
//   place of the silent sink before the next buffer or serialized event
//   (or the next READY to PAUSED puts it in, when nothing streams). The
//   switch is made on the streaming thread so that no buffer finds the
//   ghost pad between two targets.
// - When the server sink fails, its error message is swallowed and the
//   helper thread flushes it, since pulsesink that fails while it renders
//   keeps the streaming thread waiting inside it. The buffer or event that
//   comes back failed (or flushed) goes to a fresh silent sink instead, the
//   failed sink is shut down on the helper thread, and attempts start
//   again. Before PLAYING, a server sink that waits with its preroll buffer
//   is checked and, if its server is gone, flushed at once.
// - A sink put in while the bin runs goes to the bin's state without
//   preroll (async off), so that it does not take the pipeline back to
//   PAUSED; it gets the pipeline's latency from the last LATENCY event.
// - The bin's latency is the same with either sink: the configured buffer
//   time on top of upstream's latency. Its clock is none, and the sinks'
//   clock messages stay inside.
// - The log gets one line when a server sink that played fails, and one
//   when a server sink plays again after that. A start without any server
//   logs nothing, nor does the server's first appearance after it.

#include "gtk/soundoutput/InnerSinks.h"
#include "gtk/soundoutput/ObjectRef.h"
#include "gtk/soundoutput/Reconnector.h"
#include "gtk/soundoutput/SoundOutput.h"

#include <gst/gst.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace gtk::soundoutput {

class SinkSwitch {
public:
    // `pad` is the bin's ghost sink pad, without a target.
    SinkSwitch(GstBin* bin, GstPad* pad, SoundOutputSettings settings);
    ~SinkSwitch();

    SinkSwitch(const SinkSwitch&) = delete;
    SinkSwitch& operator=(const SinkSwitch&) = delete;

    // The element's properties, passed on to the sinks. The client name
    // and the stream properties reach the server with the next connection:
    // set them in NULL (as WebKit does) for the first one.
    void setClientName(const char* name);
    std::string clientName() const;
    void setStreamProperties(const GstStructure* properties);
    // A copy, or null; the caller owns it.
    GstStructure* streamProperties() const;
    void setSync(bool sync);
    bool sync() const;
    void setTsOffset(gint64 offset);
    gint64 tsOffset() const;

    // The element's state change; `chainUp` runs GstBin's.
    GstStateChangeReturn changeState(GstStateChange transition, const std::function<GstStateChangeReturn()>& chainUp);
    // Whether a message from inside the bin goes on to the bin's parent.
    bool passesMessage(GstMessage* message);
    // Answers a latency query to the element.
    bool answerLatency(GstQuery* query);
    // The pipeline's LATENCY event to the element.
    void noteLatency(GstEvent* event);

    // The ghost sink pad's functions.
    GstFlowReturn chain(GstPad* pad, GstObject* parent, GstBuffer* buffer);
    GstFlowReturn chainList(GstPad* pad, GstObject* parent, GstBufferList* list);
    gboolean event(GstPad* pad, GstObject* parent, GstEvent* event);
    gboolean query(GstPad* pad, GstObject* parent, GstQuery* query);

private:
    enum class Kind { Silent, Server };
    enum class Streaming { No, Yes };
    // What the log has said of the output.
    enum class Output { NeverPlayed, Playing, Lost };

    SinkConfiguration configuration() const;
    ObjectRef<GstElement> connect();
    // Puts `sink` in place of the current sink. False when it cannot be
    // brought to the bin's state (it is let go then).
    bool install(ObjectRef<GstElement> sink, Kind kind, Streaming streaming);
    void installSilent(Streaming streaming);
    // Before data or a state change: the connected sink goes in, or the
    // failed one goes out.
    void settle(Streaming streaming);
    void checkServerBeforePlaying();
    void lose(const std::string& reason);
    void notePlayed();
    Kind currentKind() const;

    GstBin* m_bin;
    GstPad* m_pad;
    const SoundOutputSettings m_settings;
    Reconnector m_reconnector;

    mutable std::mutex m_lock;
    std::optional<std::string> m_clientName;
    StructurePointer m_streamProperties;
    bool m_sync = true;
    gint64 m_tsOffset = 0;
    GstClockTime m_latency = GST_CLOCK_TIME_NONE;
    // The sink inside the bin and what it is.
    ObjectRef<GstElement> m_current;
    Kind m_kind = Kind::Silent;
    // The current sink is a replacement that has not passed on its (second)
    // stream-start yet.
    bool m_swallowStreamStart = false;
    // Why the current server sink failed, once it has.
    std::optional<std::string> m_failure;
    Output m_output = Output::NeverPlayed;
    // The current server sink has played a buffer.
    std::atomic<bool> m_played { false };
};

} // namespace gtk::soundoutput
