/*
 * Labels a GStreamer sound element by checking at run time which properties it has, so elements of
 * different kinds can be passed in. The stream properties are read, extended in a copy and written
 * back whole, which keeps the fields already there.
 */
#include "gtk/soundoutput/StreamIdentity.h"

namespace gtk {

namespace {

constexpr const char* kIconNameProperty = "application.icon_name";

bool hasProperty(GstElement* element, const char* name)
{
    return g_object_class_find_property(G_OBJECT_GET_CLASS(element), name);
}

} // namespace

namespace soundoutput {

GstStructure* streamPropertiesWithIcon(const GstStructure* properties, const std::string& iconName)
{
    GstStructure* result = properties ? gst_structure_copy(properties) : gst_structure_new_empty("stream-properties");
    if (!iconName.empty() && !gst_structure_has_field(result, kIconNameProperty))
        gst_structure_set(result, kIconNameProperty, G_TYPE_STRING, iconName.c_str(), nullptr);
    return result;
}

} // namespace soundoutput

void nameSoundStream(GstElement* element, const std::string& applicationName, const std::string& iconName)
{
    if (!applicationName.empty() && hasProperty(element, "client-name"))
        g_object_set(element, "client-name", applicationName.c_str(), nullptr);
    GParamSpec* property = g_object_class_find_property(G_OBJECT_GET_CLASS(element), "stream-properties");
    // The type is checked too, because the calls below pass GstStructure pointers through untyped
    // varargs.
    if (!property || G_PARAM_SPEC_VALUE_TYPE(property) != GST_TYPE_STRUCTURE)
        return;
    GstStructure* current = nullptr;
    g_object_get(element, "stream-properties", &current, nullptr);
    GstStructure* named = soundoutput::streamPropertiesWithIcon(current, iconName);
    // Setting a boxed property copies it, and g_object_get returned a copy as well, so both
    // structures are still owned here and must be freed.
    g_object_set(element, "stream-properties", named, nullptr);
    gst_structure_free(named);
    if (current)
        gst_structure_free(current);
}

} // namespace gtk
