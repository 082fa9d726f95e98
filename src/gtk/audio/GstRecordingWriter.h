#pragma once

// The encoder of one recording: raw audio pushed in, Apple Lossless
// (avenc_alac) in MP4 (mp4mux) out, into one file. The file is complete and
// plays once the writer has finished, after endOfStream(): the muxer writes
// the file's index last.

#include "gtk/audio/RecordingFiles.h"
#include "gtk/support/GRef.h"

#include <gst/gst.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace gtk {

class GstRecordingWriter {
public:
    // How a finish went: Finished (the file is complete), Failed (the file
    // could not be written), Pending (not yet).
    enum class Outcome { Finished, Failed, Pending };

    // A writer into the partial file `partial` of raw audio as `caps`
    // describe, which holds the file's lock until it goes away; nothing,
    // with the reason in `*why` and the partial file removed, when the
    // pipeline cannot be made.
    static std::unique_ptr<GstRecordingWriter> create(PartialRecording partial, GstCaps* caps, std::string* why);

    // Called on the main loop when the writer finishes or fails without
    // anyone waiting for it (waitUntilFinished()), with the reason of a
    // failure; the writer may be destroyed in it.
    void setOnEnded(std::function<void(Outcome, const std::string&)> onEnded) { m_onEnded = std::move(onEnded); }
    ~GstRecordingWriter();

    GstRecordingWriter(const GstRecordingWriter&) = delete;
    GstRecordingWriter& operator=(const GstRecordingWriter&) = delete;

    // From any thread, in order: `frames` frames of `buffer` from frame
    // `skip` on, as frames `at` and following of the recording; silence;
    // the end.
    void push(GstBuffer* buffer, std::int64_t skip, std::int64_t frames, std::int64_t at);
    void pushSilence(std::int64_t frames, std::int64_t at);
    void endOfStream();

    // Waits up to `timeout` for the muxer to finish the file after
    // endOfStream(); a failure's reason goes to `*failure`.
    Outcome waitUntilFinished(GstClockTime timeout, std::string* failure);
    // Handles what the pipeline reported since the main loop last looked.
    void poll();

    const std::string& path() const { return m_partial.path(); }
    int rate() const { return m_rate; }
    int bytesPerFrame() const { return m_bytesPerFrame; }

private:
    static std::unique_ptr<GstRecordingWriter> build(PartialRecording partial, GstCaps* caps, std::string* why);
    GstRecordingWriter(PartialRecording partial, GRef<GstElement> pipeline, GRef<GstElement> source, int rate, int bytesPerFrame);

    GstClockTime timeOf(std::int64_t frames) const;
    GRef<GstBus> bus() const;
    // Returns whether `message` ended the writer.
    bool handle(GstMessage* message, Outcome* outcome, std::string* failure);
    static gboolean onBusMessage(GstBus* bus, GstMessage* message, gpointer self);

    PartialRecording m_partial;
    GRef<GstElement> m_pipeline;
    GRef<GstElement> m_source;
    int m_rate;
    int m_bytesPerFrame;
    std::function<void(Outcome, const std::string&)> m_onEnded;
    Outcome m_outcome = Outcome::Pending;
    std::string m_failure;
};

} // namespace gtk
