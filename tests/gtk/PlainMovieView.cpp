#include "PlainMovieView.h"

#include "gtk/support/Guard.h"

namespace gtk {

PlainMovieView::PlainMovieView(const base::Rect& frame)
    : m_widget(gtk_drawing_area_new(), frame)
{
    g_signal_connect(m_widget.widget(), "draw", G_CALLBACK(onDraw), this);
}

void PlainMovieView::addSubview(platform::View&)
{
}

void PlainMovieView::setBackgroundColor(const base::Color& color)
{
    m_background = color;
    gtk_widget_queue_draw(m_widget.widget());
}

void PlainMovieView::loadMovie(std::vector<std::uint8_t>, const base::URL&, const base::URL&)
{
    // This view has no player: the platform tests only place it.
}

void PlainMovieView::setVariable(const std::string&, const std::string&)
{
    // Nothing plays here, so there is no variable to set.
}

gboolean PlainMovieView::onDraw(GtkWidget*, cairo_t* cairo, gpointer data)
{
    return guarded("plain movie view draw", gboolean(TRUE), [&]() -> gboolean {
        const base::Color& color = static_cast<PlainMovieView*>(data)->m_background;
        cairo_set_source_rgba(cairo, color.red, color.green, color.blue, color.alpha);
        cairo_paint(cairo);
        return TRUE;
    });
}

} // namespace gtk
