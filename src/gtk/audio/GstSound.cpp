#include "gtk/audio/GstSound.h"

#include "gtk/audio/GstSupport.h"
#include "gtk/support/GRef.h"
#include "gtk/support/Guard.h"

#include <sys/stat.h>

namespace gtk {

namespace {

// Audio only, with playbin's own volume control rather than the sink's.
constexpr const char* kPlaybinFlags = "audio+soft-volume";

} // namespace

// The pipeline and what the main loop has seen of it. It outlives its
// GstSound when that is let go while playing.
struct GstSound::Playback {
    GRef<GstElement> playbin;
    platform::Log& log;
    bool playing = false;
    // The GstSound is gone; the playback ends by itself.
    bool orphaned = false;

    Playback(GRef<GstElement> element, platform::Log& log)
        : playbin(std::move(element))
        , log(log)
    {
    }

    ~Playback()
    {
        gst_element_set_state(playbin.get(), GST_STATE_NULL);
        gst_bus_remove_watch(bus().get());
    }

    GRef<GstBus> bus() const { return adopt(gst_element_get_bus(playbin.get())); }

    // Returns whether this playback has ended and been released.
    bool handle(GstMessage* message)
    {
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR:
            log.log("Playback failed: " + messageText(message));
            [[fallthrough]];
        case GST_MESSAGE_EOS:
            if (!playing)
                return false;
            playing = false;
            gst_element_set_state(playbin.get(), GST_STATE_NULL);
            if (orphaned) {
                delete this;
                return true;
            }
            return false;
        default:
            return false;
        }
    }

    void poll()
    {
        GRef<GstBus> messages = bus();
        while (GRef<GstMessage> message = adopt(gst_bus_pop_filtered(messages.get(), static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS))))
            handle(message.get());
    }

    static gboolean onBusMessage(GstBus*, GstMessage* message, gpointer data)
    {
        return guarded("sound bus message", gboolean(G_SOURCE_CONTINUE), [&]() -> gboolean {
            // An orphan deletes itself on its last message and with it the
            // watch; nothing here may touch it after that.
            bool released = static_cast<Playback*>(data)->handle(message);
            return released ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
        });
    }
};

GstSound::GstSound(const std::string& uri, platform::Log& log)
{
    GRef<GstElement> playbin = adoptFloating(gst_element_factory_make("playbin", nullptr));
    g_object_set(playbin.get(), "uri", uri.c_str(), nullptr);
    gst_util_set_object_arg(G_OBJECT(playbin.get()), "flags", kPlaybinFlags);
    if (std::optional<std::string> description = descriptionFromEnvironment(kAudioSinkVariable)) {
        g_autoptr(GError) error = nullptr;
        if (GRef<GstElement> sink = elementFromDescription(*description, &error))
            g_object_set(playbin.get(), "audio-sink", sink.get(), nullptr);
        else
            log.log("The audio sink \"" + *description + "\" cannot be made: " + (error ? error->message : "unknown error"));
    }
    m_playback = std::make_unique<Playback>(std::move(playbin), log);
    gst_bus_add_watch(m_playback->bus().get(), Playback::onBusMessage, m_playback.get());
}

GstSound::~GstSound()
{
    m_playback->poll();
    if (m_playback->playing) {
        // The playback deletes itself when it ends.
        m_playback->orphaned = true;
        (void)m_playback.release();
    }
}

bool GstSound::play()
{
    m_playback->poll();
    if (m_playback->playing)
        return false;
    // From the start, also after an earlier playback ended.
    GstElement* playbin = m_playback->playbin.get();
    gst_element_set_state(playbin, GST_STATE_NULL);
    if (gst_element_set_state(playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(playbin, GST_STATE_NULL);
        return false;
    }
    m_playback->playing = true;
    return true;
}

bool GstSound::stop()
{
    m_playback->poll();
    bool was = m_playback->playing;
    m_playback->playing = false;
    gst_element_set_state(m_playback->playbin.get(), GST_STATE_NULL);
    return was;
}

bool GstSound::isPlaying() const
{
    m_playback->poll();
    return m_playback->playing;
}

std::unique_ptr<platform::Sound> GstSoundFactory::initWithContentsOfFile(const std::string& path, bool)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0)
        return nullptr;
    if (!ensureGStreamer(nullptr))
        return nullptr;
    if (!adopt(gst_element_factory_find("playbin")))
        return nullptr;
    std::optional<std::string> uri = uriForPath(path);
    if (!uri || !holdsPlayableAudio(*uri))
        return nullptr;
    return std::make_unique<GstSound>(*uri, m_log);
}

} // namespace gtk
