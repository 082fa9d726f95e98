// Serving a 64 MiB archive entry through the controller, against
//   (a) reading the same bytes in 524288-byte chunks,
//   (b) Crypto++'s CFB decipher of the same bytes in memory,
//   (c) OpenSSL's EVP AES-128-CFB128 decipher loop over them,
// and the memory that serving a 512 MiB entry takes. Prints figures; asserts
// nothing. The archive is written into a temporary folder and removed.

#include "platform/null/NullPlatform.h"
#include "posix/DirectoryBundle.h"

#include "app/ArchiveKeyMaterial.h"
#include "app/Pendrovale_BrindlewickAppDelegate.h"
#include "archive/EntryName.h"
#include "archive/EntryReader.h"
#include "app/ResourceRouting.h"
#include "posix/Files.h"

#include <cryptopp/aes.h>
#include <cryptopp/modes.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kSmall = 64ll << 20;
constexpr std::int64_t kLarge = 512ll << 20;
constexpr std::size_t kChunk = archive::kChunkSize;
constexpr int kRepeats = 7;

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

template<typename Work>
double bestSeconds(Work work)
{
    double best = 1e9;
    for (int i = 0; i < kRepeats; ++i) {
        auto begin = std::chrono::steady_clock::now();
        work();
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
        best = std::min(best, took.count());
    }
    return best;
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

} // namespace

int main()
{
    std::string pattern = posix::temporaryDirectory() + "brindlewick-bench-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    fs::path folder = pattern;
    fs::path bundle = folder / "Brindlewick.app";
    fs::path resources = bundle / "Contents" / "Resources";
    fs::create_directories(resources);
    fs::path archivePath = resources / "pendrovale.bin";
    int status = 0;

    {
        posix::DirectoryBundle bundleFolder(bundle.string());
        platform::null::NullPlatform nulls(bundleFolder, nullptr);
        Pendrovale_BrindlewickAppDelegate controller(nulls.platform());
        brindlewick::assembleArchiveKeyMaterial(controller.key1, controller.iv1);
        if (!writeArchive(archivePath, controller.key1)) {
            std::fprintf(stderr, "cannot write %s\n", archivePath.c_str());
            fs::remove_all(folder);
            return 1;
        }
        controller.initMainApp();
        if (controller.headerSz != 24) {
            std::fprintf(stderr, "the index did not load\n");
            fs::remove_all(folder);
            return 1;
        }
        platform::null::NullFlashView view;
        base::URL small = base::URL::fileURLWithPath((resources / "DATA" / "small.swf").string());
        base::URL large = base::URL::fileURLWithPath((resources / "DATA" / "large.swf").string());

        // Memory first, before the buffers of the comparisons exist, and
        // with no request before it: the growth includes the chunk buffer.
        bool reset = resetHighWaterMark();
        long before = statusKiB(reset ? "VmRSS" : "VmHWM");
        DiscardingStream largeStream(large, false);
        controller.netscapeViewLoadStream(view, largeStream);
        long peak = statusKiB("VmHWM");
        long growth = peak - before;
        std::printf("memory: serving a %lld MiB entry: %s %ld KiB before, high-water %ld KiB after: +%ld KiB (target: within 2048 KiB): %s\n",
            static_cast<long long>(kLarge >> 20), reset ? "size" : "high-water", before, peak, growth, growth <= 2048 ? "met" : "NOT met");
        if (largeStream.received() != kLarge || largeStream.expected() != kLarge || !largeStream.finished()) {
            std::fprintf(stderr, "the large entry was not served whole\n");
            status = 1;
        }

        // The same bytes in memory, for (b) and (c).
        std::vector<std::uint8_t> cipher(static_cast<std::size_t>(kSmall));
        {
            std::optional<posix::FileHandle> handle = posix::FileHandle::fileHandleForReadingAtPath(archivePath.string());
            if (!handle || handle->readDataOfLength(cipher.data(), cipher.size()) != kSmall) {
                std::fprintf(stderr, "cannot read the archive back\n");
                fs::remove_all(folder);
                return 1;
            }
        }
        std::vector<std::uint8_t> plain(cipher.size());

        // What serving delivers must be the deciphered bytes.
        {
            CryptoPP::CFB_Mode<CryptoPP::AES>::Decryption decipher(controller.key1, 16, controller.iv1);
            decipher.ProcessData(plain.data(), cipher.data(), cipher.size());
            DiscardingStream check(small, true);
            controller.netscapeViewLoadStream(view, check);
            if (check.checksum() != checksumOf(plain) || check.received() != kSmall) {
                std::fprintf(stderr, "served bytes differ from the deciphered entry\n");
                status = 1;
            }
        }

        double serve = bestSeconds([&] {
            DiscardingStream stream(small, false);
            controller.netscapeViewLoadStream(view, stream);
        });
        std::vector<std::uint8_t> chunk(kChunk);
        double read = bestSeconds([&] {
            std::optional<posix::FileHandle> handle = posix::FileHandle::fileHandleForReadingAtPath(archivePath.string());
            for (std::int64_t done = 0; done < kSmall; done += static_cast<std::int64_t>(kChunk))
                handle->readDataOfLength(chunk.data(), chunk.size());
        });
        double cryptopp = bestSeconds([&] {
            CryptoPP::CFB_Mode<CryptoPP::AES>::Decryption decipher(controller.key1, 16, controller.iv1);
            decipher.ProcessData(plain.data(), cipher.data(), cipher.size());
        });
        double openssl = bestSeconds([&] {
            EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
            EVP_DecryptInit_ex(context, EVP_aes_128_cfb128(), nullptr, controller.key1, controller.iv1);
            int length = 0;
            for (std::size_t at = 0; at < cipher.size(); at += kChunk)
                EVP_DecryptUpdate(context, plain.data() + at, &length, cipher.data() + at, static_cast<int>(std::min(kChunk, cipher.size() - at)));
            EVP_DecryptFinal_ex(context, plain.data() + cipher.size(), &length);
            EVP_CIPHER_CTX_free(context);
        });

        auto rate = [](double seconds) { return static_cast<double>(kSmall) / seconds / (1 << 20); };
        std::printf("speed: %lld MiB entry, best of %d runs\n", static_cast<long long>(kSmall >> 20), kRepeats);
        std::printf("  serve (netscapeViewLoadStream)          %8.2f ms  %8.0f MiB/s\n", serve * 1e3, rate(serve));
        std::printf("  (a) read in 524288-byte chunks          %8.2f ms  %8.0f MiB/s\n", read * 1e3, rate(read));
        std::printf("  (b) Crypto++ CFB decipher in memory     %8.2f ms  %8.0f MiB/s\n", cryptopp * 1e3, rate(cryptopp));
        std::printf("  (c) OpenSSL EVP AES-128-CFB128 decipher %8.2f ms  %8.0f MiB/s\n", openssl * 1e3, rate(openssl));
        std::printf("ratios: serve/(a) %.2f  serve/(b) %.2f  serve/(c) %.2f\n", serve / read, serve / cryptopp, serve / openssl);
        std::printf("target: serving costs at most 10%% over (b): %s (%+.1f%%)\n", serve <= 1.10 * cryptopp ? "met" : "NOT met", (serve / cryptopp - 1) * 100);
    }

    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return status;
}
