#include "Pendrovale_BrindlewickAppDelegate.h"

using namespace platform;

// FIXME: the archive index is not read yet; the archive work fills this in.
void Pendrovale_BrindlewickAppDelegate::initMainApp()
{
}

// FIXME: resource serving is not written yet; every request is left to the view.
std::int32_t Pendrovale_BrindlewickAppDelegate::netscapeViewShouldLoadRequestOnTarget(FlashView&, const URLRequest&, std::int32_t)
{
    return FlashLoadByView;
}

void Pendrovale_BrindlewickAppDelegate::netscapeViewLoadStream(FlashView&, FlashStream&)
{
}
