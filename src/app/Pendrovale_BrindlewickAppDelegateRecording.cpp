#include "Pendrovale_BrindlewickAppDelegate.h"

// FIXME: recording is not written yet; these do nothing and report success.
std::int32_t Pendrovale_BrindlewickAppDelegate::StartRecording()
{
    return doRecord();
}

std::int32_t Pendrovale_BrindlewickAppDelegate::doRecord()
{
    return 0;
}

std::int32_t Pendrovale_BrindlewickAppDelegate::StopRecording()
{
    return 0;
}

std::int32_t Pendrovale_BrindlewickAppDelegate::PlayRecording()
{
    return 0;
}

std::int32_t Pendrovale_BrindlewickAppDelegate::StopPlayRecording()
{
    return 0;
}

void Pendrovale_BrindlewickAppDelegate::ResetRecording()
{
}
