#include "app/Pendrovale_BrindlewickAppDelegate.h"

#include "lipsync/LipSync.h"
#include "posix/Files.h"

using namespace base;
using namespace platform;
using namespace posix;

namespace {

// The answer of every function call, whatever it asked for.
constexpr const char* kFunctionAnswer = "return to AS";

// The first argument as text, as "%@" would format it; nothing when there
// are no arguments.
std::optional<std::string> firstArgumentText(const ValueList& arguments)
{
    if (arguments.empty())
        return std::nullopt;
    return arguments.front().description();
}

} // namespace

std::string Pendrovale_BrindlewickAppDelegate::flashViewCallFunctionWithArguments(FlashView&, const std::string& function, const ValueList& arguments)
{
    // Exact, case-sensitive names; the first equal entry wins.
    if (function == "doExit")
        requestQuit();
    else if (function == "doMinimize")
        goPrevScreenMode();
    else if (function == "doMaximize")
        goFullScreenMode();
    else if (function == "goWeb")
        openWebPage(arguments);
    else if (function == "doStartRec")
        StartRecording();
    else if (function == "doStopRec")
        StopRecording();
    else if (function == "doPlayRec")
        PlayRecording();
    else if (function == "doStopPlayRec")
        StopPlayRecording();
    else if (function == "resetRec")
        ResetRecording();
    return kFunctionAnswer;
}

void Pendrovale_BrindlewickAppDelegate::flashViewInvokeFSCommandWithArguments(FlashView& view, const std::string& command, const ValueList& arguments)
{
    if (command == "LIPSYNC")
        deliverLipSync(view, arguments);
    else if (command == "doExit")
        requestQuit();
}

void Pendrovale_BrindlewickAppDelegate::requestQuit()
{
    if (isLion) {
        // Let the movie have its answer before the application goes.
        m_platform.runLoop.performAfterDelay(1.0, [this] { killApp(); });
        return;
    }
    m_platform.application.terminate(this);
}

void Pendrovale_BrindlewickAppDelegate::killApp()
{
    m_platform.application.terminate(this);
}

void Pendrovale_BrindlewickAppDelegate::openWebPage(const ValueList& arguments)
{
    // With no argument there is no address to open.
    std::optional<std::string> text = firstArgumentText(arguments);
    if (!text)
        return;
    std::optional<URL> url = URL::URLWithString(*text);
    if (!url)
        return;
    m_platform.workspace.openURL(*url);
}

void Pendrovale_BrindlewickAppDelegate::deliverLipSync(FlashView& view, const ValueList& arguments)
{
    // A request without a name is answered like a name with no file behind
    // it: the movie's variable is set to the empty text.
    std::optional<std::string> name = firstArgumentText(arguments);
    std::uint8_t fileBytes[lipsync::kMaximumFileBytes];
    std::int64_t length = 0;
    if (name) {
        // The track is a file the movie named: it is read only when the rule
        // for movie files lets the bundle serve it, so a track that is a
        // link to a file outside the bundle reads as no track.
        if (std::optional<std::string> path = m_platform.bundle.pathForResourceOfTypeInDirectory(*name, "LIP", "LipSync")) {
            if (std::optional<FileHandle> handle = openFileConfinedToFolder(*path, m_platform.bundle.bundlePath()))
                length = std::max<std::int64_t>(0, handle->readDataOfLength(fileBytes, sizeof fileBytes));
        }
    }
    view.setVariable("m_LipSync", lipsync::lipSyncText(std::span<const std::uint8_t>(fileBytes, static_cast<std::size_t>(length))));
}
