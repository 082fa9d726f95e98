#pragma once

// A reference to a GstObject (an element, a pad) that drops itself.

#include <gst/gst.h>

#include <utility>

namespace gtk::soundoutput {

template<typename T>
class ObjectRef {
public:
    ObjectRef() = default;
    // Takes over a reference the caller owns (floating references are
    // sunk first).
    static ObjectRef adopt(T* object)
    {
        ObjectRef ref;
        if (object && g_object_is_floating(object))
            gst_object_ref_sink(object);
        ref.m_object = object;
        return ref;
    }
    // Adds a reference of its own.
    static ObjectRef share(T* object)
    {
        ObjectRef ref;
        ref.m_object = object ? static_cast<T*>(gst_object_ref(object)) : nullptr;
        return ref;
    }
    ~ObjectRef() { reset(); }
    ObjectRef(ObjectRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) { }
    ObjectRef& operator=(ObjectRef&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }
    ObjectRef(const ObjectRef&) = delete;
    ObjectRef& operator=(const ObjectRef&) = delete;

    T* get() const { return m_object; }
    explicit operator bool() const { return m_object; }
    // Hands the reference to the caller.
    T* release() { return std::exchange(m_object, nullptr); }
    void reset()
    {
        if (T* object = std::exchange(m_object, nullptr))
            gst_object_unref(object);
    }

private:
    T* m_object = nullptr;
};

} // namespace gtk::soundoutput
