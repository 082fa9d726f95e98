#pragma once

// Settings of the web engine that the movie host's web process reads from
// its environment when it starts, chosen for the player's start-up.
//
// What the first frame waits for, measured under the start-up benchmark
// (bench/startup): the player's WebAssembly (14 MB) streaming in and
// compiling, then the player's own start running in JavaScriptCore's
// interpreter and its first tier (BBQ) while the engine compiles the
// functions it runs most.
//
// - JavaScriptCore compiles WebAssembly on one thread per core but one. On
//   many cores those threads fight over its allocator's locks and stop the
//   page's main thread each time they install code: the WebAssembly's body
//   reached the page in 0.21 s with 14 compiler threads and in 0.11 s with
//   4 on a 15-core machine. With fewer than 4 threads the compilation
//   fell behind the download. So at most 4.
// - Its optimizing tier (OMG) compiles a function once its counter passes
//   50000, which many of the player's functions pass while it starts: on 2
//   cores those compilations took the core that the player's start needed
//   (first frame after 2.9 s instead of 1.2 s). With a threshold ten times
//   as high they come after the first frame; the functions that a playing
//   movie runs all the time still get there within seconds.
// - Under software graphics WebKit's DMA-BUF renderer has no GPU to share
//   buffers with, yet setting it up (Mesa's software GL) held the first
//   view back by about 0.1 s; the page is painted without GL compositing
//   there anyway (moviehost/Rendering.h).
//
// None of this changes what a movie sees: the same WebAssembly runs, only
// when its functions are compiled, and on how many threads, differs.

#include "moviehost/Rendering.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace moviehost {

struct EnvironmentSetting {
    std::string name;
    std::string value;
};

// The most threads that JavaScriptCore compiles WebAssembly on.
inline constexpr unsigned kMaximumWasmCompilerThreads = 4;

// The environment for a web process on a machine with `processorCores`
// cores (at least 1 is assumed) whose page composites as `compositing`
// says.
std::vector<EnvironmentSetting> webProcessEnvironment(unsigned processorCores, PageCompositing compositing);

// The number of cores the engine counts: WTF_numberOfProcessorCores when
// it holds a positive number (the engine takes that too), else `online`
// (at least 1).
unsigned engineProcessorCores(std::optional<std::string_view> override, long online);

} // namespace moviehost
