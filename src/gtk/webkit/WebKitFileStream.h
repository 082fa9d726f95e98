#pragma once

// A file as the body of a scheme response, read piece by piece as WebKit
// asks for it (8 KiB at a time) instead of whole before the response goes
// out: the player's WebAssembly (14 MB) took some 20 ms to read into
// memory, all of it before the page had the first byte.
//
// The stream is pollable and always readable, so that GLib reads it in the
// main loop, as it reads a memory stream, rather than handing each piece
// to a worker thread. A read that fails fails the response.

#include "gtk/support/GRef.h"
#include "posix/Files.h"

#include <gio/gio.h>

namespace gtk {

// A stream over `file` from its current position; it owns the file and
// closes it with the stream.
GRef<GInputStream> fileInputStream(posix::FileHandle file);

} // namespace gtk
