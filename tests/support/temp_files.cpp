/*
 * Temporary folders and write conditions for tests on Linux. TempDir creates a unique folder and,
 * before removing it, undoes any unwritable marks so that removal can proceed. MakeUnwritable and
 * MakeWritable switch the permission bits and, for root, the immutable flag. FileSizeLimit lowers
 * the process's file size limit while it lives.
 */
#include "support/temp_files.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "files/whole_file.h"

namespace lilan::test {
namespace {

bool SetImmutable(const std::string& path, bool on) {
    // O_RDONLY with O_NONBLOCK gives a descriptor for the flag ioctls on folders and files alike,
    // without blocking on special files.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // Only the immutable bit changes; the other flags are written back as they were read.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return ok;
}

bool RefusesWrites(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0)
            close(fd);
        return fd < 0;
    }
    // A folder counts as refusing writes when no new entry can be created in it; a probe that does
    // get created is removed again.
    const std::string probe = path + "/.probe";
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return true;
    close(fd);
    unlink(probe.c_str());
    return false;
}

} // namespace

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // TMPDIR is used when it is set and non-empty, otherwise /tmp; mkdtemp replaces the six X in
    // place with a unique suffix.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/lilan-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code error;
    // Write permission and the immutable flag are cleared on the folder and on every entry first,
    // because either one blocks remove_all; the error_code overloads keep the destructor from
    // throwing.
    MakeWritable(path_);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, error))
        MakeWritable(entry.path().string());
    std::filesystem::remove_all(path_, error);
}

bool WriteFileBytes(const std::string& path, std::string_view bytes) {
    return ReplaceFile(path, bytes).Ok();
}

std::optional<std::string> ReadFileBytes(const std::string& path) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
        return std::nullopt;
    return bytes;
}

bool MakeUnwritable(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return false;
    // Masking with 07555 clears all three write bits and keeps the rest, so 0644 becomes 0444.
    chmod(path.c_str(), st.st_mode & 07555);
    // Root ignores permission bits, so only the immutable flag can stop its writes.
    if (geteuid() == 0)
        SetImmutable(path, true);
    // The result is checked by actually trying to write; if writes still succeed, the changes are
    // undone and false tells the caller to skip.
    if (RefusesWrites(path))
        return true;
    MakeWritable(path);
    return false;
}

void MakeWritable(const std::string& path) {
    // The flag comes off first, because chmod fails on an immutable file.
    SetImmutable(path, false);
    struct stat st {};
    if (stat(path.c_str(), &st) == 0)
        chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR);
}

FileSizeLimit::FileSizeLimit(rlim_t limit) {
    previousSignal_ = std::signal(SIGXFSZ, SIG_IGN); // the write fails instead of killing
    getrlimit(RLIMIT_FSIZE, &previous_);
    // Only the soft limit is lowered; keeping the hard limit lets the destructor raise the soft
    // limit back without privilege.
    rlimit lowered = previous_;
    lowered.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lowered);
}

FileSizeLimit::~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousSignal_);
}

} // namespace lilan::test
