/*
 * Turns raw audio buffers, each stamped with its frame position, into a finished ALAC file in an
 * MP4 container. create() builds and starts the encoding pipeline, push() and pushSilence() feed
 * its source, and endOfStream() lets the muxer complete the file. The end, success or failure,
 * arrives as a bus message, which the main loop's watch, poll() or waitUntilFinished() may take.
 * Each passes it to handle(), which records the first one and shuts the pipeline down, so they
 * agree on one outcome.
 */
#include "gtk/audio/GstRecordingWriter.h"

#include "gtk/audio/GstSupport.h"
#include "gtk/support/Guard.h"

#include <gst/app/gstappsrc.h>
#include <gst/audio/audio.h>

#include <algorithm>

namespace gtk {

namespace {

constexpr const char* kAppSource = "appsrc";
constexpr const char* kFileSink = "filesink";

// The longest buffer of silence pushed at once.
constexpr std::int64_t kSilenceChunkSeconds = 1;

} // namespace

std::unique_ptr<GstRecordingWriter> GstRecordingWriter::create(PartialRecording partial, GstCaps* caps, std::string* why)
{
    // Copied first, because build() takes the partial recording away and the path is still needed
    // to discard it. By then build() has released its pipeline, so nothing holds the file open.
    std::string path = partial.path();
    std::unique_ptr<GstRecordingWriter> writer = build(std::move(partial), caps, why);
    if (!writer)
        discardRecording(path);
    return writer;
}

std::unique_ptr<GstRecordingWriter> GstRecordingWriter::build(PartialRecording partial, GstCaps* caps, std::string* why)
{
    const std::string path = partial.path();
    GstAudioInfo info;
    if (!gst_audio_info_from_caps(&info, caps)) {
        *why = "the recording's format is not raw audio";
        return nullptr;
    }
    GRef<GstElement> pipeline = adoptFloating(gst_pipeline_new("recording-writer"));
    GstElement* previous = nullptr;
    // In the order the data flows. Each element is named after its factory, which is what the
    // lookups by name below rely on. The pipeline owns an element once it is added, so an early
    // return frees those made so far.
    for (const char* name : { kAppSource, "avenc_alac", "mp4mux", kFileSink }) {
        GstElement* element = gst_element_factory_make(name, name);
        if (!element) {
            *why = std::string("the GStreamer element ") + name + " is missing";
            return nullptr;
        }
        gst_bin_add(GST_BIN(pipeline.get()), element);
        if (previous && !gst_element_link(previous, element)) {
            *why = std::string("the audio cannot be passed on to ") + name;
            return nullptr;
        }
        previous = element;
    }
    GRef<GstElement> source = adopt(gst_bin_get_by_name(GST_BIN(pipeline.get()), kAppSource));
    // Every buffer comes stamped with its place in the recording; the queue
    // is not bounded, as the encoder is much faster than the microphone.
    g_object_set(source.get(), "caps", caps, "format", GST_FORMAT_TIME, "is-live", FALSE, "block", FALSE, "max-bytes", guint64(0), nullptr);
    GRef<GstElement> sink = adopt(gst_bin_get_by_name(GST_BIN(pipeline.get()), kFileSink));
    // Without sync the sink writes data as it arrives instead of waiting for each timestamp to
    // come due on the clock.
    g_object_set(sink.get(), "location", path.c_str(), "sync", FALSE, nullptr);

    // Made before the pipeline starts, so that the bus watch is in place and a failed start is
    // cleaned up by the destructor.
    std::unique_ptr<GstRecordingWriter> writer(new GstRecordingWriter(std::move(partial), std::move(pipeline), std::move(source), GST_AUDIO_INFO_RATE(&info), GST_AUDIO_INFO_BPF(&info)));
    if (gst_element_set_state(writer->m_pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // Taken from the bus directly, since the caller needs the reason now and not when the main
        // loop next runs.
        GRef<GstMessage> message = adopt(gst_bus_pop_filtered(writer->bus().get(), GST_MESSAGE_ERROR));
        *why = message ? messageText(message.get()) : "the file " + path + " cannot be opened";
        return nullptr;
    }
    return writer;
}

GstRecordingWriter::GstRecordingWriter(PartialRecording partial, GRef<GstElement> pipeline, GRef<GstElement> source, int rate, int bytesPerFrame)
    : m_partial(std::move(partial))
    , m_pipeline(std::move(pipeline))
    , m_source(std::move(source))
    , m_rate(rate)
    , m_bytesPerFrame(bytesPerFrame)
{
    gst_bus_add_watch(bus().get(), onBusMessage, this);
}

GstRecordingWriter::~GstRecordingWriter()
{
    // Stops the streaming threads before the watch and the members go. Harmless if handle() has
    // already done it.
    gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
    gst_bus_remove_watch(bus().get());
}

GRef<GstBus> GstRecordingWriter::bus() const
{
    return adopt(gst_element_get_bus(m_pipeline.get()));
}

// Converts a frame position to nanoseconds, rounded to the nearest: at 44100 Hz frame 100 is at
// 2267574 and frame 200 at 4535147.
GstClockTime GstRecordingWriter::timeOf(std::int64_t frames) const
{
    return gst_util_uint64_scale_round(static_cast<guint64>(frames), GST_SECOND, static_cast<guint64>(m_rate));
}

void GstRecordingWriter::push(GstBuffer* buffer, std::int64_t skip, std::int64_t frames, std::int64_t at)
{
    if (frames <= 0)
        return;
    // The region is counted in bytes: with 2 bytes per frame, a skip of 441 frames starts at byte
    // 882. Only the memory is taken over, not the capture timestamps, and the caller's buffer
    // stays unchanged.
    GstBuffer* part = gst_buffer_copy_region(buffer, GST_BUFFER_COPY_MEMORY, static_cast<gsize>(skip * m_bytesPerFrame), static_cast<gsize>(frames * m_bytesPerFrame));
    if (!part)
        return;
    GST_BUFFER_PTS(part) = timeOf(at);
    // The difference of two rounded positions, not a rounded length, so each buffer ends exactly
    // where the next begins. At 44100 Hz frames 100 to 200 last 2267573 ns, though 100 frames from
    // 0 last 2267574.
    GST_BUFFER_DURATION(part) = timeOf(at + frames) - timeOf(at);
    // Takes the buffer.
    gst_app_src_push_buffer(GST_APP_SRC(m_source.get()), part);
}

void GstRecordingWriter::pushSilence(std::int64_t frames, std::int64_t at)
{
    std::int64_t chunk = kSilenceChunkSeconds * m_rate;
    // At 44100 Hz, 100000 frames go out as 44100, 44100 and 11800. Zero or fewer push nothing.
    while (frames > 0) {
        std::int64_t count = std::min(frames, chunk);
        gsize size = static_cast<gsize>(count * m_bytesPerFrame);
        GstBuffer* silence = gst_buffer_new_allocate(nullptr, size, nullptr);
        gst_buffer_memset(silence, 0, 0, size);
        GST_BUFFER_PTS(silence) = timeOf(at);
        GST_BUFFER_DURATION(silence) = timeOf(at + count) - timeOf(at);
        gst_app_src_push_buffer(GST_APP_SRC(m_source.get()), silence);
        frames -= count;
        at += count;
    }
}

void GstRecordingWriter::endOfStream()
{
    // Buffers already queued are still encoded first. The end message comes only after the muxer
    // has completed the file and the sink has taken it.
    gst_app_src_end_of_stream(GST_APP_SRC(m_source.get()));
}

// Returns true only for the message that ends the recording; otherwise the two results are left
// untouched.
bool GstRecordingWriter::handle(GstMessage* message, Outcome* outcome, std::string* failure)
{
    // Only the first end counts.
    if (m_outcome != Outcome::Pending)
        return false;
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR:
        m_outcome = Outcome::Failed;
        m_failure = messageText(message);
        break;
    case GST_MESSAGE_EOS:
        m_outcome = Outcome::Finished;
        break;
    default:
        return false;
    }
    // Closes the file before anyone learns of the outcome, so a caller may move or discard it at
    // once.
    gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
    *outcome = m_outcome;
    *failure = m_failure;
    return true;
}


// Blocks the calling thread. Pending means the time ran out: the pipeline goes on, and its end can
// still arrive through the watch or poll(). An end taken here is returned and does not call
// m_onEnded.
GstRecordingWriter::Outcome GstRecordingWriter::waitUntilFinished(GstClockTime timeout, std::string* failure)
{
    gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeout / GST_USECOND);
    while (m_outcome == Outcome::Pending) {
        gint64 left = deadline - g_get_monotonic_time();
        if (left <= 0)
            break;
        GRef<GstMessage> message = adopt(gst_bus_timed_pop_filtered(bus().get(), static_cast<GstClockTime>(left) * GST_USECOND,
            static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS)));
        if (!message)
            break;
        Outcome outcome;
        std::string reason;
        // The loop and the return value read the members that handle() sets, so its two results
        // are not needed here.
        handle(message.get(), &outcome, &reason);
    }
    *failure = m_failure;
    return m_outcome;
}

// Takes an end that is already waiting on the bus, without blocking, and reports it as the watch
// would.
void GstRecordingWriter::poll()
{
    if (m_outcome != Outcome::Pending)
        return;
    GRef<GstMessage> message = adopt(gst_bus_pop_filtered(bus().get(), static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS)));
    if (!message)
        return;
    Outcome outcome;
    std::string failure;
    if (!handle(message.get(), &outcome, &failure))
        return;
    // The writer may be gone once this returns.
    auto onEnded = m_onEnded;
    if (onEnded)
        onEnded(outcome, failure);
}

gboolean GstRecordingWriter::onBusMessage(GstBus*, GstMessage* message, gpointer self)
{
    return guarded("recording writer bus message", gboolean(G_SOURCE_CONTINUE), [&]() -> gboolean {
        auto* writer = static_cast<GstRecordingWriter*>(self);
        Outcome outcome;
        std::string failure;
        if (!writer->handle(message, &outcome, &failure))
            return G_SOURCE_CONTINUE;
        // The writer may be gone once this returns.
        auto onEnded = writer->m_onEnded;
        if (onEnded)
            onEnded(outcome, failure);
        // The outcome is settled, so there is nothing left to watch for.
        return G_SOURCE_REMOVE;
    });
}

} // namespace gtk
