#include "gtk/audio/GstSound.h"

#include "gtk/audio/GstSupport.h"

#include <gst/pbutils/pbutils.h>

#include <sys/stat.h>

namespace gtk {

namespace {

// How long the factory waits for GStreamer to read a file's streams. A local
// file of our own takes a few milliseconds.
constexpr GstClockTime kDiscoverTimeout = 3 * GST_SECOND;

// Whether the file at `uri` decodes as audio of some length.
bool holdsPlayableAudio(const std::string& uri)
{
    GError* error = nullptr;
    GstDiscoverer* discoverer = gst_discoverer_new(kDiscoverTimeout, &error);
    if (!discoverer) {
        g_clear_error(&error);
        return false;
    }
    GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri.c_str(), &error);
    g_clear_error(&error);
    bool playable = false;
    if (info && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK) {
        GList* audio = gst_discoverer_info_get_audio_streams(info);
        GstClockTime duration = gst_discoverer_info_get_duration(info);
        playable = audio && duration != GST_CLOCK_TIME_NONE && duration > 0;
        gst_discoverer_stream_info_list_free(audio);
    }
    if (info)
        g_object_unref(info);
    g_object_unref(discoverer);
    return playable;
}

} // namespace

// The pipeline and what the main loop has seen of it. It outlives its
// GstSound when that is let go while playing.
struct GstSound::Playback {
    GstElement* playbin = nullptr;
    bool playing = false;
    // The GstSound is gone; the playback ends by itself.
    bool orphaned = false;

    ~Playback()
    {
        gst_element_set_state(playbin, GST_STATE_NULL);
        GstBus* bus = gst_element_get_bus(playbin);
        gst_bus_remove_watch(bus);
        gst_object_unref(bus);
        gst_object_unref(playbin);
    }

    // Returns whether this playback has ended and been released.
    bool handle(GstMessage* message)
    {
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR:
            g_warning("Playback failed: %s", messageText(message).c_str());
            [[fallthrough]];
        case GST_MESSAGE_EOS:
            if (!playing)
                return false;
            playing = false;
            gst_element_set_state(playbin, GST_STATE_NULL);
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
        GstBus* bus = gst_element_get_bus(playbin);
        while (GstMessage* message = gst_bus_pop_filtered(bus, static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS))) {
            handle(message);
            gst_message_unref(message);
        }
        gst_object_unref(bus);
    }

    static gboolean onBusMessage(GstBus*, GstMessage* message, gpointer data)
    {
        // An orphan deletes itself on its last message and with it the
        // watch; nothing here may touch it after that.
        bool released = static_cast<Playback*>(data)->handle(message);
        return released ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
    }
};

GstSound::GstSound(std::string uri)
    : m_playback(new Playback)
{
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    m_playback->playbin = GST_ELEMENT(gst_object_ref_sink(playbin));
    g_object_set(playbin, "uri", uri.c_str(), nullptr);
    gst_util_set_object_arg(G_OBJECT(playbin), "flags", "audio+soft-volume");
    if (std::optional<std::string> description = descriptionFromEnvironment(kAudioSinkVariable)) {
        GError* error = nullptr;
        if (GstElement* sink = elementFromDescription(*description, &error))
            g_object_set(playbin, "audio-sink", sink, nullptr);
        else
            g_warning("The audio sink \"%s\" cannot be made: %s", description->c_str(), error ? error->message : "unknown error");
        g_clear_error(&error);
    }
    GstBus* bus = gst_element_get_bus(playbin);
    gst_bus_add_watch(bus, Playback::onBusMessage, m_playback);
    gst_object_unref(bus);
}

GstSound::~GstSound()
{
    m_playback->poll();
    if (m_playback->playing)
        m_playback->orphaned = true;
    else
        delete m_playback;
}

bool GstSound::play()
{
    m_playback->poll();
    if (m_playback->playing)
        return false;
    // From the start, also after an earlier playback ended.
    gst_element_set_state(m_playback->playbin, GST_STATE_NULL);
    if (gst_element_set_state(m_playback->playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(m_playback->playbin, GST_STATE_NULL);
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
    gst_element_set_state(m_playback->playbin, GST_STATE_NULL);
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
    GstElementFactory* playbin = gst_element_factory_find("playbin");
    if (!playbin)
        return nullptr;
    gst_object_unref(playbin);
    GError* error = nullptr;
    gchar* uri = gst_filename_to_uri(path.c_str(), &error);
    g_clear_error(&error);
    if (!uri)
        return nullptr;
    std::string text(uri);
    g_free(uri);
    if (!holdsPlayableAudio(text))
        return nullptr;
    return std::make_unique<GstSound>(text);
}

} // namespace gtk
