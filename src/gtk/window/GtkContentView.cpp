/*
 * Keeps child widgets in place in a GtkLayout, whose y runs downwards while the views' frames
 * count from the bottom. m_children and each child's m_parent mirror each other, so code that
 * changes one must change the other. Vertical positions depend on m_size, so a new size places the
 * children again.
 */
#include "gtk/window/GtkContentView.h"

#include "gtk/window/GtkCoordinates.h"

#include <algorithm>
#include <cmath>

namespace gtk {

ContentView::ContentView(GtkLayout* layout)
    : m_layout(retain(layout))
{
}

ContentView::~ContentView()
{
    for (ViewWidget* child : m_children) {
        child->m_parent = nullptr;
        gtk_container_remove(GTK_CONTAINER(layout()), child->widget());
    }
}

void ContentView::setFrame(const base::Rect&)
{
}

void ContentView::addSubview(platform::View& child)
{
    auto* backed = dynamic_cast<WidgetBackedView*>(&child);
    if (!backed)
        return;
    ViewWidget& viewWidget = backed->viewWidget();
    GtkWidget* widget = viewWidget.widget();
    if (viewWidget.m_parent) {
        // Taking the widget out and putting it back in again puts it last,
        // which GtkLayout draws on top.
        ContentView* oldParent = viewWidget.m_parent;
        // forget() clears m_parent, hence the local copy of the old parent, which the removal
        // below still needs.
        oldParent->forget(&viewWidget);
        gtk_container_remove(GTK_CONTAINER(oldParent->layout()), widget);
    }
    viewWidget.m_parent = this;
    m_children.push_back(&viewWidget);
    base::Rect frame = viewWidget.frame();
    gtk_layout_put(layout(), widget, int(std::lround(frame.origin.x)), topOf(frame));
    gtk_widget_show(widget);
}

void ContentView::setSize(const base::Size& size)
{
    if (size == m_size)
        return;
    // Stored before the loop because topOf() computes from it.
    m_size = size;
    for (ViewWidget* child : m_children)
        child->place();
}

int ContentView::topOf(const base::Rect& childFrame) const
{
    // In a view 600 high, a child at y 100 with height 200 gets 600 - (100 + 200) = 300.
    return int(std::lround(flippedY(childFrame.origin.y, childFrame.size.height, m_size.height)));
}

void ContentView::forget(ViewWidget* child)
{
    m_children.erase(std::remove(m_children.begin(), m_children.end(), child), m_children.end());
    child->m_parent = nullptr;
}

} // namespace gtk
