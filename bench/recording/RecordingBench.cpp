// Recordings through real sound servers, measured: for a private PulseAudio
// and a private PipeWire session, a silent and a speaking microphone (the
// null sink's idle monitor, and a 523 Hz tone played into the sink), and
// several lengths, how long the decoded file is against the time between the
// answer to the start request and the stop request, where the tone begins
// and ends in it, and how long the start and stop requests took. Prints a
// table; asserts nothing.
//
//   brindlewick-bench-recording [--long] [--repeat N]
//
// --long adds one-minute recordings.

#include "ControllerOnGStreamer.h"
#include "IntegrationSupport.h"
#include "SoundServers.h"
#include "app/Pendrovale_BrindlewickAppDelegate.h"
#include "gtk/audio/GstAudioRecorder.h"
#include "gtk/audio/GstSound.h"
#include "support/MainLoop.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace integration;
using namespace testsupport;

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

struct Controller {
    fakes::FakePlatform fake;
    gtk::GstAudioRecorderFactory recorders { fake.log };
    gtk::GstSoundFactory sounds { fake.log };
    Pendrovale_BrindlewickAppDelegate controller { platformWithAudio(fake, sounds, recorders) };
};

void measure(ServerKind kind, bool speaking, const std::vector<double>& lengths, int repeat)
{
    SoundServer server(kind);
    if (!server.ready()) {
        std::printf("%-10s cannot run here: %s\n", serverName(kind), server.unavailable().c_str());
        return;
    }
    std::vector<std::unique_ptr<ScopedEnvironment>> environment;
    for (const auto& [name, value] : server.environment())
        environment.push_back(std::make_unique<ScopedEnvironment>(name, value));
    TemporaryDirectory folder;
    ScopedEnvironment tmpdir("TMPDIR", folder.path().string());
    ScopedEnvironment source("BRINDLEWICK_AUDIO_SOURCE", std::nullopt);
    ScopedEnvironment sink("BRINDLEWICK_AUDIO_SINK", std::nullopt);
    if (speaking && !server.tone(523.25)) {
        std::printf("%-10s no tone: %s\n", serverName(kind), server.lastAnswer().c_str());
        return;
    }
    std::string path = folder.file("ORBA-1-2ND-2019");

    Controller app;
    for (double length : lengths) {
        for (int round = 0; round < repeat; ++round) {
            Clock::time_point calling = Clock::now();
            app.controller.StartRecording();
            double startCall = since(calling);
            Clock::time_point started = Clock::now();
            runMainLoopFor(length);
            double asked = since(started);
            Clock::time_point stopping = Clock::now();
            app.controller.StopRecording();
            double stopCall = since(stopping);
            Decoded audio = decodeAppleLossless(path);

            double played = -1;
            app.controller.PlayRecording();
            if (app.controller.sound) {
                Clock::time_point playing = Clock::now();
                if (runMainLoopUntil([&] { return !app.controller.sound->isPlaying(); }, length + 10))
                    played = since(playing);
            }
            std::printf("%-10s %-8s %6.2f s asked  %s", serverName(kind), speaking ? "speaking" : "silent", asked,
                audio.ok ? "" : "UNPLAYABLE");
            if (audio.ok) {
                std::printf("%6.3f s recorded (%+6.3f)", audio.seconds(), audio.seconds() - asked);
                if (speaking && audio.sounds())
                    std::printf("  tone from %5.3f s, ends %5.3f s early, longest gap %5.3f s, %6.1f Hz", audio.firstSoundSeconds(),
                        audio.silenceAtEndSeconds(), audio.longestGapSeconds(), audio.frequency());
            }
            std::printf("  start %5.3f s, stop %5.3f s, played %5.2f s\n", startCall, stopCall, played);
            for (const std::string& line : app.fake.log.m_lines)
                std::printf("    log: %s\n", line.c_str());
            app.fake.log.m_lines.clear();
            std::fflush(stdout);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    gst_init(&argc, &argv);
    std::vector<double> lengths { 0.2, 2.0 };
    int repeat = 3;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--long"))
            lengths.push_back(60.0);
        else if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: %s [--long] [--repeat N]\n", argv[0]);
            return 2;
        }
    }
    for (ServerKind kind : { ServerKind::PulseAudio, ServerKind::PipeWire }) {
        for (bool speaking : { false, true })
            measure(kind, speaking, lengths, repeat);
    }
    return 0;
}
