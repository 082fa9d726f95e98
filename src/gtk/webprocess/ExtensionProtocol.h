#pragma once

// What the movie view and its web-process extension say to each other. The
// extension (libbrindlewick-webprocess.so in the bundle's
// Contents/Frameworks/WebProcess) is loaded by WebKit into the web process
// that plays the course, before the page starts; it registers the
// application's sound output there (gtk/soundoutput), so that the page's
// Web Audio plays through it, and sends the lines it has for the log to the
// view, which writes them into the application's log.

namespace gtk::webprocess {

// The extensions' folder, under the bundle's path.
inline constexpr const char* kExtensionFolder = "/Contents/Frameworks/WebProcess";

// The initialisation data the view hands the extension: a dictionary
// (a{sv}) of these strings.
inline constexpr const char* kApplicationNameKey = "application-name";
inline constexpr const char* kIconNameKey = "icon-name";

// A message from the extension to the view: one line for the log, its
// parameter a string.
inline constexpr const char* kLogMessageName = "brindlewick.log";

} // namespace gtk::webprocess
