#pragma once

// The main window's content view: a GtkLayout that fills the window's content
// area. A GtkLayout asks for no size of its own whatever its children's
// sizes, so a movie view as large as the window never keeps the user (or the
// shell) from making the window smaller.

#include "gtk/support/GRef.h"
#include "gtk/window/GtkViewWidget.h"
#include "platform/View.h"

#include <gtk/gtk.h>

#include <vector>

namespace gtk {

class ContentView final : public platform::View {
public:
    explicit ContentView(GtkLayout* layout);
    // Children still inside are let go of, not destroyed: their owners do.
    ~ContentView() override;

    ContentView(const ContentView&) = delete;
    ContentView& operator=(const ContentView&) = delete;

    GtkLayout* layout() const { return m_layout.get(); }

    // Origin (0, 0) and the size of the window's content area.
    base::Rect bounds() const override { return base::Rect { {}, m_size }; }
    // The content view fills the content area, so its frame is its bounds.
    base::Rect frame() const override { return bounds(); }
    // The window decides the content view's size; a frame set here is not
    // kept (the window has no other place to put the view).
    void setFrame(const base::Rect& frame) override;

    // Shows `child` on top of the other children when it is a view with a
    // GTK widget (a WidgetBackedView); any other view cannot be shown in a
    // GTK window and is ignored. Adding a child again brings it to the top.
    void addSubview(platform::View& child) override;

    // The content area's new size, from the window. Children keep their
    // frames, measured from the lower-left corner, so each is placed anew.
    void setSize(const base::Size& size);

    // How far from the top of the layout, in pixels, a child of this frame
    // sits.
    int topOf(const base::Rect& childFrame) const;

private:
    friend class ViewWidget;
    void forget(ViewWidget* child);

    GRef<GtkLayout> m_layout;
    base::Size m_size;
    std::vector<ViewWidget*> m_children;
};

} // namespace gtk
