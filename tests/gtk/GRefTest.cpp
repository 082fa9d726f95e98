// GRef's reference counting, on plain GObjects and on a GStreamer mini
// object, whose references go through its own ref/unref pair.

#include "gtk/support/GRef.h"

#include <gtest/gtest.h>

#include <utility>

using gtk::GRef;

namespace {

// A new plain GObject (one reference, the caller's) that notes in `*gone`
// when it is finalized.
GObject* makeObject(bool* gone)
{
    GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    *gone = false;
    // The callback runs when the object is disposed, which here happens as its last reference
    // goes. A weak reference adds nothing to the count, so the new object still reads 1. The flag
    // must outlive the object, because the callback writes through the pointer.
    g_object_weak_ref(object, [](gpointer data, GObject*) { *static_cast<bool*>(data) = true; }, gone);
    return object;
}

// Reads the count straight from the object, so the object must still be alive: once the last
// reference may have gone, the tests look at the `gone` flag instead.
guint references(GObject* object)
{
    return g_atomic_int_get(&object->ref_count);
}

TEST(GRefTest, AdoptTakesTheReferenceAndDropsItAtTheEnd)
{
    bool gone = false;
    GObject* object = makeObject(&gone);
    {
        GRef<GObject> ref = gtk::adopt(object);
        EXPECT_EQ(ref.get(), object);
        EXPECT_EQ(references(object), 1u);
    }
    EXPECT_TRUE(gone);
}

TEST(GRefTest, RetainAddsAReferenceOfItsOwn)
{
    bool gone = false;
    GObject* object = makeObject(&gone);
    {
        // Unlike adopt, retain leaves the caller's reference with the caller, so the object
        // survives the scope and the test has to drop that reference itself.
        GRef<GObject> ref = gtk::retain(object);
        EXPECT_EQ(references(object), 2u);
    }
    EXPECT_EQ(references(object), 1u);
    EXPECT_FALSE(gone);
    g_object_unref(object);
    EXPECT_TRUE(gone);
}

TEST(GRefTest, CopiesHoldOneReferenceEachAndMovesNone)
{
    bool gone = false;
    GRef<GObject> first = gtk::adopt(makeObject(&gone));
    GObject* object = first.get();

    GRef<GObject> copy = first;
    EXPECT_EQ(copy.get(), object);
    EXPECT_EQ(references(object), 2u);

    // A move hands over the reference that `copy` held, so the count stays at 2, for `first` and
    // `moved`.
    GRef<GObject> moved = std::move(copy);
    EXPECT_FALSE(copy);
    EXPECT_EQ(moved.get(), object);
    EXPECT_EQ(references(object), 2u);

    GRef<GObject> assigned;
    assigned = moved;
    EXPECT_EQ(references(object), 3u);
    // `assigned` already holds a reference. It drops that one and takes over the one in `moved`,
    // so the count goes from 3 to 2.
    assigned = std::move(moved);
    EXPECT_FALSE(moved);
    EXPECT_EQ(references(object), 2u);

    // Assigning a ref to itself keeps its reference.
    GRef<GObject>& same = assigned;
    assigned = same;
    EXPECT_EQ(assigned.get(), object);
    EXPECT_EQ(references(object), 2u);

    first.reset();
    EXPECT_FALSE(first);
    EXPECT_EQ(references(object), 1u);
    EXPECT_FALSE(gone);
    // `copy` and `moved` are empty and `first` was reset, so this drops the last reference.
    assigned = nullptr;
    EXPECT_TRUE(gone);
}

TEST(GRefTest, AssigningAnotherObjectDropsTheOldOne)
{
    bool firstGone = false;
    bool secondGone = false;
    GRef<GObject> ref = gtk::adopt(makeObject(&firstGone));
    GObject* second = makeObject(&secondGone);
    ref = gtk::adopt(second);
    EXPECT_TRUE(firstGone);
    EXPECT_FALSE(secondGone);
    EXPECT_EQ(references(second), 1u);
}

TEST(GRefTest, ReleaseHandsTheReferenceBack)
{
    bool gone = false;
    GRef<GObject> ref = gtk::adopt(makeObject(&gone));
    GObject* object = ref.release();
    EXPECT_FALSE(ref);
    // After release the ref is empty, so the reset has nothing to drop and the count stays at 1.
    ref.reset();
    EXPECT_FALSE(gone);
    EXPECT_EQ(references(object), 1u);
    g_object_unref(object);
    EXPECT_TRUE(gone);
}

TEST(GRefTest, NullStaysNull)
{
    // A bare nullptr gives the compiler no type to deduce, so the object type is spelled out.
    GRef<GObject> empty = gtk::retain<GObject>(nullptr);
    EXPECT_FALSE(empty);
    GRef<GObject> copy = empty;
    EXPECT_EQ(copy.get(), nullptr);
    copy.reset();
    EXPECT_EQ(copy.release(), nullptr);
}

TEST(GRefTest, AMiniObjectIsCountedThroughItsOwnPair)
{
    // GStreamer has to be initialised before a message can be made.
    gst_init(nullptr, nullptr);
    GstMessage* message = gst_message_new_eos(nullptr);
    GRef<GstMessage> ref = gtk::adopt(message);
    EXPECT_EQ(GST_MINI_OBJECT_REFCOUNT_VALUE(message), 1);
    {
        GRef<GstMessage> copy = ref;
        EXPECT_EQ(GST_MINI_OBJECT_REFCOUNT_VALUE(message), 2);
    }
    EXPECT_EQ(GST_MINI_OBJECT_REFCOUNT_VALUE(message), 1);
    // `ref` and `retained` now hold one reference each. Both go at the end of the test, and the
    // message with them.
    GRef<GstMessage> retained = gtk::retain(message);
    EXPECT_EQ(GST_MINI_OBJECT_REFCOUNT_VALUE(message), 2);
}

} // namespace
