/*
 * Wraps a posix::FileHandle in a GInputStream subclass, registered with GObject on first use.
 * Blocking and non-blocking reads both end in readFile, and closing and finalizing both end in
 * closeFile. The file pointer is the only state: null means closed, and a read then fails with
 * G_IO_ERROR_CLOSED.
 */
#include "gtk/webkit/WebKitFileStream.h"

#include "gtk/support/Guard.h"

#include <memory>

namespace gtk {

namespace {

struct BrindlewickFileStream {
    GInputStream parent;
    // Owned through a raw pointer, since GObject allocates the instance itself and runs no C++
    // constructor or destructor for it.
    posix::FileHandle* file;
};

struct BrindlewickFileStreamClass {
    GInputStreamClass parentClass;
};

void fileStreamPollableInit(GPollableInputStreamInterface* interface);

G_DEFINE_TYPE_WITH_CODE(BrindlewickFileStream, brindlewick_file_stream, G_TYPE_INPUT_STREAM,
    G_IMPLEMENT_INTERFACE(G_TYPE_POLLABLE_INPUT_STREAM, fileStreamPollableInit))

BrindlewickFileStream* asFileStream(gpointer object)
{
    return G_TYPE_CHECK_INSTANCE_CAST(object, brindlewick_file_stream_get_type(), BrindlewickFileStream);
}

void closeFile(BrindlewickFileStream* stream)
{
    delete stream->file;
    // Clearing the pointer lets finalize follow a close: the second delete then gets null and does
    // nothing.
    stream->file = nullptr;
}

gssize readFile(BrindlewickFileStream* stream, void* buffer, gsize count, GError** error)
{
    if (!stream->file) {
        g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_CLOSED, "The file is closed");
        return -1;
    }
    // An exception must not reach GLib's C code, so it becomes -1 and is reported below like a
    // failed read. A result of 0 passes through, which GInputStream takes as the end of the
    // stream.
    std::int64_t read = guarded("file stream read", std::int64_t(-1), [&] { return stream->file->readDataOfLength(static_cast<std::uint8_t*>(buffer), count); });
    if (read < 0) {
        g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, "The file cannot be read");
        return -1;
    }
    return gssize(read);
}

gssize fileStreamRead(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError** error)
{
    return readFile(asFileStream(stream), buffer, count, error);
}

gboolean fileStreamClose(GInputStream* stream, GCancellable*, GError**)
{
    closeFile(asFileStream(stream));
    return TRUE;
}

void fileStreamFinalize(GObject* object)
{
    closeFile(asFileStream(object));
    G_OBJECT_CLASS(brindlewick_file_stream_parent_class)->finalize(object);
}

void brindlewick_file_stream_class_init(BrindlewickFileStreamClass* streamClass)
{
    G_OBJECT_CLASS(streamClass)->finalize = fileStreamFinalize;
    G_INPUT_STREAM_CLASS(streamClass)->read_fn = fileStreamRead;
    G_INPUT_STREAM_CLASS(streamClass)->close_fn = fileStreamClose;
}

void brindlewick_file_stream_init(BrindlewickFileStream* stream)
{
    stream->file = nullptr;
}

// A regular file never makes a reader wait for a writer: always readable.
gboolean fileStreamCanPoll(GPollableInputStream*)
{
    return TRUE;
}

gboolean fileStreamIsReadable(GPollableInputStream*)
{
    return TRUE;
}

GSource* fileStreamCreateSource(GPollableInputStream* stream, GCancellable* cancellable)
{
    // A timeout of 0 is due at once, so the reader is called on the next turn of the main loop.
    // The pollable source holds its own reference to this child, hence the unref.
    GSource* ready = g_timeout_source_new(0);
    GSource* source = g_pollable_source_new_full(stream, ready, cancellable);
    g_source_unref(ready);
    return source;
}

gssize fileStreamReadNonblocking(GPollableInputStream* stream, void* buffer, gsize count, GError** error)
{
    // This never reports G_IO_ERROR_WOULD_BLOCK; it reads straight from the file on the calling
    // thread.
    return readFile(asFileStream(stream), buffer, count, error);
}

void fileStreamPollableInit(GPollableInputStreamInterface* interface)
{
    interface->can_poll = fileStreamCanPoll;
    interface->is_readable = fileStreamIsReadable;
    interface->create_source = fileStreamCreateSource;
    interface->read_nonblocking = fileStreamReadNonblocking;
}

} // namespace

GRef<GInputStream> fileInputStream(posix::FileHandle file)
{
    auto* stream = asFileStream(g_object_new(brindlewick_file_stream_get_type(), nullptr));
    stream->file = new posix::FileHandle(std::move(file));
    return adopt(G_INPUT_STREAM(stream));
}

} // namespace gtk
