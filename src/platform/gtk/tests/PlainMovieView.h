#pragma once

// A movie view that shows its background and plays nothing: the platform
// tests place it in the content view to check frames and bounds without
// starting a web engine.

#include "GtkViewWidget.h"
#include "platform/FlashView.h"

#include <memory>

namespace platform::gtk {

class PlainMovieView final : public FlashView, public WidgetBackedView {
public:
    explicit PlainMovieView(const Rect& frame);

    ViewWidget& viewWidget() override { return m_widget; }

    Rect bounds() const override { return m_widget.bounds(); }
    Rect frame() const override { return m_widget.frame(); }
    void setFrame(const Rect& frame) override { m_widget.setFrame(frame); }
    // A movie view holds no views of its own; nothing is added.
    void addSubview(View& child) override;

    void setBackgroundColor(const Color& color) override;
    void setEnabledSecurity(bool enabled) override { m_enabledSecurity = enabled; }
    void setSendRightClick(bool send) override { m_sendRightClick = send; }
    void setDelegate(FlashViewDelegate* delegate) override { m_delegate = delegate; }
    void loadMovie(std::vector<std::uint8_t> data, const URL& url, const URL& baseURL) override;
    void setVariable(const std::string& name, const std::string& value) override;

    const Color& backgroundColor() const { return m_background; }
    bool enabledSecurity() const { return m_enabledSecurity; }
    bool sendRightClick() const { return m_sendRightClick; }
    FlashViewDelegate* delegate() const { return m_delegate; }

private:
    static gboolean onDraw(GtkWidget*, cairo_t* cairo, gpointer self);

    ViewWidget m_widget;
    Color m_background = Color::blackColor();
    bool m_enabledSecurity = true;
    bool m_sendRightClick = false;
    FlashViewDelegate* m_delegate = nullptr;
};

} // namespace platform::gtk
