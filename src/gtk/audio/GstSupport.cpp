/*
 * Wraps GStreamer's C calls so that references and GErrors are released by their owners, and
 * failure comes back as an empty result, false or a base::Error. A replacement device starts as
 * text from the environment, is parsed into a bin, and can then have its sources made live by a
 * walk over its elements. A file is judged by turning its path into a URI and letting the
 * discoverer read it. ensureGStreamer() has to succeed before the helpers that make or inspect
 * GStreamer objects are used.
 */
#include "gtk/audio/GstSupport.h"

#include "gtk/support/Guard.h"

#include <gst/pbutils/pbutils.h>

#include <cstdlib>

namespace gtk {

namespace {

// How long GStreamer may take to read a file's streams. A local file of our
// own takes a few milliseconds.
constexpr GstClockTime kDiscoverTimeout = 3 * GST_SECOND;

} // namespace

std::optional<std::string> descriptionFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

// Cheap to call before each use: once GStreamer is up it returns at once. `why` may be null, and
// is written only on failure.
bool ensureGStreamer(std::string* why)
{
    if (gst_is_initialized())
        return true;
    g_autoptr(GError) error = nullptr;
    if (gst_init_check(nullptr, nullptr, &error))
        return true;
    if (why)
        *why = error ? error->message : "GStreamer could not be initialised";
    return false;
}

GRef<GstElement> adoptFloating(GstElement* element)
{
    if (!element)
        return nullptr;
    // Sinking turns the floating reference into a full one, which adopt() then owns. An element
    // that is no longer floating would gain an extra reference here and leak.
    return adopt(GST_ELEMENT(gst_object_ref_sink(element)));
}

GRef<GstElement> elementFromDescription(const std::string& description, GError** error)
{
    // TRUE asks for the ghost pads. The parser can return a bin and still set an error, so the
    // check below works only when the caller passes a non-null `error`.
    GRef<GstElement> element = adoptFloating(gst_parse_bin_from_description(description.c_str(), TRUE, error));
    if (!element)
        return nullptr;
    // A description the parser accepted only in part is refused too.
    if (error && *error)
        return nullptr;
    return element;
}

namespace {

void visitItem(const GValue* item, gpointer visit)
{
    // The GValue keeps its reference; a visitor that stores the element must take its own.
    guarded("visiting an element", [&] {
        (*static_cast<const std::function<void(GstElement*)>*>(visit))(GST_ELEMENT(g_value_get_object(item)));
    });
}

} // namespace

void forEachElement(GstElement* element, const std::function<void(GstElement*)>& visit)
{
    visit(element);
    if (!GST_IS_BIN(element))
        return;
    g_autoptr(GstIterator) it = gst_bin_iterate_recurse(GST_BIN(element));
    // A bin that changes during the walk gives RESYNC, and the walk restarts from the beginning.
    // `visit` can therefore see an element twice and must tolerate that.
    while (gst_iterator_foreach(it, visitItem, const_cast<std::function<void(GstElement*)>*>(&visit)) == GST_ITERATOR_RESYNC)
        gst_iterator_resync(it);
}

void makeSourcesLive(GstElement* element)
{
    forEachElement(element, [](GstElement* inside) {
        if (!GST_OBJECT_FLAG_IS_SET(inside, GST_ELEMENT_FLAG_SOURCE))
            return;
        // Setting a property the element lacks would draw a GLib warning.
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(inside), "is-live"))
            g_object_set(inside, "is-live", TRUE, nullptr);
    });
}

std::optional<std::string> uriForPath(const std::string& path)
{
    g_autoptr(GError) error = nullptr;
    g_autofree gchar* uri = gst_filename_to_uri(path.c_str(), &error);
    if (!uri)
        return std::nullopt;
    return std::string(uri);
}

bool holdsPlayableAudio(const std::string& uri)
{
    g_autoptr(GError) error = nullptr;
    GRef<GstDiscoverer> discoverer = adopt(gst_discoverer_new(kDiscoverTimeout, &error));
    if (!discoverer)
        return false;
    GRef<GstDiscovererInfo> info = adopt(gst_discoverer_discover_uri(discoverer.get(), uri.c_str(), &error));
    if (!info || gst_discoverer_info_get_result(info.get()) != GST_DISCOVERER_OK)
        return false;
    g_autolist(GstDiscovererStreamInfo) audio = gst_discoverer_info_get_audio_streams(info.get());
    GstClockTime duration = gst_discoverer_info_get_duration(info.get());
    // GST_CLOCK_TIME_NONE is the largest 64-bit value, so `> 0` alone would let an unknown length
    // through.
    return audio && duration != GST_CLOCK_TIME_NONE && duration > 0;
}

base::Error errorFromGError(const GError* error, const std::string& what)
{
    base::Error result;
    if (error) {
        result.domain = g_quark_to_string(error->domain);
        result.code = error->code;
        result.localizedDescription = what + ": " + error->message;
    } else {
        // A failure without a GError still gets a valid domain and code.
        result.domain = g_quark_to_string(GST_CORE_ERROR);
        result.code = GST_CORE_ERROR_FAILED;
        result.localizedDescription = what;
    }
    return result;
}

std::string messageText(GstMessage* message, GError** errorOut)
{
    g_autoptr(GError) error = nullptr;
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
        gst_message_parse_error(message, &error, nullptr);
    else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_WARNING)
        gst_message_parse_warning(message, &error, nullptr);
    // Copied before the GError is handed over, which leaves `error` null. Other message types give
    // an empty text and a null GError.
    std::string text = error ? error->message : "";
    if (errorOut)
        *errorOut = static_cast<GError*>(g_steal_pointer(&error));
    return text;
}

} // namespace gtk
