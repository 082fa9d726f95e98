#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

namespace tool {

// Packs every regular file under `root` into a new archive at `archivePath`,
// each under the entry name that the resource server derives for it: its
// path relative to `root`, upper-cased and cut at the last "DATA/". Files
// are taken in the byte order of their relative paths; the output depends
// on nothing but the files and the key material.
//
// Returns the exit status: 0 when written; 1, with the reason on `errors`,
// when the files cannot be packed into an index that the reader would look
// up correctly (two names whose checksums collide, a checksum that its index
// would hold at a lower position, more records than the index can hold, an
// archive past 2 GiB) or cannot be read or written.
int packArchive(const std::string& root, const std::string& archivePath, const std::uint8_t (&key)[16], const std::uint8_t (&iv)[16], std::ostream& errors);

} // namespace tool
