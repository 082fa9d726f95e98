#pragma once

// A movie view that shows its background and plays nothing: the platform
// tests place it in the content view to check frames and bounds without
// starting a web engine.

#include "gtk/window/GtkViewWidget.h"
#include "platform/FlashView.h"

#include <memory>

namespace gtk {

class PlainMovieView final : public platform::FlashView, public WidgetBackedView {
public:
    explicit PlainMovieView(const base::Rect& frame);

    ViewWidget& viewWidget() override { return m_widget; }

    base::Rect bounds() const override { return m_widget.bounds(); }
    base::Rect frame() const override { return m_widget.frame(); }
    void setFrame(const base::Rect& frame) override { m_widget.setFrame(frame); }
    // A movie view holds no views of its own; nothing is added.
    void addSubview(platform::View& child) override;

    void setBackgroundColor(const base::Color& color) override;
    void setEnabledSecurity(bool enabled) override { m_enabledSecurity = enabled; }
    void setSendRightClick(bool send) override { m_sendRightClick = send; }
    void setDelegate(platform::FlashViewDelegate* delegate) override { m_delegate = delegate; }
    void loadMovie(std::vector<std::uint8_t> data, const base::URL& url, const base::URL& baseURL) override;
    void setVariable(const std::string& name, const std::string& value) override;

    const base::Color& backgroundColor() const { return m_background; }
    bool enabledSecurity() const { return m_enabledSecurity; }
    bool sendRightClick() const { return m_sendRightClick; }
    platform::FlashViewDelegate* delegate() const { return m_delegate; }

private:
    static gboolean onDraw(GtkWidget*, cairo_t* cairo, gpointer self);

    ViewWidget m_widget;
    base::Color m_background = base::Color::blackColor();
    bool m_enabledSecurity = true;
    bool m_sendRightClick = false;
    platform::FlashViewDelegate* m_delegate = nullptr;
};

} // namespace gtk
