// brindlewick-tool: looks into and makes content archives and lip-sync
// files, and answers resource requests the way the application does, with
// the application's own code. The command line is parsed by CLI11; each
// command lives in its own file (see Command.h).

#include "Command.h"

#include "app/ArchiveKeyMaterial.h"

#include <iostream>
#include <string>
#include <vector>

namespace {

// Written by hand, not generated from the declared commands, so a new command or option has to be
// added here too.
const char* const kToolHelp = R"(Usage: brindlewick-tool COMMAND [OPTIONS] ARGUMENTS...

Looks into and makes Brindlewick content archives and lip-sync files, and
answers resource requests the way the application does, with its own code.

Commands:
  crc TEXT                       the CRC-32 of TEXT's bytes
  name URL                       the entry name and checksum derived from URL
  list [--key HEX] ARCHIVE       the records of an archive's index
  cat [--key HEX] [--iv HEX] ARCHIVE NAME
                                 the deciphered bytes of one entry
  serve [--key HEX] [--iv HEX] BUNDLE URL
                                 what the application answers a movie that
                                 asks for URL, with BUNDLE as its bundle
  lipsync FILE                   the text a movie receives for a lip-sync file
  lipsync --make SOURCE OUTFILE  a lip-sync file from a readable track source
  lipsync --from-audio RECORDING OUTFILE [--fps N]
                                 a lip-sync file from a voice recording
  pack [--key HEX] [--iv HEX] ROOT ARCHIVE
                                 an archive of every file under ROOT

Options:
  --key HEX   the archive key (also the index's IV), 32 hex digits
  --iv HEX    the IV of every entry, 32 hex digits
              Both default to the key material this build was configured
              with (BRINDLEWICK_ARCHIVE_KEY, BRINDLEWICK_ARCHIVE_IV).
  --help      this text; after a command, that command's help

Exit status: 0 on success, 1 when what was asked for is not there or is
refused, 2 for bad usage. Messages go to standard error.
)";

// Names the command in both lines, so that a mistake in "cat" points to "brindlewick-tool cat
// --help". An empty `command` stands for the tool itself.
int badUsage(const std::string& command, const std::string& message)
{
    std::string words = command.empty() ? "brindlewick-tool" : "brindlewick-tool " + command;
    std::cerr << words << ": " << message << '\n'
              << "Run \"" << words << " --help\" for usage.\n";
    return tool::kBadUsage;
}

} // namespace

int main(int argc, char** argv)
{
    tool::Invocation invocation;
    // Fills in the defaults before parsing, so that --key and --iv overwrite them and not the
    // reverse.
    brindlewick::assembleArchiveKeyMaterial(invocation.material.key, invocation.material.iv);

    CLI::App parser("", "brindlewick-tool");
    // Set before the commands are added, because a CLI11 subcommand takes over its parent's
    // formatter when it is created; "help --help" therefore prints this text too.
    parser.formatter_fn([](const CLI::App*, std::string, CLI::AppFormatMode) { return std::string(kToolHelp); });
    parser.require_subcommand(1);
    tool::addCrcCommand(parser, invocation);
    tool::addNameCommand(parser, invocation);
    tool::addListCommand(parser, invocation);
    tool::addCatCommand(parser, invocation);
    tool::addServeCommand(parser, invocation);
    tool::addLipSyncCommand(parser, invocation);
    tool::addPackCommand(parser, invocation);
    // "brindlewick-tool help" says what "brindlewick-tool --help" says.
    parser.add_subcommand("help")->callback([] { std::cout << kToolHelp; });

    // Without arguments the help is an error message: standard error and status 2, where --help
    // uses standard output and status 0. The return also ensures that argv[1] exists for the
    // message below.
    if (argc < 2) {
        std::cerr << kToolHelp;
        return tool::kBadUsage;
    }
    try {
        // The chosen command's callback runs inside this call, so a ParseError it throws is caught
        // here as well. CallForHelp derives from ParseError and has to be caught first, or --help
        // would be reported as bad usage.
        parser.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // The help of the command given, or the tool's.
        std::cout << parser.help();
        return tool::kSuccess;
    } catch (const CLI::ParseError& error) {
        // If no command was recognised, the first argument is named as the culprit; otherwise the
        // message comes from CLI11 or the callback and is shown under that command's name.
        std::vector<CLI::App*> given = parser.get_subcommands();
        if (given.empty())
            return badUsage("", "unknown command \"" + std::string(argv[1]) + "\"");
        return badUsage(given.front()->get_name(), error.what());
    }
    // Set by the command's callback; "help" leaves it at kSuccess.
    return invocation.status;
}
