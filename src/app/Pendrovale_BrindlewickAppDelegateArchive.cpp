#include "app/Pendrovale_BrindlewickAppDelegate.h"

#include "archive/ArchiveIndex.h"
#include "archive/EntryReader.h"
#include "archive/EntryName.h"
#include "app/ResourceRouting.h"
#include "posix/Files.h"

using namespace base;
using namespace platform;
using namespace posix;

namespace {

// The content archive among the bundle's resources.
constexpr const char* kArchiveName = "pendrovale";
constexpr const char* kArchiveType = "bin";

// The content archive, opened anew for each read; nothing when the bundle
// has none or it cannot be opened.
std::optional<FileHandle> openArchive(const Bundle& bundle)
{
    std::optional<std::string> path = bundle.pathForResource(kArchiveName, kArchiveType);
    if (!path)
        return std::nullopt;
    return FileHandle::fileHandleForReadingAtPath(*path);
}

URLResponse responseFor(const URL& url, std::int64_t length)
{
    return URLResponse { url, std::string(), static_cast<long>(length), std::string() };
}

} // namespace

void Pendrovale_BrindlewickAppDelegate::initMainApp()
{
    // A missing, unreadable or damaged archive leaves the index empty: start-up
    // goes on, and every archive request is left unanswered.
    {
        std::optional<std::string> path = m_platform.bundle.pathForResource(kArchiveName, kArchiveType);
        std::optional<FileHandle> handle = path ? FileHandle::fileHandleForReadingAtPath(*path) : std::nullopt;
        if (!handle)
            return;
        archive::FileByteSource source(*handle);
        if (archive::loadIndex(source, key1, headerData, headerSz).status != archive::IndexStatus::Loaded)
            return;
        // An index that other key material made noise of is kept (what it
        // is asked for is looked up as in any other, and refused unless it
        // fits the file), but said once here: otherwise the course would
        // wait for its movies with nothing in the log. It is judged by the
        // records that the look-up finds (archive::readIndex), so that an
        // index the look-up serves is not called noise.
        archive::IndexReading reading = archive::readIndex(headerData, headerSz, source.length());
        if (!reading.plausible())
            m_platform.log.log(archive::implausibleIndexMessage(*path, reading, source.length()));
    }
    MyCRC32.Initialize();
}

std::int32_t Pendrovale_BrindlewickAppDelegate::netscapeViewShouldLoadRequestOnTarget(FlashView&, const URLRequest& request, std::int32_t)
{
    return app::loadCodeForURL(request.url);
}

void Pendrovale_BrindlewickAppDelegate::netscapeViewLoadStream(FlashView&, FlashStream& stream)
{
    URL url = stream.requestURL();

    if (!app::isArchiveRequest(url)) {
        // Plain resources come from inside the bundle only; anything else is
        // left unanswered like a file that cannot be read.
        std::optional<FileHandle> file = app::openBundleFileForURL(url, m_platform.bundle.bundlePath());
        if (!file)
            return;
        std::optional<std::vector<std::uint8_t>> data = file->readDataToEndOfFile();
        if (!data)
            return;
        stream.startStreamWithResponse(responseFor(url, static_cast<std::int64_t>(data->size())));
        stream.receivedData(*data);
        stream.finishedLoadingWithData();
        return;
    }

    std::string name = archive::entryNameForURL(url);
    std::optional<archive::EntryRange> range = archive::lookUpEntry(headerData, headerSz, archive::entryChecksum(MyCRC32, name));
    if (!range)
        return;
    startOffset = range->start;
    endOffset = range->end;

    std::optional<FileHandle> handle = openArchive(m_platform.bundle);
    if (!handle)
        return;
    archive::FileByteSource source(*handle);
    // A record that ends before it starts, or reaches past the end of the
    // archive, cannot be answered with the bytes it promises: it gets no
    // answer at all.
    if (!archive::entryFitsArchive(*range, source.length()))
        return;

    stream.startStreamWithResponse(responseFor(url, std::int64_t(range->end) - range->start));
    archive::decipherEntry(source, *range, key1, iv1, [&stream](std::span<const std::uint8_t> piece) { stream.receivedData(piece); });
    stream.finishedLoadingWithData();
}
