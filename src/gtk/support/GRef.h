#pragma once

// One way to own a reference to a GLib object: GRef<T> holds one reference
// and drops it when it goes away. GObjects (widgets, web views, GStreamer
// elements, streams) use g_object_ref/unref; the reference-counted boxed
// types we use have their own pair below. GErrors and other things that
// live only in one function use g_autoptr instead.
//
//   GRef<GFile> file = adopt(g_file_new_for_path(path));   // a new reference ("transfer full")
//   GRef<GtkWidget> widget = retain(gtk_bin_get_child(bin)); // one we are handed ("transfer none")

#include <gio/gio.h>
#include <glib-object.h>
#include <gst/gst.h>
#include <libsoup/soup.h>

#include <utility>

namespace gtk {

// How a type is referenced and released; GObjects unless said otherwise.
template<typename T>
struct GRefTraits {
    static T* ref(T* object) { return static_cast<T*>(g_object_ref(object)); }
    static void unref(T* object) { g_object_unref(object); }
};

template<>
struct GRefTraits<GBytes> {
    static GBytes* ref(GBytes* bytes) { return g_bytes_ref(bytes); }
    static void unref(GBytes* bytes) { g_bytes_unref(bytes); }
};

template<>
struct GRefTraits<GMainLoop> {
    static GMainLoop* ref(GMainLoop* loop) { return g_main_loop_ref(loop); }
    static void unref(GMainLoop* loop) { g_main_loop_unref(loop); }
};

template<>
struct GRefTraits<GstMessage> {
    static GstMessage* ref(GstMessage* message) { return gst_message_ref(message); }
    static void unref(GstMessage* message) { gst_message_unref(message); }
};

template<>
struct GRefTraits<GstCaps> {
    static GstCaps* ref(GstCaps* caps) { return gst_caps_ref(caps); }
    static void unref(GstCaps* caps) { gst_caps_unref(caps); }
};

template<>
struct GRefTraits<GstSample> {
    static GstSample* ref(GstSample* sample) { return gst_sample_ref(sample); }
    static void unref(GstSample* sample) { gst_sample_unref(sample); }
};

template<>
struct GRefTraits<GstBuffer> {
    static GstBuffer* ref(GstBuffer* buffer) { return gst_buffer_ref(buffer); }
    static void unref(GstBuffer* buffer) { gst_buffer_unref(buffer); }
};

template<>
struct GRefTraits<SoupMessageHeaders> {
    static SoupMessageHeaders* ref(SoupMessageHeaders* headers) { return soup_message_headers_ref(headers); }
    static void unref(SoupMessageHeaders* headers) { soup_message_headers_unref(headers); }
};

template<typename T>
class GRef {
public:
    GRef() = default;
    GRef(std::nullptr_t) { }
    ~GRef() { reset(); }

    GRef(const GRef& other)
        : m_object(other.m_object ? GRefTraits<T>::ref(other.m_object) : nullptr)
    {
    }
    GRef(GRef&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {
    }
    GRef& operator=(GRef other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }

    // Takes over a reference that the caller owns.
    static GRef adopt(T* object)
    {
        GRef ref;
        ref.m_object = object;
        return ref;
    }
    // Adds a reference of its own to an object the caller does not own.
    static GRef retain(T* object) { return adopt(object ? GRefTraits<T>::ref(object) : nullptr); }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

    // Gives the reference to the caller, who must release it.
    [[nodiscard]] T* release() { return std::exchange(m_object, nullptr); }

    void reset()
    {
        if (T* object = std::exchange(m_object, nullptr))
            GRefTraits<T>::unref(object);
    }

private:
    T* m_object = nullptr;
};

template<typename T>
GRef<T> adopt(T* object)
{
    return GRef<T>::adopt(object);
}

template<typename T>
GRef<T> retain(T* object)
{
    return GRef<T>::retain(object);
}

} // namespace gtk
