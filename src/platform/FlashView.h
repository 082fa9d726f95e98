#pragma once

#include "base/Geometry.h"
#include "base/URL.h"
#include "base/Value.h"
#include "platform/View.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform {

class FlashView;

// The answer to one request that the delegate serves itself. Call in this
// order: requestURL as often as needed, startStreamWithResponse once,
// receivedData once or more, finishedLoadingWithData once. A stream that gets
// no call after requestURL is left unanswered: the movie sees it fail.
class FlashStream {
public:
    virtual ~FlashStream() = default;

    // The URL that the movie asked for, as a file URL inside the bundle when
    // the request named a bundle resource.
    virtual base::URL requestURL() const = 0;

    // Opens the answer. The response's expectedContentLength is the total
    // number of bytes that receivedData will deliver.
    virtual void startStreamWithResponse(const base::URLResponse& response) = 0;

    // The next piece of the body; the stream copies the bytes.
    virtual void receivedData(std::span<const std::uint8_t> bytes) = 0;

    // Closes the answer. The shell always passes no data.
    virtual void finishedLoadingWithData(std::span<const std::uint8_t> data = {}) = 0;
};

// Load codes: who loads a request.
inline constexpr std::int32_t FlashLoadByView = 1; // the view loads it itself
inline constexpr std::int32_t FlashLoadByDelegate = 2; // the delegate serves it as a stream

// The calls a movie view makes to its delegate, on the main thread, each
// carried out before it returns.
class FlashViewDelegate {
public:
    virtual ~FlashViewDelegate() = default;

    // An FS command of a movie (getURL "FSCommand:name", args). No answer.
    virtual void flashViewInvokeFSCommandWithArguments(FlashView& view, const std::string& command, const base::ValueList& arguments) = 0;

    // An ExternalInterface.call of a movie: the answer is handed back to the
    // movie as the call's result.
    virtual std::string flashViewCallFunctionWithArguments(FlashView& view, const std::string& function, const base::ValueList& arguments) = 0;

    // How a resource request is to be loaded: FlashLoadByView or
    // FlashLoadByDelegate. `target` is the frame or level asked for.
    virtual std::int32_t netscapeViewShouldLoadRequestOnTarget(FlashView& view, const base::URLRequest& request, std::int32_t target) = 0;

    // Serves a request that netscapeViewShouldLoadRequestOnTarget answered
    // FlashLoadByDelegate. The whole answer is sent before the call returns,
    // or none at all.
    virtual void netscapeViewLoadStream(FlashView& view, FlashStream& stream) = 0;
};

// A view that plays Flash movies.
class FlashView : public View {
public:
    virtual void setBackgroundColor(const base::Color& color) = 0;

    // Switches carried over from the plug-in host; set before the movie loads.
    virtual void setEnabledSecurity(bool enabled) = 0;
    virtual void setSendRightClick(bool send) = 0;

    // The object that receives the four delegate calls. Not owned.
    virtual void setDelegate(FlashViewDelegate* delegate) = 0;

    // Plays the movie made of `data`, which was read from `url`; relative
    // requests of the movie resolve against `baseURL`.
    virtual void loadMovie(std::vector<std::uint8_t> data, const base::URL& url, const base::URL& baseURL) = 0;

    // Sets the ActionScript variable `name` of the movie on level 0 to the
    // text `value`. When called from inside a delegate call, the movie sees
    // the new value as soon as the call that it made returns.
    virtual void setVariable(const std::string& name, const std::string& value) = 0;
};

// Makes movie views.
class FlashViewFactory {
public:
    virtual ~FlashViewFactory() = default;

    // A new movie view with that frame, not yet in any window.
    virtual std::unique_ptr<FlashView> initWithFrame(const base::Rect& frame) = 0;
};

// Settings shared by every movie view.
class FlashPreferences {
public:
    virtual ~FlashPreferences() = default;

    // The absolute path of the folder of the player runtime that every movie
    // view uses. Set once, before the first view is made.
    virtual void setFlashPluginPath(const std::string& path) = 0;
};

} // namespace platform
