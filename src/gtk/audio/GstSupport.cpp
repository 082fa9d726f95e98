#include "gtk/audio/GstSupport.h"

#include "gtk/support/Guard.h"

#include <cstdlib>

namespace gtk {

std::optional<std::string> descriptionFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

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
    return adopt(GST_ELEMENT(gst_object_ref_sink(element)));
}

GRef<GstElement> elementFromDescription(const std::string& description, GError** error)
{
    GRef<GstElement> element = adoptFloating(gst_parse_bin_from_description(description.c_str(), TRUE, error));
    if (!element)
        return nullptr;
    // A description the parser accepted only in part is refused too.
    if (error && *error)
        return nullptr;
    return element;
}

namespace {

void makeLiveIfSource(const GValue* item, gpointer)
{
    guarded("making a source live", [&] {
        auto* element = GST_ELEMENT(g_value_get_object(item));
        if (!GST_OBJECT_FLAG_IS_SET(element, GST_ELEMENT_FLAG_SOURCE))
            return;
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "is-live"))
            g_object_set(element, "is-live", TRUE, nullptr);
    });
}

} // namespace

void makeSourcesLive(GstElement* element)
{
    if (!GST_IS_BIN(element)) {
        g_auto(GValue) item = G_VALUE_INIT;
        g_value_init(&item, GST_TYPE_ELEMENT);
        g_value_set_object(&item, element);
        makeLiveIfSource(&item, nullptr);
        return;
    }
    g_autoptr(GstIterator) it = gst_bin_iterate_recurse(GST_BIN(element));
    while (gst_iterator_foreach(it, makeLiveIfSource, nullptr) == GST_ITERATOR_RESYNC)
        gst_iterator_resync(it);
}

base::Error errorFromGError(const GError* error, const std::string& what)
{
    base::Error result;
    if (error) {
        result.domain = g_quark_to_string(error->domain);
        result.code = error->code;
        result.localizedDescription = what + ": " + error->message;
    } else {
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
    std::string text = error ? error->message : "";
    if (errorOut)
        *errorOut = static_cast<GError*>(g_steal_pointer(&error));
    return text;
}

} // namespace gtk
