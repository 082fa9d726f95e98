#pragma once

// The view's end of the bridge to the movie host page (see
// moviehost/BridgeMessages.h): it answers the page's messages, passing
// function calls and FS commands to the delegate, and tells the page the
// movie to play and the variables that the shell sets.
//
// A variable set inside a delegate call travels back with the call's answer
// and is applied before the movie goes on; one set outside a call goes to
// the page at once, or, before the page is ready, with the answer to its
// ready message.

#include "gtk/webkit/WebKitSchemeReply.h"
#include "moviehost/BridgeMessages.h"
#include "platform/FlashView.h"
#include "platform/Log.h"

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gtk {

class WebKitMovieBridge {
public:
    // `view` is what the delegate calls name; `webView` shows the page.
    // Neither is owned.
    WebKitMovieBridge(platform::FlashView& view, WebKitWebView* webView, platform::Log& log);

    WebKitMovieBridge(const WebKitMovieBridge&) = delete;
    WebKitMovieBridge& operator=(const WebKitMovieBridge&) = delete;

    platform::FlashViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(platform::FlashViewDelegate* delegate) { m_delegate = delegate; }

    // Switches that go to the page with the movie, as they stand when it is sent.
    void setEnabledSecurity(bool enabled) { m_security = enabled; }
    void setSendRightClick(bool send) { m_sendRightClick = send; }

    // Called, after its message has its answer, when the page says that
    // the player failed for good.
    void setPlayerFailureHandler(std::function<void()> handler) { m_playerFailed = std::move(handler); }

    // The page is loading (again): until its ready message, the movie and
    // the variables wait.
    void pageLoading() { m_pageReady = false; }

    // The movie for the page to play, in place of any before it.
    void setMovie(moviehost::MovieOptions movie);

    // From now on the page asks the player for `renderer` (the movie's own
    // choice is replaced when the page starts anew).
    void setRenderer(std::string renderer);

    void setVariable(const std::string& name, const std::string& value);

    // A request to brindlewick://app/bridge/<operation>: only POSTs are
    // messages; anything else, and an operation that is none of the page's,
    // is left unanswered.
    void handleMessage(WebKitURISchemeRequest* request, std::string_view operation, WebKitSchemeReply& reply);

private:
    // The body of a message, or nothing when it is larger than a message may
    // be; the reply then says so.
    std::optional<std::string> readBody(WebKitURISchemeRequest* request, WebKitSchemeReply& reply);
    void handleFunctionCall(std::string_view body, WebKitSchemeReply& reply);
    void handleFSCommand(std::string_view body, WebKitSchemeReply& reply);
    void handleLogLines(std::string_view body, std::string_view prefix, WebKitSchemeReply& reply);

    // Runs `call` on the delegate, if there is one, and gives the variables
    // set while it ran.
    template<typename Call>
    std::vector<moviehost::Assignment> assignmentsMadeDuring(Call&& call);

    std::optional<moviehost::MovieOptions> movieOptions() const;
    void runScript(const std::string& script);

    platform::FlashView& m_view;
    WebKitWebView* m_webView;
    platform::Log& m_log;
    platform::FlashViewDelegate* m_delegate = nullptr;
    bool m_security = true;
    bool m_sendRightClick = false;

    bool m_pageReady = false;
    std::function<void()> m_playerFailed;
    std::optional<moviehost::MovieOptions> m_movie;
    std::optional<std::string> m_renderer;
    // Assignments made outside a call before the page was ready.
    std::vector<moviehost::Assignment> m_pendingAssignments;
    // The assignments of the delegate call under way, if any.
    std::vector<moviehost::Assignment>* m_callAssignments = nullptr;
};

} // namespace gtk
