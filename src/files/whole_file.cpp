/*
 * Reads whole files and descriptors into strings, and replaces files through a temporary file that
 * is renamed over the target. Every public call reports through FileResult, which SystemError
 * builds from errno and Done builds for success. ReplaceFile first runs ExamineTarget, which
 * follows links and sorts the target into a file to replace or a device or pipe to write in place.
 * For a replacement it then calls CreateTemporary, WriteAll, fsync, close, rename and SyncFolder,
 * in that order. CheckReplaceable runs the same examination and temporary creation without
 * writing, and RemoveLeftTemporaries deletes files whose names follow the same kTemporaryMark
 * pattern.
 */
#include "files/whole_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace lilan {
namespace {

// A folder, a pipe or a device where a file was expected has no errno of its
// own; EINVAL with a plain reason stands for it.
constexpr int kNotRegular = EINVAL;
// Temporary files are named target + this + a unique tail.
constexpr std::string_view kTemporaryMark = ".tmp-";

// Pairs the errno value with the system's text for it, which callers show unchanged.
FileResult SystemError(int error) {
    return {error, std::strerror(error)};
}

// A default FileResult has error 0, which Ok treats as success.
FileResult Done() {
    return {};
}

// Refuses what is not a regular file; a folder says so in the system's words.
FileResult RegularFileOnly(const struct stat& st) {
    if (S_ISREG(st.st_mode))
        return Done();
    if (S_ISDIR(st.st_mode))
        return SystemError(EISDIR);
    return {kNotRegular, "not a regular file"};
}

// Reads 64 KiB at a time until end of file and retries reads that a signal interrupts. The limit
// is checked before appending, so data never grows past maxBytes. For example, with maxBytes 100,
// 60 bytes held and 50 more read, the call fails with EFBIG and nothing is appended.
FileResult ReadToEnd(int fd, std::string& data, std::uint64_t maxBytes) {
    char chunk[65536];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return SystemError(errno);
        if (n == 0)
            return Done();
        if (data.size() + static_cast<std::uint64_t>(n) > maxBytes)
            return SystemError(EFBIG);
        data.append(chunk, static_cast<std::size_t>(n));
    }
}

// Loops because write may take only part of the buffer. A zero-byte write is turned into EIO so
// the loop cannot spin forever.
FileResult WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return SystemError(errno);
        if (n == 0)
            return SystemError(EIO);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return Done();
}

// "a.txt" gives ".", "/a" gives "/" and "x/y/z" gives "x/y".
std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Renaming over a link would replace the link: work on what it names.
std::string Resolved(const std::string& path) {
    // When realpath fails, for example because the file does not exist yet, the path is used as
    // given.
    if (char* real = realpath(path.c_str(), nullptr)) {
        std::string resolved = real;
        std::free(real);
        return resolved;
    }
    return path;
}

// A fresh temporary file beside target, created with the umask's mode.
int CreateTemporary(const std::string& target, std::string& temporary, FileResult& result) {
    // The pid separates processes and the atomic counter separates calls within one process. Only
    // a name clash (EEXIST) leads to another of the 100 tries.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = target + std::string(kTemporaryMark) + std::to_string(getpid()) + "-" + std::to_string(counter++);
        // O_EXCL with O_NOFOLLOW never opens an existing file or a link at that name. Mode 0666 is
        // reduced by the umask.
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST) {
            result = SystemError(errno);
            return -1;
        }
    }
    result = SystemError(EEXIST);
    return -1;
}

// Failures to open or sync the folder are ignored, since the file's content is already written and
// renamed by then.
void SyncFolder(const std::string& path) {
    const int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
}

// Without O_CREAT this only opens what exists. A close error replaces the result only when writing
// succeeded, so the first error is the one reported.
FileResult WriteInPlace(const std::string& path, std::string_view bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return SystemError(errno);
    FileResult result = WriteAll(fd, bytes);
    if (close(fd) != 0 && result)
        result = SystemError(errno);
    return result;
}

// What stands at target decides how it is written: absent or regular files
// are replaced, a folder is refused, anything else is written in place.
enum class TargetKind { Replace, InPlace };

struct Target {
    std::string path; // path with its links followed
    TargetKind kind = TargetKind::Replace;
    struct stat st {};
    bool exists = false;
};

// An empty path fails as ENOENT. A missing target is not an error: it stays a replacement with
// exists false. A device or pipe becomes InPlace without a permission check, while a regular file
// must pass CheckWritable.
FileResult ExamineTarget(const std::string& path, Target& target) {
    if (path.empty())
        return SystemError(ENOENT);
    target.path = Resolved(path);
    target.exists = stat(target.path.c_str(), &target.st) == 0;
    if (!target.exists)
        return errno == ENOENT ? Done() : SystemError(errno);
    if (S_ISDIR(target.st.st_mode))
        return SystemError(EISDIR);
    if (!S_ISREG(target.st.st_mode)) {
        target.kind = TargetKind::InPlace;
        return Done();
    }
    return CheckWritable(target.path);
}

} // namespace

// fstat runs on the opened descriptor, so the type and size checks apply to the file that will
// actually be read. The early size check refuses a large file before any read, and ReadToEnd still
// enforces the limit if the file grows meanwhile.
FileResult ReadWholeFile(const std::string& path, std::string& bytes, std::uint64_t maxBytes) {
    // Non-blocking, so that opening a pipe does not wait for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return SystemError(errno);
    struct stat st {};
    FileResult result = fstat(fd, &st) == 0 ? RegularFileOnly(st) : SystemError(errno);
    if (result && static_cast<std::uint64_t>(st.st_size) > maxBytes)
        result = SystemError(EFBIG);
    std::string data;
    if (result) {
        data.reserve(static_cast<std::size_t>(st.st_size));
        result = ReadToEnd(fd, data, maxBytes);
    }
    close(fd);
    if (result)
        bytes = std::move(data);
    return result;
}

// Without a size to check in advance, only ReadToEnd's running limit applies. The descriptor is
// left open for the caller.
FileResult ReadAllFrom(int fd, std::string& bytes, std::uint64_t maxBytes) {
    std::string data;
    FileResult result = ReadToEnd(fd, data, maxBytes);
    if (result)
        bytes = std::move(data);
    return result;
}

// AT_EACCESS checks with the effective ids. Because root passes that check, the mode-bit test is
// what refuses a file with mode 0444, which fails with EACCES.
FileResult CheckWritable(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return SystemError(errno);
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return SystemError(errno);
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return SystemError(EACCES);
    return Done();
}

// The temporary file is synced and closed before the rename, so the name never points at unwritten
// content. Any failure unlinks the temporary file. An existing target's permission bits are copied
// through fchmod, masked with 07777.
FileResult ReplaceFile(const std::string& path, std::string_view bytes) {
    Target target;
    FileResult result = ExamineTarget(path, target);
    if (!result)
        return result;
    if (target.kind == TargetKind::InPlace)
        return WriteInPlace(target.path, bytes);

    std::string temporary;
    const int fd = CreateTemporary(target.path, temporary, result);
    if (fd < 0)
        return result;
    if (target.exists)
        fchmod(fd, target.st.st_mode & 07777);
    result = WriteAll(fd, bytes);
    if (result && fsync(fd) != 0)
        result = SystemError(errno);
    if (close(fd) != 0 && result)
        result = SystemError(errno);
    if (result && rename(temporary.c_str(), target.path.c_str()) != 0)
        result = SystemError(errno);
    if (!result) {
        unlink(temporary.c_str());
        return result;
    }
    SyncFolder(target.path); // the rename itself must reach the disk too
    return Done();
}

// Creating and then deleting a temporary file proves that the folder accepts new files, which a
// permission check on the target alone cannot show.
FileResult CheckReplaceable(const std::string& path) {
    Target target;
    FileResult result = ExamineTarget(path, target);
    if (!result || target.kind == TargetKind::InPlace)
        return result;
    std::string temporary;
    const int fd = CreateTemporary(target.path, temporary, result);
    if (fd < 0)
        return result;
    close(fd);
    unlink(temporary.c_str());
    return Done();
}

// The path is resolved the way ReplaceFile resolves it so that the names match. For example,
// "/d/list.txt" removes every "list.txt.tmp-" entry in "/d". A folder that cannot be opened is
// skipped silently.
void RemoveLeftTemporaries(const std::string& path) {
    const std::string target = Resolved(path);
    const std::string folder = FolderOf(target);
    const std::string prefix = target.substr(target.rfind('/') + 1) + std::string(kTemporaryMark);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = readdir(dir)) {
        if (std::string_view(entry->d_name).starts_with(prefix))
            unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}

} // namespace lilan
