/*
 * Answers platform calls from in-memory state and writes a text line for them before acting, so
 * whatever a callback logs comes after the call that caused it. FakePlatform builds the objects
 * around one log, and platform() hands them to the code under test. Factories give ownership to
 * the caller and keep bare pointers, through which a test inspects what was made. Delayed actions
 * and window transitions wait until the test calls advance() or finishFullScreenTransition(), and
 * these then call back into the tested code. The disk is touched in two places: sounds need an
 * existing file, and a recorder writes one when it stops.
 */
#include "FakePlatform.h"

#include "posix/Files.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

using namespace base;
using namespace platform;
using namespace posix;

namespace fakes {

namespace {

// Tests compare these strings, so the format matters: %g drops trailing zeros and keeps six
// significant digits. 400 gives "400", 0.5 gives "0.5" and 1234567 gives "1.23457e+06".
std::string number(float value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
    return buffer;
}

std::string yesNo(bool value)
{
    return value ? "YES" : "NO";
}

} // namespace

std::string describe(const Rect& rect)
{
    return "{" + number(rect.origin.x) + "," + number(rect.origin.y) + "," + number(rect.size.width) + "," + number(rect.size.height) + "}";
}

std::string describe(const Size& size)
{
    return "{" + number(size.width) + "," + number(size.height) + "}";
}

int CallLog::indexOf(const std::string& prefix) const
{
    for (std::size_t i = 0; i < m_calls.size(); ++i) {
        // rfind with position 0 can match only at the start, so this is a prefix test. An empty
        // prefix matches any call, and "sound1" also matches "sound10.play"; include the dot to
        // tell them apart.
        if (m_calls[i].rfind(prefix, 0) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

std::vector<std::string> CallLog::matching(const std::string& prefix) const
{
    std::vector<std::string> result;
    for (const auto& call : m_calls) {
        if (call.rfind(prefix, 0) == 0)
            result.push_back(call);
    }
    return result;
}

void FakeContentView::setFrame(const Rect& frame)
{
    m_log.add("contentView.setFrame " + describe(frame) + " (not kept)");
}

void FakeContentView::addSubview(View& child)
{
    m_log.add("contentView.addSubview");
    // Taking out an earlier entry first keeps a view in the list once, at its newest place. The
    // pointers are not owned.
    std::erase(m_subviews, &child);
    m_subviews.push_back(&child);
}

void FakeButton::setEnabled(bool enabled)
{
    m_log.add("zoomButton.setEnabled " + yesNo(enabled));
    m_enabled = enabled;
}

// The content size is worked out here with m_nativeFullScreen still false, so a 400 by 320 frame
// starts with a 400 by 300 content view.
FakeWindow::FakeWindow(CallLog& log, NotificationCenter& center, Rect frame, const FakeScreenList& screens)
    : m_log(log)
    , m_center(center)
    , m_screens(screens)
    , m_frame(frame)
    , m_contentView(log, contentSizeFor(frame.size))
    , m_zoomButton(log)
{
}

void FakeWindow::setTitle(const std::string& title)
{
    m_log.add("window.setTitle " + title);
    m_title = title;
}

// The log tells only black from other colours; backgroundColor() gives the exact value.
void FakeWindow::setBackgroundColor(const Color& color)
{
    m_log.add(std::string("window.setBackgroundColor ") + (color == Color::blackColor() ? "black" : "other"));
    m_background = color;
}

Size FakeWindow::contentSizeFor(Size frameSize) const
{
    // A full-screen window has no title bar.
    if (m_nativeFullScreen)
        return frameSize;
    return Size { frameSize.width, frameSize.height - kTitleBarHeight };
}

// Shared by setFrame() and both ends of a full-screen transition, and adds no log line itself.
// Frame and content view are updated before the delegate is called, so it reads the new sizes. A
// move that leaves the size alone tells the delegate nothing.
void FakeWindow::resizeTo(const Rect& frame)
{
    // Has to be compared before m_frame is overwritten on the next line.
    bool sizeChanged = frame.size != m_frame.size;
    m_frame = frame;
    // The content view follows the window without a call of its own.
    m_contentView.follow(contentSizeFor(frame.size));
    if (sizeChanged && m_delegate)
        m_delegate->windowDidResize(Notification { "WindowDidResizeNotification", static_cast<const Window*>(this) });
}

// The frame changes at once; display and animate affect only the log line.
void FakeWindow::setFrame(const Rect& frame, bool display, bool animate)
{
    m_log.add("window.setFrame " + describe(frame) + " display " + yesNo(display) + " animate " + yesNo(animate));
    resizeTo(frame);
}

// The inverse of contentSizeFor(), so both must treat full screen alike: 400 by 300 of content
// gives a 400 by 320 frame, or 400 by 300 in native full screen. The origin passes through
// unchanged.
Rect FakeWindow::frameRectForContentRect(const Rect& contentRect) const
{
    float decorations = m_nativeFullScreen ? 0 : kTitleBarHeight;
    return Rect { contentRect.origin, { contentRect.size.width, contentRect.size.height + decorations } };
}

void FakeWindow::setCollectionBehavior(std::uint32_t behavior)
{
    m_log.add("window.setCollectionBehavior " + std::to_string(behavior));
    m_collectionBehavior = behavior;
}

void FakeWindow::setContentAspectRatio(Size ratio)
{
    m_log.add("window.setContentAspectRatio " + describe(ratio));
    m_aspectRatio = ratio;
}

// The line is logged even when the toggle is then ignored, so check pendingToggles() to learn
// whether a transition started.
void FakeWindow::toggleFullScreen(const void* sender)
{
    m_log.add(std::string("window.toggleFullScreen ") + (sender ? "sender" : "nil"));
    startFullScreenTransition();
}

// The direction depends on where the pending transitions will end, not on the present state. With
// the window not in full screen and one entry pending, the next toggle counts as leaving and asks
// nothing; with two pending, a further one counts as entering again.
bool FakeWindow::startFullScreenTransition()
{
    // Leaving needs nothing; entering needs the full-screen-primary
    // behaviour, and the delegate is asked for the content size before the
    // window manager is, with the screen's size proposed.
    if (!fullScreenAfterPendingTransitions()) {
        if (!(m_collectionBehavior & WindowCollectionBehaviorFullScreenPrimary))
            return false;
        // The delegate's answer is not used: the final frame is the one given to
        // finishFullScreenTransition(). Without a screen, the present content size is proposed.
        if (m_delegate) {
            const FakeScreen* screen = m_screens.screen();
            m_delegate->windowWillUseFullScreenContentSize(*this, screen ? screen->frame().size : m_contentView.bounds().size);
        }
    }
    ++m_pendingToggles;
    return true;
}

// Does nothing when no transition is pending. The direction comes from the present state, and
// screenFrame is used only on entering.
void FakeWindow::finishFullScreenTransition(Rect screenFrame)
{
    if (m_pendingToggles == 0)
        return;
    // Counted off before any callback runs. If a did-enter observer toggles again, full screen
    // with 0 pending rightly reads as leaving; with this one still counted it would read as
    // entering.
    --m_pendingToggles;
    const void* sender = static_cast<const Window*>(this);
    if (!m_nativeFullScreen) {
        // Saved before resizeTo() replaces it, since leaving restores this frame.
        m_frameBeforeNative = m_frame;
        // The flag must change before resizeTo(), which uses it for the content size: a 1920 by
        // 1080 screen then gives 1920 by 1080 of content, not 1060 high. Leaving clears it first
        // for the same reason.
        m_nativeFullScreen = true;
        m_center.postNotification(WindowDidEnterFullScreenNotification, sender);
        resizeTo(screenFrame);
    } else {
        m_nativeFullScreen = false;
        resizeTo(m_frameBeforeNative);
        m_center.postNotification(WindowDidExitFullScreenNotification, sender);
    }
}

// Finishing ends one transition, the oldest. If a toggle is already pending, that one ends here
// and the key press stays pending, so call this with none pending to see the press itself take
// effect. Nothing is logged for the key press.
void FakeWindow::userTogglesFullScreen(Rect screenFrame)
{
    if (startFullScreenTransition())
        finishFullScreenTransition(screenFrame);
}

void FakeWindow::setShowsResizeIndicator(bool shows)
{
    m_log.add("window.setShowsResizeIndicator " + yesNo(shows));
    m_showsResizeIndicator = shows;
}

Button* FakeWindow::standardWindowButton(WindowButton kind)
{
    m_log.add("window.standardWindowButton " + std::to_string(static_cast<int>(kind)));
    // Kinds other than Zoom give null, so callers must check. The button stays owned by the
    // window.
    return kind == WindowButton::Zoom ? &m_zoomButton : nullptr;
}

FakeFlashView::FakeFlashView(CallLog& log, std::string name, Rect frame)
    : m_log(log)
    , m_name(std::move(name))
    , m_frame(frame)
{
}

void FakeFlashView::setFrame(const Rect& frame)
{
    m_log.add(m_name + ".setFrame " + describe(frame));
    m_frame = frame;
}

// Colour, security and right-click settings are not stored in this view; the log is their only
// trace.
void FakeFlashView::setBackgroundColor(const Color& color)
{
    m_log.add(m_name + ".setBackgroundColor " + (color == Color::blackColor() ? "black" : "other"));
}

void FakeFlashView::setEnabledSecurity(bool enabled)
{
    m_log.add(m_name + ".setEnabledSecurity " + yesNo(enabled));
}

void FakeFlashView::setSendRightClick(bool send)
{
    m_log.add(m_name + ".setSendRightClick " + yesNo(send));
}

void FakeFlashView::setDelegate(FlashViewDelegate* delegate)
{
    m_log.add(m_name + ".setDelegate");
    m_delegate = delegate;
}

void FakeFlashView::loadMovie(std::vector<std::uint8_t> data, const URL& url, const URL& baseURL)
{
    // The size is read before the data is moved away on the next line.
    m_log.add(m_name + ".loadMovie " + std::to_string(data.size()) + " bytes " + url.absoluteString() + " base " + baseURL.absoluteString());
    // Replaces any earlier movie. Variables set before stay as they are, and the delegate is not
    // called.
    m_movie = LoadedMovie { std::move(data), url, baseURL };
}

void FakeFlashView::setVariable(const std::string& name, const std::string& value)
{
    m_log.add(m_name + ".setVariable " + name + "=" + value);
    m_variables[name] = value;
}

std::unique_ptr<FlashView> FakeFlashViewFactory::initWithFrame(const Rect& frame)
{
    m_log.add("flashView.initWithFrame " + describe(frame));
    // Every view gets the same log name, so the log alone can't tell two of them apart; use
    // created() for that.
    auto view = std::make_unique<FakeFlashView>(m_log, "flashView", frame);
    m_created.push_back(view.get());
    return view;
}

void FakeFlashPreferences::setFlashPluginPath(const std::string& path)
{
    m_log.add("preferences.setFlashPluginPath " + path);
    m_path = path;
}

Screen* FakeScreenList::mainScreen()
{
    m_log.add("screens.mainScreen");
    return m_present ? &m_screen : nullptr;
}

// On failure *response is left untouched, so callers must look at the status first.
std::int32_t FakeSystemVersion::gestalt(std::uint32_t selector, std::int32_t* response)
{
    const std::optional<std::int32_t>* value = nullptr;
    if (selector == gestaltSystemVersionMajor)
        value = &m_major;
    else if (selector == gestaltSystemVersionMinor)
        value = &m_minor;
    m_log.add(std::string("gestalt ") + (selector == gestaltSystemVersionMajor ? "sys1" : selector == gestaltSystemVersionMinor ? "sys2" : "other"));
    // The second test asks whether a value was set, not whether it is zero: a version of 0 still
    // succeeds. After setVersion(10, std::nullopt) the major selector answers 10 and the minor one
    // fails.
    if (!value || !*value)
        return -5551; // no such selector
    *response = **value;
    return 0;
}

std::string FakeBundle::bundlePath() const
{
    m_log.add("bundle.bundlePath");
    return m_bundlePath;
}

namespace {

// What the bundle folder takes as one name, type or folder: no "/" or NUL
// in it, and not "." or "..".
bool isPlainComponent(const std::string& text)
{
    // Empty text passes, which find() needs for a lookup without a type or folder.
    return text != "." && text != ".." && text.find('/') == std::string::npos && text.find('\0') == std::string::npos;
}

} // namespace

std::optional<std::string> FakeBundle::find(const std::string& name, const std::string& type, const std::string& directory) const
{
    // Checked before the key is built, because a name of "movies/intro" with no folder would
    // otherwise give the same key as "intro" in "movies".
    if (!isPlainComponent(name) || !isPlainComponent(type) || !isPlainComponent(directory))
        return std::nullopt;
    // "intro", "swf" and "movies" give "movies/intro.swf"; with type and folder empty the key is
    // just "intro".
    std::string key = (directory.empty() ? "" : directory + "/") + name + (type.empty() ? "" : "." + type);
    auto found = m_resources.find(key);
    if (found == m_resources.end())
        return std::nullopt;
    return found->second;
}

std::optional<std::string> FakeBundle::pathForResource(const std::string& name, const std::string& type) const
{
    m_log.add("bundle.pathForResource " + name + "." + type);
    return find(name, type, {});
}

std::optional<std::string> FakeBundle::pathForResourceOfTypeInDirectory(const std::string& name, const std::string& type, const std::string& directory) const
{
    // Uses the same prefix as pathForResource(), so one search of the log finds both kinds of
    // lookup.
    m_log.add("bundle.pathForResource " + directory + "/" + name + "." + type);
    return find(name, type, directory);
}

// Only counts the request and returns, so the caller's code after it still runs.
void FakeApplication::terminate(const void*)
{
    m_log.add("application.terminate");
    ++m_terminations;
}

// Stores an absolute due time. Even a delay of 0 doesn't run here; it waits for the next
// advance(), and advance(0) is enough.
void FakeRunLoop::performAfterDelay(double seconds, std::function<void()> action)
{
    m_log.add("runLoop.performAfterDelay " + number(static_cast<float>(seconds)));
    m_pending.push_back(Pending { m_now + seconds, std::move(action) });
}

// An action due at 1 that schedules another 2 seconds later has it run in the same advance(5): the
// clock reads 1, then 3, and ends at 5.
void FakeRunLoop::advance(double seconds)
{
    double target = m_now + seconds;
    for (;;) {
        // Searched afresh each round, since an action may add others. For equal due times
        // min_element returns the first, so they run in the order they were added.
        auto next = std::min_element(m_pending.begin(), m_pending.end(), [](const Pending& a, const Pending& b) { return a.due < b.due; });
        if (next == m_pending.end() || next->due > target)
            break;
        // The action sees its own due time as now, so delays it asks for count from there and not
        // from the target.
        m_now = next->due;
        // Moved out and erased before it runs: an action that schedules another grows m_pending,
        // which can invalidate the iterator.
        auto action = std::move(next->action);
        m_pending.erase(next);
        action();
    }
    m_now = target;
}

void FakeLog::log(const std::string& text)
{
    m_log.add("log " + text);
    m_lines.push_back(text);
}

bool FakeWorkspace::openURL(const URL& url)
{
    m_log.add("workspace.openURL " + url.absoluteString());
    m_opened.push_back(url.absoluteString());
    return true;
}

void FakeAlert::setAlertStyle(AlertStyle style)
{
    m_log.add("alert.setAlertStyle " + std::to_string(static_cast<int>(style)));
    m_style = style;
}

void FakeAlert::setMessageText(const std::string& text)
{
    m_log.add("alert.setMessageText " + text);
    m_message = text;
}

void FakeAlert::setInformativeText(const std::string& text)
{
    m_log.add("alert.setInformativeText " + text);
    m_informative = text;
}

void FakeAlert::addButtonWithTitle(const std::string& title)
{
    m_log.add("alert.addButtonWithTitle " + title);
    m_buttons.push_back(title);
}

int FakeAlert::runModal()
{
    m_log.add("alert.runModal");
    // The copy lives in the factory, so tests can read it after the caller has let go of the
    // alert. The factory must outlive its alerts.
    m_factory->m_shown.push_back(*this);
    return 0;
}

std::unique_ptr<Alert> FakeAlertFactory::createAlert()
{
    m_log.add("alert.create");
    return std::make_unique<FakeAlert>(m_log, this);
}

bool FakeSound::play()
{
    m_log.add("sound" + std::to_string(m_number) + ".play");
    m_playing = true;
    return true;
}

// Writes to the log on destruction, so the CallLog must outlive every sound.
FakeSound::~FakeSound()
{
    m_log.add("sound" + std::to_string(m_number) + ".release" + (m_playing ? " while playing" : ""));
}

// Returns whether it was playing, so a second stop in a row returns false.
bool FakeSound::stop()
{
    m_log.add("sound" + std::to_string(m_number) + ".stop");
    bool was = m_playing;
    m_playing = false;
    return was;
}

std::unique_ptr<Sound> FakeSoundFactory::initWithContentsOfFile(const std::string& path, bool byReference)
{
    m_log.add("sound.initWithContentsOfFile " + path + " byReference " + yesNo(byReference));
    // Looks at the real disk. A path listed in FakeBundle isn't enough; the test must also create
    // the file.
    if (!fileExistsAtPath(path))
        return nullptr;
    // Numbers follow m_created, starting at 1, so a missing file uses none up.
    auto sound = std::make_unique<FakeSound>(m_log, static_cast<int>(m_created.size()) + 1, path);
    m_created.push_back(sound.get());
    return sound;
}

bool FakeAudioRecorder::prepareToRecord()
{
    m_log.add("recorder.prepareToRecord");
    return true;
}

// Only stored; the recorder doesn't call it when recording stops. A test reaches it through
// delegate() and makes the call itself.
void FakeAudioRecorder::setDelegate(AudioRecorderDelegate* delegate)
{
    m_log.add("recorder.setDelegate");
    m_delegate = delegate;
}

bool FakeAudioRecorder::record()
{
    m_log.add("recorder.record");
    m_recording = true;
    return true;
}

// Writes a file only if record() came before; a second stop leaves the file alone.
void FakeAudioRecorder::stop()
{
    m_log.add("recorder.stop");
    if (m_recording) {
        // Each take replaces the last: after two recordings the file holds just "take 2".
        std::ofstream file(m_path, std::ios::binary | std::ios::trunc);
        file << "take " << ++m_takes;
    }
    m_recording = false;
}

std::unique_ptr<AudioRecorder> FakeAudioRecorderFactory::initWithURLSettingsError(const URL& url, const RecorderSettings& settings, std::optional<Error>* error)
{
    m_log.add("recorder.initWithURLSettingsError " + url.absoluteString());
    // Noted before the outcome is decided, so failed attempts show here too and these lists can be
    // longer than m_created.
    m_settingsSeen.push_back(settings);
    m_urlsSeen.push_back(url.absoluteString());
    Error failure { "GStreamer", 3, "no microphone source could be opened" };
    // *error is written only by the two outcomes that name an error. SucceedWithError fills it and
    // still returns a recorder, so a caller must judge by the pointer, not by the error.
    switch (m_outcome) {
    case Outcome::FailWithError:
        if (error)
            *error = failure;
        return nullptr;
    case Outcome::FailSilently:
        return nullptr;
    case Outcome::SucceedWithError:
        if (error)
            *error = failure;
        break;
    case Outcome::Succeed:
        break;
    }
    auto recorder = std::make_unique<FakeAudioRecorder>(m_log, url.path());
    m_created.push_back(recorder.get());
    return recorder;
}

// The window is declared last in the struct, so the log, notification center and screen list it
// refers to are already built.
FakePlatform::FakePlatform()
    : window(calls, notificationCenter, makeRect(100, 200, 400, 320), screens)
{
    // Can follow the window's construction, because the window looks at the screen only when
    // entering full screen.
    screens.setScreenFrame(makeRect(0, 0, 1920, 1080));
}

Platform FakePlatform::platform()
{
    // The order must match Platform's own. The window isn't included; tests pass it on separately.
    return Platform {
        application, runLoop, log, notificationCenter, screens, systemVersion, bundle,
        flashPreferences, flashViewFactory, workspace, alerts, sounds, audioRecorders
    };
}

} // namespace fakes
