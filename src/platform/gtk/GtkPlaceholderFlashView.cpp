#include "GtkPlaceholderFlashView.h"

namespace platform::gtk {

PlaceholderFlashView::PlaceholderFlashView(const Rect& frame)
    : m_widget(gtk_drawing_area_new(), frame)
{
    g_signal_connect(m_widget.widget(), "draw", G_CALLBACK(onDraw), this);
}

void PlaceholderFlashView::addSubview(View&)
{
}

void PlaceholderFlashView::setBackgroundColor(const Color& color)
{
    m_background = color;
    gtk_widget_queue_draw(m_widget.widget());
}

void PlaceholderFlashView::loadMovie(std::vector<std::uint8_t>, const URL&, const URL&)
{
    // FIXME: Play the movie. This view has no player; the WebKit movie view
    // replaces it.
}

void PlaceholderFlashView::setVariable(const std::string&, const std::string&)
{
    // FIXME: Nothing plays here, so there is no variable to set; the WebKit
    // movie view replaces this view.
}

gboolean PlaceholderFlashView::onDraw(GtkWidget*, cairo_t* cairo, gpointer data)
{
    const Color& color = static_cast<PlaceholderFlashView*>(data)->m_background;
    cairo_set_source_rgba(cairo, color.red, color.green, color.blue, color.alpha);
    cairo_paint(cairo);
    return TRUE;
}

std::unique_ptr<FlashView> PlaceholderFlashViewFactory::initWithFrame(const Rect& frame)
{
    return std::make_unique<PlaceholderFlashView>(frame);
}

} // namespace platform::gtk
