#pragma once

// The GTK side of a view that the main window's content view can hold: one
// widget, the frame the shell gave it, and its place in the content view.
// Movie views embed a ViewWidget and implement WidgetBackedView, so that
// ContentView::addSubview can put their widget on screen.

#include "gtk/support/GRef.h"
#include "platform/View.h"

#include <gtk/gtk.h>

namespace gtk {

class ContentView;

class ViewWidget {
public:
    // Takes `widget` (a floating reference is sunk; a normal one is taken)
    // and gives it the size of `frame`.
    ViewWidget(GtkWidget* widget, const base::Rect& frame);
    // Takes the widget out of its content view and lets it go.
    ~ViewWidget();

    ViewWidget(const ViewWidget&) = delete;
    ViewWidget& operator=(const ViewWidget&) = delete;

    GtkWidget* widget() const { return m_widget.get(); }

    // The frame in the content view's coordinates: origin at the content
    // area's lower-left corner, y upwards, as every frame in the shell.
    base::Rect frame() const { return m_frame; }
    base::Rect bounds() const { return base::Rect { {}, m_frame.size }; }

    // Takes effect at once for frame() and bounds(); the widget gets the new
    // size request and, inside a content view, its new place.
    void setFrame(const base::Rect& frame);

private:
    friend class ContentView;

    // Moves the widget to its frame inside the content view; called when the
    // frame or the content view's height changes.
    void place();

    GRef<GtkWidget> m_widget;
    base::Rect m_frame;
    ContentView* m_parent = nullptr;
};

// A view whose widget a ContentView can show.
class WidgetBackedView {
public:
    virtual ViewWidget& viewWidget() = 0;

protected:
    ~WidgetBackedView() = default;
};

} // namespace gtk
