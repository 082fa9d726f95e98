#pragma once

// How the application's streams are named on the sound server: the client
// name, which the server shows as the stream's application.name, and the
// icon in the stream's properties (application.icon_name), which mixers
// show beside it.

#include <gst/gst.h>

#include <string>

namespace gtk {

// Names the stream of an element that has the properties for it (pulsesink,
// pulsesrc: client-name and stream-properties): its client name becomes
// `applicationName` (unless that is empty), and `iconName` is added to its
// stream properties as application.icon_name unless they hold one already.
// An element without those properties is left as it is. Call while the
// element is in NULL or READY: the names are used when it connects.
void nameSoundStream(GstElement* element, const std::string& applicationName, const std::string& iconName);

namespace soundoutput {

// A copy of `properties` (a new, empty "stream-properties" structure when
// there are none) with application.icon_name set to `iconName`, unless it
// is empty or `properties` has one already. The caller owns the result.
GstStructure* streamPropertiesWithIcon(const GstStructure* properties, const std::string& iconName);

} // namespace soundoutput

} // namespace gtk
