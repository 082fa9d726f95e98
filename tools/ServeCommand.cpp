// The serve command: the application's controller answering one request.

#include "Command.h"

#include "platform/null/NullPlatform.h"
#include "posix/DirectoryBundle.h"

#include "app/Pendrovale_BrindlewickAppDelegate.h"

#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

namespace tool {

namespace {

const char* const kServeHelp = R"(Usage: brindlewick-tool serve [--key HEX] [--iv HEX] BUNDLE URL

Runs the application's controller on the bundle folder BUNDLE (it reads
BUNDLE/Contents/Resources/pendrovale.bin at start-up) and asks it how it
answers a movie's request for URL, through its own two methods. Standard
error gets "load code N" (code 1, the view loads it itself, exits 0); for
code 2, either "unanswered" (exit 1), or "response LENGTH", "pieces A,B,..."
(the sizes of the pieces, in order) and "finished". The body goes to
standard output. Example:
  brindlewick-tool serve build/Brindlewick.app \
      file://$PWD/build/Brindlewick.app/Contents/Resources/DATA/Menu/start.swf
)";

// A stream that prints its answer: the head and end on standard error, the
// body on standard output.
class PrintingStream final : public platform::FlashStream {
public:
    explicit PrintingStream(base::URL url)
        : m_url(std::move(url))
    {
    }
    base::URL requestURL() const override { return m_url; }
    void startStreamWithResponse(const base::URLResponse& response) override
    {
        // runServe reads this mark afterwards to tell an answered request, even one with an empty
        // body, from one left unanswered.
        m_started = true;
        std::cerr << "response " << response.expectedContentLength << '\n';
    }
    void receivedData(std::span<const std::uint8_t> bytes) override
    {
        writeOut(bytes);
        m_pieces.push_back(bytes.size());
    }
    // The argument is ignored because receivedData has already printed the body piece by piece.
    void finishedLoadingWithData(std::span<const std::uint8_t>) override
    {
        // Pushes the buffered body out before the closing lines, so that the order holds when both
        // outputs go to the same terminal.
        std::fflush(stdout);
        std::cerr << "pieces ";
        // Two pieces of 4096 and 100 bytes print as "pieces 4096,100"; an empty body leaves the
        // list blank.
        for (std::size_t i = 0; i < m_pieces.size(); ++i)
            std::cerr << (i ? "," : "") << m_pieces[i];
        std::cerr << "\nfinished\n";
    }
    bool started() const { return m_started; }

private:
    base::URL m_url;
    std::vector<std::size_t> m_pieces;
    bool m_started = false;
};

// Goes through the application's own sequence: start the controller, ask who loads the URL, and
// open a stream only if the controller claims it.
int runServe(const KeyMaterial& material, const std::string& bundle, const base::URL& url)
{
    std::error_code error;
    if (!std::filesystem::is_directory(bundle, error)) {
        std::cerr << "brindlewick-tool serve: " << bundle << ": not a folder\n";
        return kRefused;
    }

    // The controller is declared after the bundle and platform it is built on, and so is destroyed
    // before them.
    posix::DirectoryBundle bundleFolder(bundle);
    platform::null::NullPlatform nulls(bundleFolder, &std::cerr);
    auto controller = std::make_unique<Pendrovale_BrindlewickAppDelegate>(nulls.platform());
    // The keys have to be in place before initMainApp, since the archive is read at start-up.
    std::memcpy(controller->key1, material.key, 16);
    std::memcpy(controller->iv1, material.iv, 16);
    controller->initMainApp();

    platform::null::NullFlashView view;
    std::int32_t code = controller->netscapeViewShouldLoadRequestOnTarget(view, base::URLRequest { url }, 0);
    std::cerr << "load code " << code << '\n';
    // With any other code the controller has nothing to deliver, so the run ends here as a success
    // with no body.
    if (code != platform::FlashLoadByDelegate)
        return kSuccess;
    PrintingStream stream(url);
    controller->netscapeViewLoadStream(view, stream);
    // Tested right after the call, so the answer has to arrive while netscapeViewLoadStream runs.
    if (!stream.started()) {
        std::cerr << "unanswered\n";
        return kRefused;
    }
    return kSuccess;
}

} // namespace

void addServeCommand(CLI::App& tool, Invocation& invocation)
{
    CLI::App& command = addCommand(tool, "serve", kServeHelp);
    addKeyOptions(command, invocation.material, KeyOptions::KeyAndIV);
    Operands operands = addOperands(command, { "BUNDLE", "URL" });
    // Runs during parsing, so a malformed URL ends as bad usage before the callback starts. The
    // callback dereferences the result of URLWithString without a test and relies on this check.
    command.get_option("URL")->check(wellFormedURL());
    // `invocation` is captured by reference, so the callback sees the key material after --key and
    // --iv have been applied, not as it was at declaration.
    command.callback([operands, &invocation] {
        invocation.status = runServe(invocation.material, operands->at(0), *base::URL::URLWithString(operands->at(1)));
    });
}

} // namespace tool
