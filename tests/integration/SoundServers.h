#pragma once

// Private sound servers for the integration tests, and small file systems.
//
// A SoundServer runs tests/tools/sound_servers.py, which starts PulseAudio or
// a PipeWire session in a folder of its own with one null sink whose monitor
// is the only (and so the default) microphone, and talks to it through a
// pipe: a tone into the sink makes the microphone speak, "kill" makes the
// server die as a crash would and "restart" brings it back on the same
// socket; the sink's monitor can be recorded, which tells when each sound
// played into the sink was heard, and the server says what properties its
// streams carry. The script stops everything it started by process id when
// the pipe closes; the test stops the script by its own.
//
// A Tmpfs mounts a small tmpfs on a fresh folder, a FreezableFilesystem a
// file system whose writes can be made to wait (root only).

#include "base/Value.h"
#include "moviehost/JSON.h"
#include "support/Subprocess.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace integration {

enum class ServerKind { PulseAudio, PipeWire };

inline const char* serverName(ServerKind kind)
{
    return kind == ServerKind::PulseAudio ? "pulseaudio" : "pipewire";
}

class SoundServer {
public:
    explicit SoundServer(ServerKind kind)
    {
        std::string script = std::string(BRINDLEWICK_SOURCE_DIR) + "/tests/tools/sound_servers.py";
        int toChild[2];
        int fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) {
            m_unavailable = "no pipe";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        const char* argv[] = { "python3", "-B", script.c_str(), "serve", serverName(kind), nullptr };
        int spawned = posix_spawnp(&m_pid, "python3", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        m_input = toChild[1];
        m_output = fromChild[0];
        if (spawned != 0) {
            m_pid = -1;
            m_unavailable = std::string("python3 cannot be started: ") + std::strerror(spawned);
            return;
        }
        std::optional<std::string> line = readLine(kStartTimeoutSeconds);
        if (!line) {
            m_unavailable = "the sound server script said nothing";
        } else if (line->rfind("ready ", 0) == 0) {
            std::istringstream words(line->substr(6));
            std::string word;
            while (words >> word) {
                auto equals = word.find('=');
                if (equals != std::string::npos)
                    m_environment[word.substr(0, equals)] = word.substr(equals + 1);
            }
        } else {
            m_unavailable = *line;
        }
    }

    ~SoundServer()
    {
        if (m_input >= 0)
            ::close(m_input);
        if (m_pid > 0 && !waitFor(kStopTimeoutSeconds)) {
            ::kill(m_pid, SIGKILL);
            waitFor(kStopTimeoutSeconds);
        }
        if (m_output >= 0)
            ::close(m_output);
    }

    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    bool ready() const { return !m_environment.empty(); }
    // What the script answered to the last command.
    const std::string& lastAnswer() const { return m_lastAnswer; }
    // Why the server is not there ("unavailable ..." from the script).
    const std::string& unavailable() const { return m_unavailable; }
    // What a client sets to find the server: XDG_RUNTIME_DIR, PULSE_SERVER.
    const std::map<std::string, std::string>& environment() const { return m_environment; }

    // Plays a sine tone of `frequency` Hz into the sink: the microphone
    // speaks. Returns once the sink carries it.
    bool tone(double frequency) { return command("tone " + std::to_string(frequency)); }
    bool quiet() { return command("quiet"); }
    // Kills the server's processes with SIGKILL.
    bool kill() { return command("kill"); }
    // Kills the server and starts it again on the same socket; returns once
    // it answers.
    bool restart() { return command("restart"); }

    // Starts recording the sink's monitor (through restarts of the server);
    // returns once it records.
    bool monitor() { return command("monitor"); }

    // A sound the monitor heard: wall-clock times in seconds (as
    // std::chrono::system_clock counts them), its pitch, its longest run of
    // silence and its largest magnitude (1.0 full scale).
    struct HeardSound {
        double start = 0;
        double end = 0;
        double frequency = 0;
        double longestGap = 0;
        double peak = 0;
        double seconds() const { return end - start; }
    };
    // Every sound the monitor has heard so far; nothing when the script
    // cannot say.
    std::optional<std::vector<HeardSound>> sounds()
    {
        std::optional<base::Value> list = jsonAnswer("sounds");
        if (!list || list->kind() != base::Value::Kind::List)
            return std::nullopt;
        std::vector<HeardSound> result;
        for (const base::Value& item : list->items()) {
            auto number = [&](const char* name) {
                const base::Value* value = moviehost::member(item, name);
                return value && value->kind() == base::Value::Kind::Number ? value->numberValue() : 0.0;
            };
            result.push_back({ number("start"), number("end"), number("frequency"), number("longest_gap"), number("peak") });
        }
        return result;
    }

    using StreamProperties = std::map<std::string, std::string>;
    enum class Streams { Playing, Recording };
    // The text properties of each stream that plays into the server (its
    // sink inputs) or records from it (its source outputs), the script's
    // own tone and monitor left out; nothing when the script cannot say.
    std::optional<std::vector<StreamProperties>> streamProperties(Streams streams)
    {
        std::optional<base::Value> list = jsonAnswer(streams == Streams::Playing ? "properties sink-inputs" : "properties source-outputs");
        if (!list || list->kind() != base::Value::Kind::List)
            return std::nullopt;
        std::vector<StreamProperties> result;
        for (const base::Value& item : list->items()) {
            StreamProperties properties;
            for (const auto& [name, value] : item.members()) {
                if (value.kind() == base::Value::Kind::Text)
                    properties[name] = value.textValue();
            }
            result.push_back(std::move(properties));
        }
        return result;
    }

    // How many streams play into the server besides the tone; -1 when the
    // script cannot say.
    int playbackStreams()
    {
        if (!command("streams", "ok "))
            return -1;
        return std::atoi(m_lastAnswer.c_str() + 3);
    }

    bool command(const std::string& text, const std::string& success = "ok")
    {
        std::string line = text + "\n";
        if (::write(m_input, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return false;
        std::optional<std::string> answer = readLine(kStartTimeoutSeconds);
        m_lastAnswer = answer.value_or("(nothing)");
        return answer && (success == "ok" ? *answer == "ok" : answer->rfind(success, 0) == 0);
    }

private:
    static constexpr int kStartTimeoutSeconds = 30;

    // The JSON after "ok " in the answer to `text`.
    std::optional<base::Value> jsonAnswer(const std::string& text)
    {
        if (!command(text, "ok "))
            return std::nullopt;
        return moviehost::parseJSON(std::string_view(m_lastAnswer).substr(3));
    }
    static constexpr int kStopTimeoutSeconds = 20;

    std::optional<std::string> readLine(int seconds)
    {
        std::string line;
        struct timespec start;
        ::clock_gettime(CLOCK_MONOTONIC, &start);
        for (;;) {
            auto newline = m_buffer.find('\n');
            if (newline != std::string::npos) {
                line = m_buffer.substr(0, newline);
                m_buffer.erase(0, newline + 1);
                return line;
            }
            struct timespec now;
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            long left = seconds * 1000L - ((now.tv_sec - start.tv_sec) * 1000L + (now.tv_nsec - start.tv_nsec) / 1000000L);
            if (left <= 0)
                return std::nullopt;
            struct pollfd readable { m_output, POLLIN, 0 };
            if (::poll(&readable, 1, static_cast<int>(left)) <= 0)
                continue;
            char chunk[512];
            ssize_t count = ::read(m_output, chunk, sizeof chunk);
            if (count <= 0)
                return std::nullopt;
            m_buffer.append(chunk, static_cast<std::size_t>(count));
        }
    }

    bool waitFor(int seconds)
    {
        for (int tick = 0; tick < seconds * 50; ++tick) {
            int status;
            pid_t done = ::waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid || (done < 0 && errno == ECHILD)) {
                m_pid = -1;
                return true;
            }
            ::usleep(20000);
        }
        return false;
    }

    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    std::string m_buffer;
    std::string m_unavailable;
    std::string m_lastAnswer;
    std::map<std::string, std::string> m_environment;
};

// An ext4 file system in an image file, mounted through a loop device on a
// fresh folder, that can be frozen: while it is, every write to it waits,
// as on a network file system that has stalled. Root only, and a loop
// device must be free.
class FreezableFilesystem {
public:
    FreezableFilesystem(const std::string& parent, std::size_t bytes)
        : m_image(parent + "/freezable.ext4")
        , m_path(parent + "/freezable")
    {
        std::error_code error;
        std::filesystem::create_directory(m_path, error);
        int fd = ::open(m_image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
            m_unavailable = "cannot make the image file";
            if (fd >= 0)
                ::close(fd);
            return;
        }
        ::close(fd);
        if (!testsupport::runToCompletion({ "mkfs.ext4", "-q", "-F", m_image }, kProgramSeconds).status == 0) {
            m_unavailable = "mkfs.ext4 failed";
            return;
        }
        if (!testsupport::runToCompletion({ "mount", "-o", "loop", m_image, m_path }, kProgramSeconds).status == 0) {
            m_unavailable = "cannot mount a loop device (needs root and a free loop device)";
            return;
        }
        m_mounted = true;
        // Open to everyone, as /tmp is.
        ::chmod(m_path.c_str(), 01777);
    }
    ~FreezableFilesystem()
    {
        thaw();
        if (m_mounted)
            testsupport::runToCompletion({ "umount", "--lazy", m_path }, kProgramSeconds);
    }
    FreezableFilesystem(const FreezableFilesystem&) = delete;
    FreezableFilesystem& operator=(const FreezableFilesystem&) = delete;

    bool mounted() const { return m_mounted; }
    const std::string& unavailable() const { return m_unavailable; }
    const std::string& path() const { return m_path; }

    // Freezes the file system; it thaws by itself after `atMostSeconds`,
    // so that a writer that waits for it cannot hang the test for good.
    bool freeze(double atMostSeconds)
    {
        std::lock_guard lock(m_lock);
        int fd = ::open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        m_frozen = ::ioctl(fd, FIFREEZE, 0) == 0;
        ::close(fd);
        if (m_frozen) {
            m_watchdog = std::thread([this, atMostSeconds] {
                std::unique_lock wait(m_lock);
                if (!m_thawed.wait_for(wait, std::chrono::duration<double>(atMostSeconds), [this] { return !m_frozen; }))
                    thawLocked();
            });
        }
        return m_frozen;
    }
    void thaw()
    {
        {
            std::lock_guard lock(m_lock);
            thawLocked();
        }
        m_thawed.notify_all();
        if (m_watchdog.joinable())
            m_watchdog.join();
    }

private:
    static constexpr double kProgramSeconds = 60;

    void thawLocked()
    {
        if (!m_frozen)
            return;
        int fd = ::open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::ioctl(fd, FITHAW, 0);
            ::close(fd);
        }
        m_frozen = false;
    }

    std::string m_image;
    std::string m_path;
    std::string m_unavailable;
    bool m_mounted = false;
    std::mutex m_lock;
    std::condition_variable m_thawed;
    bool m_frozen = false;
    std::thread m_watchdog;
};

// A tmpfs of `bytes` bytes on a fresh folder, read-only if asked; unmounted
// and removed at the end.
class Tmpfs {
public:
    enum class Access { ReadWrite, ReadOnly };

    Tmpfs(const std::string& parent, std::size_t bytes, Access access = Access::ReadWrite)
    {
        std::string pattern = parent + "/tmpfs-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            m_unavailable = std::strerror(errno);
            return;
        }
        m_path = pattern;
        std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
        unsigned long flags = access == Access::ReadOnly ? MS_RDONLY : 0;
        if (::mount("brindlewick-test", m_path.c_str(), "tmpfs", flags, options.c_str()) != 0)
            m_unavailable = std::string("cannot mount a tmpfs (needs root): ") + std::strerror(errno);
        else
            m_mounted = true;
    }
    ~Tmpfs()
    {
        if (m_mounted)
            ::umount2(m_path.c_str(), MNT_DETACH);
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;

    bool mounted() const { return m_mounted; }
    const std::string& unavailable() const { return m_unavailable; }
    const std::string& path() const { return m_path; }

    // Writes a file until the file system has no byte left.
    void fill() const
    {
        int fd = ::open((m_path + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        char block[4096] = {};
        while (::write(fd, block, sizeof block) > 0) { }
        while (::write(fd, block, 1) > 0) { }
        ::close(fd);
    }

private:
    std::string m_path;
    std::string m_unavailable;
    bool m_mounted = false;
};

} // namespace integration
