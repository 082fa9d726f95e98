/*
 * Keeps a widget's size request and position in step with the frame the shell gives it. Size is
 * applied at once, while position waits until a content view is the parent.
 */
#include "gtk/window/GtkViewWidget.h"

#include "gtk/window/GtkContentView.h"

#include <algorithm>
#include <cmath>

namespace gtk {

namespace {

int pixels(float length)
{
    // GTK takes -1 as "no size request", so a negative length is no size.
    return int(std::max(0L, std::lround(length)));
}

} // namespace

ViewWidget::ViewWidget(GtkWidget* widget, const base::Rect& frame)
    : m_widget(adopt(GTK_WIDGET(g_object_ref_sink(widget))))
    , m_frame(frame)
{
    gtk_widget_set_size_request(widget, pixels(frame.size.width), pixels(frame.size.height));
}

ViewWidget::~ViewWidget()
{
    // The layout is fetched before forget, so the removal no longer needs m_parent.
    if (m_parent) {
        GtkLayout* layout = m_parent->layout();
        m_parent->forget(this);
        gtk_container_remove(GTK_CONTAINER(layout), widget());
    }
}

void ViewWidget::setFrame(const base::Rect& frame)
{
    m_frame = frame;
    gtk_widget_set_size_request(widget(), pixels(frame.size.width), pixels(frame.size.height));
    place();
}

void ViewWidget::place()
{
    if (!m_parent)
        return;
    // Frames count y upwards but GtkLayout counts down, so topOf supplies the y; x is rounded,
    // 10.6 becoming 11.
    gtk_layout_move(m_parent->layout(), widget(), int(std::lround(m_frame.origin.x)), m_parent->topOf(m_frame));
}

} // namespace gtk
