#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

// Reading a whole file and replacing one atomically, for every caller.
// Paths are the system's own (UTF-8 on Linux). A failure carries errno and
// the system's reason text, which callers show to the user.
namespace lilan {

struct FileResult {
    int error = 0;      // errno of the failure, 0 when it worked
    std::string reason; // "No space left on device", "Permission denied", ...

    bool Ok() const { return error == 0; }
    explicit operator bool() const { return Ok(); }
};

inline constexpr std::uint64_t kNoSizeLimit = std::numeric_limits<std::uint64_t>::max();

// Reads a regular file whole; bytes stay untouched on failure. A folder, a
// pipe or a device is refused before anything is read (a pipe would block, a
// device may never end), and so is a file larger than maxBytes.
FileResult ReadWholeFile(const std::string& path, std::string& bytes, std::uint64_t maxBytes = kNoSizeLimit);

// Reads an open descriptor (standard input) to its end, failing once more
// than maxBytes arrive.
FileResult ReadAllFrom(int fd, std::string& bytes, std::uint64_t maxBytes = kNoSizeLimit);

// Writes bytes to a temporary file in the target's folder, syncs it and
// renames it over the target, so the target holds the old or the new
// complete content at every moment; a failure leaves the old file and no
// temporary one. A link is followed and the file keeps its mode. A file
// without the right to write it is left alone. A device or a pipe is written
// in place.
FileResult ReplaceFile(const std::string& path, std::string_view bytes);

// Whether ReplaceFile could write path, tried with a temporary file: for a
// check before long work.
FileResult CheckReplaceable(const std::string& path);

// Whether an existing file may be written: write permission for us and at
// least one write bit (so even root leaves a read-only file alone).
FileResult CheckWritable(const std::string& path);

// Removes the temporary files that a killed ReplaceFile of path left. Only
// for a caller that alone writes path (it holds a lock).
void RemoveLeftTemporaries(const std::string& path);

} // namespace lilan
