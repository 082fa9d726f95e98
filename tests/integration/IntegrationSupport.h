#pragma once

// GStreamer's own reading of a recorded file, for the integration tests.

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace integration {

// What GStreamer's discoverer makes of a file.
struct Discovered {
    bool ok = false;
    std::string container; // the container's media type
    std::string audio;     // the audio stream's media type
    int channels = 0;
    int rate = 0;
    double seconds = 0;
};

inline Discovered discover(const std::string& path)
{
    Discovered result;
    GError* error = nullptr;
    gchar* uri = gst_filename_to_uri(path.c_str(), &error);
    g_clear_error(&error);
    GstDiscoverer* discoverer = gst_discoverer_new(10 * GST_SECOND, &error);
    g_clear_error(&error);
    GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri, &error);
    g_clear_error(&error);
    g_free(uri);
    if (info && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK) {
        result.ok = true;
        result.seconds = static_cast<double>(gst_discoverer_info_get_duration(info)) / GST_SECOND;
        GstDiscovererStreamInfo* top = gst_discoverer_info_get_stream_info(info);
        if (top) {
            if (GstCaps* caps = gst_discoverer_stream_info_get_caps(top)) {
                result.container = gst_structure_get_name(gst_caps_get_structure(caps, 0));
                gst_caps_unref(caps);
            }
            gst_discoverer_stream_info_unref(top);
        }
        GList* audio = gst_discoverer_info_get_audio_streams(info);
        if (audio) {
            auto* stream = GST_DISCOVERER_AUDIO_INFO(audio->data);
            result.channels = static_cast<int>(gst_discoverer_audio_info_get_channels(stream));
            result.rate = static_cast<int>(gst_discoverer_audio_info_get_sample_rate(stream));
            if (GstCaps* caps = gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(stream))) {
                result.audio = gst_structure_get_name(gst_caps_get_structure(caps, 0));
                gst_caps_unref(caps);
            }
        }
        gst_discoverer_stream_info_list_free(audio);
    }
    if (info)
        g_object_unref(info);
    g_object_unref(discoverer);
    return result;
}

// The decoded samples of a recording, measured.
struct Decoded {
    // A sample counts as sound above this magnitude (1.0 full scale).
    static constexpr double kSoundThreshold = 0.05;

    bool ok = false;
    long samples = 0;
    double peak = 0;          // largest magnitude, 1.0 full scale
    // Where each upward swing from below -threshold to above +threshold
    // happened, in samples: the cycles of a tone, without the noise around
    // zero.
    std::vector<long> swings;
    bool below = false;
    // The first and last sample above the threshold (-1: none), and the
    // longest run of samples at or below it between them.
    long firstSound = -1;
    long lastSound = -1;
    long gap = 0;
    long longestGap = 0;

    double seconds(int rate = 44100) const { return static_cast<double>(samples) / rate; }
    bool sounds() const { return firstSound >= 0; }
    double firstSoundSeconds(int rate = 44100) const { return static_cast<double>(firstSound) / rate; }
    // From the end of the last sound to the end of the recording.
    double silenceAtEndSeconds(int rate = 44100) const { return static_cast<double>(samples - lastSound - 1) / rate; }
    double longestGapSeconds(int rate = 44100) const { return static_cast<double>(longestGap) / rate; }
    // The tone's frequency while it sounds, from the mean length of its
    // cycles. Cycles more than half as long again as the median span a
    // dropout (the gap check judges those) and are left out, so that a
    // short dropout does not read as a wrong pitch.
    double frequency(int rate = 44100) const
    {
        long total = 0;
        long counted = 0;
        long longest = longestWholeCycle();
        for (long length : cycleLengths()) {
            if (length <= longest) {
                total += length;
                ++counted;
            }
        }
        return counted > 0 ? static_cast<double>(counted) * rate / static_cast<double>(total) : 0;
    }
    long cyclesSpanningDropouts() const
    {
        std::vector<long> lengths = cycleLengths();
        long longest = longestWholeCycle();
        return std::count_if(lengths.begin(), lengths.end(), [longest](long length) { return length > longest; });
    }
    std::vector<long> cycleLengths() const
    {
        std::vector<long> lengths;
        for (size_t i = 1; i < swings.size(); ++i)
            lengths.push_back(swings[i] - swings[i - 1]);
        return lengths;
    }
    // Half as long again as the median cycle.
    long longestWholeCycle() const
    {
        std::vector<long> lengths = cycleLengths();
        if (lengths.empty())
            return 0;
        std::nth_element(lengths.begin(), lengths.begin() + lengths.size() / 2, lengths.end());
        return lengths[lengths.size() / 2] * 3 / 2;
    }
};

namespace detail {

inline void measureBuffer(GstElement*, GstBuffer* buffer, GstPad*, gpointer data)
{
    auto* decoded = static_cast<Decoded*>(data);
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return;
    const auto* samples = reinterpret_cast<const gint16*>(map.data);
    for (gsize i = 0; i < map.size / 2; ++i) {
        gint16 sample = samples[i];
        decoded->peak = std::max(decoded->peak, std::abs(static_cast<double>(sample)) / 32768.0);
        double magnitude = std::abs(static_cast<double>(sample)) / 32768.0;
        if (sample < -Decoded::kSoundThreshold * 32768.0) {
            decoded->below = true;
        } else if (sample > Decoded::kSoundThreshold * 32768.0 && decoded->below) {
            decoded->below = false;
            decoded->swings.push_back(decoded->samples);
        }
        if (magnitude > Decoded::kSoundThreshold) {
            if (decoded->firstSound < 0)
                decoded->firstSound = decoded->samples;
            decoded->longestGap = std::max(decoded->longestGap, decoded->gap);
            decoded->lastSound = decoded->samples;
            decoded->gap = 0;
        } else if (decoded->firstSound >= 0) {
            ++decoded->gap;
        }
        ++decoded->samples;
    }
    gst_buffer_unmap(buffer, &map);
}

} // namespace detail

// Decodes an MP4 with Apple Lossless audio to mono 16-bit samples.
inline Decoded decodeAppleLossless(const std::string& path)
{
    Decoded decoded;
    GError* error = nullptr;
    std::string description = "filesrc name=in ! qtdemux ! avdec_alac ! audioconvert ! audio/x-raw,format=S16LE,channels=1 ! fakesink name=out sync=false signal-handoffs=true";
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    g_clear_error(&error);
    if (!pipeline)
        return decoded;
    GstElement* in = gst_bin_get_by_name(GST_BIN(pipeline), "in");
    g_object_set(in, "location", path.c_str(), nullptr);
    gst_object_unref(in);
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    g_signal_connect(out, "handoff", G_CALLBACK(detail::measureBuffer), &decoded);
    gst_object_unref(out);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    decoded.ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return decoded;
}

} // namespace integration
