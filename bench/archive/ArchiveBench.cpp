// Serving a 64 MiB archive entry through the controller, against
//   (a) reading the same bytes in 524288-byte chunks,
//   (b) Crypto++'s CFB decipher of the same bytes in memory,
//   (c) OpenSSL's EVP AES-128-CFB128 decipher loop over them,
// and the memory that serving a 512 MiB entry takes, on Google Benchmark:
// through the controller alone, and (in a build with the application)
// through the web view's stream, whose body is then read back as WebKit
// reads it.
// After the library's table it prints the ratios of serving to (a), (b) and
// (c), the memory figure, and whether the targets are met. It asserts
// nothing; it exits 1 only when serving did not deliver the entry. The
// archive is written into a temporary folder and removed.
//
// The library's options apply (--benchmark_filter, --benchmark_repetitions,
// --benchmark_format, ...); with repetitions, the ratios use the best one.

#include "platform/null/NullPlatform.h"
#include "posix/DirectoryBundle.h"

#include "app/ArchiveKeyMaterial.h"
#include "app/Pendrovale_BrindlewickAppDelegate.h"
#include "archive/EntryName.h"
#include "archive/EntryReader.h"
#include "app/ResourceRouting.h"
#include "posix/Files.h"
#ifdef BRINDLEWICK_BENCH_WEB_VIEW_STREAM
#include "gtk/webkit/WebKitFlashStream.h"
#endif

#include <benchmark/benchmark.h>
#include <cryptopp/aes.h>
#include <cryptopp/modes.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kSmall = 64ll << 20;
constexpr std::int64_t kLarge = 512ll << 20;
constexpr std::size_t kChunk = archive::kChunkSize;
constexpr long kMemoryTargetKiB = 2048;
constexpr double kServeTargetOverCryptoPP = 1.10;

// A stream that throws the pieces away, keeping their count and a cheap
// checksum when asked to.
class DiscardingStream final : public platform::FlashStream {
public:
    DiscardingStream(base::URL url, bool sum)
        : m_url(std::move(url))
        , m_sum(sum)
    {
    }
    base::URL requestURL() const override { return m_url; }
    void startStreamWithResponse(const base::URLResponse& response) override { m_expected = response.expectedContentLength; }
    void receivedData(std::span<const std::uint8_t> bytes) override
    {
        m_received += static_cast<std::int64_t>(bytes.size());
        if (m_sum) {
            for (auto byte : bytes)
                m_checksum = m_checksum * 31 + byte;
        }
    }
    void finishedLoadingWithData(std::span<const std::uint8_t>) override { m_finished = true; }

    std::int64_t expected() const { return m_expected; }
    std::int64_t received() const { return m_received; }
    std::uint64_t checksum() const { return m_checksum; }
    bool finished() const { return m_finished; }

private:
    base::URL m_url;
    bool m_sum;
    std::int64_t m_expected = -1;
    std::int64_t m_received = 0;
    std::uint64_t m_checksum = 0;
    bool m_finished = false;
};

std::uint64_t checksumOf(const std::vector<std::uint8_t>& bytes)
{
    std::uint64_t sum = 0;
    for (auto byte : bytes)
        sum = sum * 31 + byte;
    return sum;
}

// A /proc/self/status figure in KiB ("VmRSS", "VmHWM"), or -1.
long statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    }
    return -1;
}

// Sets the high-water mark back to the current size; false when the kernel
// does not let us.
bool resetHighWaterMark()
{
    int fd = ::open("/proc/self/clear_refs", O_WRONLY);
    if (fd < 0)
        return false;
    bool done = ::write(fd, "5", 1) == 1;
    ::close(fd);
    return done;
}

void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Writes an archive of two entries: kSmall bytes of noise, then kLarge bytes
// left as a hole in the file (any bytes decipher to something).
bool writeArchive(const fs::path& path, const std::uint8_t* key)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    std::vector<std::uint8_t> noise(kChunk);
    std::uint32_t state = 12345;
    for (std::int64_t written = 0; written < kSmall; written += static_cast<std::int64_t>(kChunk)) {
        for (auto& byte : noise) {
            state = state * 1103515245u + 12345u;
            byte = static_cast<std::uint8_t>(state >> 23);
        }
        if (::write(fd, noise.data(), noise.size()) != static_cast<ssize_t>(noise.size()))
            return false;
    }
    CCRC32 crc;
    std::vector<std::uint8_t> index;
    putBigEndian(index, archive::entryChecksum(crc, "DATA/SMALL.SWF"));
    putBigEndian(index, 0);
    putBigEndian(index, static_cast<std::uint32_t>(kSmall));
    putBigEndian(index, archive::entryChecksum(crc, "DATA/LARGE.SWF"));
    putBigEndian(index, static_cast<std::uint32_t>(kSmall));
    putBigEndian(index, static_cast<std::uint32_t>(kSmall + kLarge));
    CryptoPP::CFB_Mode<CryptoPP::AES>::Encryption encipher(key, 16, key);
    encipher.ProcessData(index.data(), index.data(), index.size());
    putBigEndian(index, 24);
    index.resize(index.size() + 313, 0);
    bool done = ::pwrite(fd, index.data(), index.size(), kSmall + kLarge) == static_cast<ssize_t>(index.size());
    return ::close(fd) == 0 && done;
}

// The archive in its temporary bundle and the controller that serves it.
class ArchiveFixture {
public:
    ~ArchiveFixture()
    {
        m_controller.reset();
        m_nulls.reset();
        m_bundle.reset();
        std::error_code ignored;
        if (!m_folder.empty())
            fs::remove_all(m_folder, ignored);
    }

    // Writes the archive and starts the controller on it; false, with the
    // reason on standard error, when that fails.
    bool setUp()
    {
        std::string pattern = posix::temporaryDirectory() + "brindlewick-bench-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            return false;
        }
        m_folder = pattern;
        fs::path bundle = m_folder / "Brindlewick.app";
        fs::path resources = bundle / "Contents" / "Resources";
        fs::create_directories(resources);
        m_archivePath = resources / "pendrovale.bin";

        m_bundle = std::make_unique<posix::DirectoryBundle>(bundle.string());
        m_nulls = std::make_unique<platform::null::NullPlatform>(*m_bundle, nullptr);
        m_controller = std::make_unique<Pendrovale_BrindlewickAppDelegate>(m_nulls->platform());
        brindlewick::assembleArchiveKeyMaterial(m_controller->key1, m_controller->iv1);
        if (!writeArchive(m_archivePath, m_controller->key1)) {
            std::fprintf(stderr, "cannot write %s\n", m_archivePath.c_str());
            return false;
        }
        m_controller->initMainApp();
        if (m_controller->headerSz != 24) {
            std::fprintf(stderr, "the index did not load\n");
            return false;
        }
        m_small = base::URL::fileURLWithPath((resources / "DATA" / "small.swf").string());
        m_large = base::URL::fileURLWithPath((resources / "DATA" / "large.swf").string());
        return true;
    }

    // Answers `stream` (its request names the entry) as the controller
    // answers the movie view.
    void serve(platform::FlashStream& stream) { m_controller->netscapeViewLoadStream(m_view, stream); }
    const base::URL& small() const { return *m_small; }
    const base::URL& large() const { return *m_large; }
    const fs::path& archivePath() const { return m_archivePath; }
    const std::uint8_t* key() const { return m_controller->key1; }
    const std::uint8_t* iv() const { return m_controller->iv1; }

    // The small entry's enciphered bytes, read once when first needed: not
    // before the memory is measured.
    const std::vector<std::uint8_t>* cipher()
    {
        if (m_cipher.empty()) {
            m_cipher.resize(static_cast<std::size_t>(kSmall));
            std::optional<posix::FileHandle> handle = posix::FileHandle::fileHandleForReadingAtPath(m_archivePath.string());
            if (!handle || handle->readDataOfLength(m_cipher.data(), m_cipher.size()) != kSmall) {
                m_cipher.clear();
                return nullptr;
            }
        }
        return &m_cipher;
    }

private:
    fs::path m_folder;
    fs::path m_archivePath;
    std::unique_ptr<posix::DirectoryBundle> m_bundle;
    std::unique_ptr<platform::null::NullPlatform> m_nulls;
    std::unique_ptr<Pendrovale_BrindlewickAppDelegate> m_controller;
    platform::null::NullFlashView m_view;
    std::optional<base::URL> m_small;
    std::optional<base::URL> m_large;
    std::vector<std::uint8_t> m_cipher;
};

// Memory first, before the buffers of the comparisons exist, and with no
// request before it: the growth includes the chunk buffer.
void serveLargeEntryMemory(benchmark::State& state, ArchiveFixture& fixture)
{
    for (auto _ : state) {
        bool reset = resetHighWaterMark();
        long before = statusKiB(reset ? "VmRSS" : "VmHWM");
        DiscardingStream stream(fixture.large(), false);
        fixture.serve(stream);
        long peak = statusKiB("VmHWM");
        if (stream.received() != kLarge || stream.expected() != kLarge || !stream.finished())
            state.SkipWithError("the large entry was not served whole");
        state.counters["before_KiB"] = static_cast<double>(before);
        state.counters["high_water_KiB"] = static_cast<double>(peak);
        state.counters["growth_KiB"] = static_cast<double>(peak - before);
        state.SetLabel(reset ? "before: size" : "before: high-water mark");
    }
}

#ifdef BRINDLEWICK_BENCH_WEB_VIEW_STREAM
// The web view's path: the controller answers the view's stream (which
// keeps a large answer in an unlinked temporary file), and the response's
// body is read back in the pieces in which WebKit reads a scheme response.
void serveLargeEntryThroughWebViewMemory(benchmark::State& state, ArchiveFixture& fixture)
{
    for (auto _ : state) {
        bool reset = resetHighWaterMark();
        long before = statusKiB(reset ? "VmRSS" : "VmHWM");
        gtk::WebKitFlashStream stream(fixture.large());
        fixture.serve(stream);
        long served = statusKiB("VmHWM");
        gtk::GRef<GInputStream> body = stream.isComplete() ? stream.takeBody() : gtk::GRef<GInputStream>();
        std::int64_t read = 0;
        std::vector<std::uint8_t> piece(8192);
        while (body) {
            gssize count = g_input_stream_read(body.get(), piece.data(), piece.size(), nullptr, nullptr);
            if (count <= 0)
                break;
            read += count;
        }
        long peak = statusKiB("VmHWM");
        if (read != kLarge || stream.expectedContentLength() != kLarge || !stream.spilled())
            state.SkipWithError("the large entry did not come through the web view's stream whole");
        state.counters["before_KiB"] = static_cast<double>(before);
        state.counters["served_growth_KiB"] = static_cast<double>(served - before);
        state.counters["growth_KiB"] = static_cast<double>(peak - before);
        state.SetLabel(reset ? "before: size" : "before: high-water mark");
    }
}
#endif

// (b): Crypto++'s CFB mode over the whole entry at once.
void decipherWithCryptoPP(const ArchiveFixture& fixture, const std::vector<std::uint8_t>& cipher, std::vector<std::uint8_t>& plain)
{
    CryptoPP::CFB_Mode<CryptoPP::AES>::Decryption decipher(fixture.key(), 16, fixture.iv());
    decipher.ProcessData(plain.data(), cipher.data(), cipher.size());
}

// (c): OpenSSL's EVP interface, a chunk at a time as serving takes them.
void decipherWithOpenSSL(const ArchiveFixture& fixture, const std::vector<std::uint8_t>& cipher, std::vector<std::uint8_t>& plain)
{
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(context, EVP_aes_128_cfb128(), nullptr, fixture.key(), fixture.iv());
    int length = 0;
    for (std::size_t at = 0; at < cipher.size(); at += kChunk)
        EVP_DecryptUpdate(context, plain.data() + at, &length, cipher.data() + at, static_cast<int>(std::min(kChunk, cipher.size() - at)));
    EVP_DecryptFinal_ex(context, plain.data() + cipher.size(), &length);
    EVP_CIPHER_CTX_free(context);
}

using Decipher = void (*)(const ArchiveFixture&, const std::vector<std::uint8_t>&, std::vector<std::uint8_t>&);

void serveEntry(benchmark::State& state, ArchiveFixture& fixture)
{
    // What serving delivers must be the deciphered bytes.
    const std::vector<std::uint8_t>* cipher = fixture.cipher();
    if (!cipher) {
        state.SkipWithError("cannot read the archive back");
        return;
    }
    std::vector<std::uint8_t> plain(cipher->size());
    decipherWithCryptoPP(fixture, *cipher, plain);
    DiscardingStream check(fixture.small(), true);
    fixture.serve(check);
    if (check.checksum() != checksumOf(plain) || check.received() != kSmall) {
        state.SkipWithError("served bytes differ from the deciphered entry");
        return;
    }

    for (auto _ : state) {
        DiscardingStream stream(fixture.small(), false);
        fixture.serve(stream);
    }
    state.SetBytesProcessed(state.iterations() * kSmall);
}

void readInChunks(benchmark::State& state, ArchiveFixture& fixture)
{
    std::vector<std::uint8_t> chunk(kChunk);
    for (auto _ : state) {
        std::optional<posix::FileHandle> handle = posix::FileHandle::fileHandleForReadingAtPath(fixture.archivePath().string());
        for (std::int64_t done = 0; done < kSmall; done += static_cast<std::int64_t>(kChunk))
            handle->readDataOfLength(chunk.data(), chunk.size());
    }
    state.SetBytesProcessed(state.iterations() * kSmall);
}

void decipherInMemory(benchmark::State& state, ArchiveFixture& fixture, Decipher decipher)
{
    const std::vector<std::uint8_t>* cipher = fixture.cipher();
    if (!cipher) {
        state.SkipWithError("cannot read the archive back");
        return;
    }
    std::vector<std::uint8_t> plain(cipher->size());
    for (auto _ : state) {
        decipher(fixture, *cipher, plain);
        benchmark::DoNotOptimize(plain.data());
    }
    state.SetBytesProcessed(state.iterations() * kSmall);
}

constexpr const char* kMemory = "memory/serve_512MiB_entry";
constexpr const char* kWebViewMemory = "memory/web_view_stream_512MiB_entry";
constexpr const char* kServe = "speed/serve_64MiB_entry";
constexpr const char* kRead = "speed/a_read_in_chunks";
constexpr const char* kCryptoPP = "speed/b_cryptopp_cfb_decipher";
constexpr const char* kOpenSSL = "speed/c_openssl_cfb128_decipher";

// Passes everything on to the library's own display (which follows
// --benchmark_format) and keeps what the summary needs: the best real time
// of each benchmark and the memory benchmark's counters.
class SummaryReporter final : public benchmark::BenchmarkReporter {
public:
    SummaryReporter()
        : m_display(benchmark::CreateDefaultDisplayReporter())
    {
    }

    bool ReportContext(const Context& context) override { return m_display->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        m_display->ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) {
                m_failed = true;
                continue;
            }
            if (run.run_type != Run::RT_Iteration)
                continue;
            const std::string& name = run.run_name.function_name;
            double seconds = run.GetAdjustedRealTime() * unitSeconds(run.time_unit);
            auto best = m_seconds.find(name);
            if (best == m_seconds.end() || seconds < best->second)
                m_seconds[name] = seconds;
            if (name == kMemory)
                m_memory = run.counters;
            if (name == kWebViewMemory)
                m_webViewMemory = run.counters;
        }
    }
    void Finalize() override { m_display->Finalize(); }

    bool failed() const { return m_failed; }

    // The ratios and the targets, after the table; what did not run is left out.
    void printSummary() const
    {
        // Below a table in another format (JSON, CSV), the lines go to
        // standard error so that standard output stays that format.
        std::FILE* out = dynamic_cast<benchmark::ConsoleReporter*>(m_display.get()) ? stdout : stderr;
        if (auto growth = m_memory.find("growth_KiB"); growth != m_memory.end()) {
            long kib = static_cast<long>(growth->second.value);
            std::fprintf(out, "memory: serving a %lld MiB entry: +%ld KiB (target: within %ld KiB): %s\n",
                static_cast<long long>(kLarge >> 20), kib, kMemoryTargetKiB, kib <= kMemoryTargetKiB ? "met" : "NOT met");
        }
        if (auto growth = m_webViewMemory.find("growth_KiB"); growth != m_webViewMemory.end()) {
            long kib = static_cast<long>(growth->second.value);
            std::fprintf(out, "memory: serving a %lld MiB entry through the web view's stream and reading it back: +%ld KiB (target: within %ld KiB): %s\n",
                static_cast<long long>(kLarge >> 20), kib, kMemoryTargetKiB, kib <= kMemoryTargetKiB ? "met" : "NOT met");
        }
        std::optional<double> serve = seconds(kServe);
        if (!serve)
            return;
        std::fprintf(out, "ratios (real time, %lld MiB entry):", static_cast<long long>(kSmall >> 20));
        const char* separator = " ";
        for (auto [label, name] : { std::pair { "(a)", kRead }, std::pair { "(b)", kCryptoPP }, std::pair { "(c)", kOpenSSL } }) {
            if (std::optional<double> other = seconds(name)) {
                std::fprintf(out, "%sserve/%s %.2f", separator, label, *serve / *other);
                separator = "  ";
            }
        }
        std::fprintf(out, "\n");
        if (std::optional<double> cryptopp = seconds(kCryptoPP)) {
            std::fprintf(out, "target: serving costs at most %.0f%% over (b): %s (%+.1f%%)\n", (kServeTargetOverCryptoPP - 1) * 100,
                *serve <= kServeTargetOverCryptoPP * *cryptopp ? "met" : "NOT met", (*serve / *cryptopp - 1) * 100);
        }
    }

private:
    static double unitSeconds(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kNanosecond:
            return 1e-9;
        case benchmark::kMicrosecond:
            return 1e-6;
        case benchmark::kMillisecond:
            return 1e-3;
        case benchmark::kSecond:
            return 1;
        }
        return 1;
    }

    std::optional<double> seconds(const std::string& name) const
    {
        auto found = m_seconds.find(name);
        return found == m_seconds.end() ? std::nullopt : std::optional<double>(found->second);
    }

    std::unique_ptr<benchmark::BenchmarkReporter> m_display;
    std::map<std::string, double> m_seconds;
    benchmark::UserCounters m_memory;
    benchmark::UserCounters m_webViewMemory;
    bool m_failed = false;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;

    ArchiveFixture fixture;
    if (!fixture.setUp())
        return 1;

    // In this order: the memory figure must come before anything else has
    // been served or read.
    benchmark::RegisterBenchmark(kMemory, serveLargeEntryMemory, std::ref(fixture))->Iterations(1)->Unit(benchmark::kMillisecond);
#ifdef BRINDLEWICK_BENCH_WEB_VIEW_STREAM
    benchmark::RegisterBenchmark(kWebViewMemory, serveLargeEntryThroughWebViewMemory, std::ref(fixture))->Iterations(1)->Unit(benchmark::kMillisecond);
#endif
    benchmark::RegisterBenchmark(kServe, serveEntry, std::ref(fixture))->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(kRead, readInChunks, std::ref(fixture))->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(kCryptoPP, decipherInMemory, std::ref(fixture), decipherWithCryptoPP)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(kOpenSSL, decipherInMemory, std::ref(fixture), decipherWithOpenSSL)->UseRealTime()->Unit(benchmark::kMillisecond);

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return reporter.failed() ? 1 : 0;
}
