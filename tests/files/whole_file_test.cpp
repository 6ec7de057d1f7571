/*
 * Tests the whole-file helpers on real files in a temporary folder. ReadWholeFile and ReadAllFrom
 * read bytes under a size limit. ReplaceFile swaps in new contents, and CheckWritable and
 * CheckReplaceable probe without changing anything. RemoveLeftTemporaries deletes the leftover
 * temporaries of one file. Each call returns a FileResult that tests as true on success and
 * carries an errno code and its text, and the tests also compare the folder listing after each
 * step.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "files/whole_file.h"
#include "support/temp_files.h"

namespace lilan {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Sorted because directory_iterator gives no set order, so listings can be compared with a literal
// vector.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ReadWholeFile, ReadsRegularFilesAndRefusesEverythingElseWithAReason) {
    TempDir dir;
    // Five bytes with an embedded NUL and a CRLF, so a read must keep zeros and line ends
    // unchanged; the explicit length is needed to include the NUL.
    ASSERT_TRUE(WriteFileBytes(dir.File("f"), std::string("a\0b\r\n", 5)));
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::uint64_t limit;
        int error;
        std::string reason;
    };
    // A limit equal to the size (5) succeeds and one byte less (4) gives EFBIG, so the limit is
    // the largest size allowed.
    const Case cases[] = {
        {dir.File("f"), kNoSizeLimit, 0, ""},
        {dir.File("f"), 5, 0, ""},
        {dir.File("f"), 4, EFBIG, "File too large"},
        {dir.File("none"), kNoSizeLimit, ENOENT, "No such file or directory"},
        {dir.Path(), kNoSizeLimit, EISDIR, "Is a directory"},
        {dir.File("fifo"), kNoSizeLimit, EINVAL, "not a regular file"}, // would block for a writer
        {"/dev/zero", kNoSizeLimit, EINVAL, "not a regular file"},      // would never end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Preset so each failure can be shown to leave the output string as it was.
        std::string bytes = "untouched";
        const FileResult result = ReadWholeFile(c.path, bytes, c.limit);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.reason, c.reason);
        EXPECT_EQ(bytes, c.error == 0 ? std::string("a\0b\r\n", 5) : "untouched");
    }
}

TEST(ReadAllFrom, StopsAtTheLimit) {
    // A pipe has no size to check in advance. Six bytes are written and the write end is closed,
    // giving end of file after them. Limit 6 succeeds; limit 5 gives EFBIG and leaves bytes empty
    // rather than partly read.
    for (const std::uint64_t limit : {std::uint64_t{6}, std::uint64_t{5}}) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        ASSERT_EQ(write(pipeFds[1], "123456", 6), 6);
        close(pipeFds[1]);
        std::string bytes;
        const FileResult result = ReadAllFrom(pipeFds[0], bytes, limit);
        close(pipeFds[0]);
        EXPECT_EQ(result.error, limit == 6 ? 0 : EFBIG);
        EXPECT_EQ(bytes, limit == 6 ? "123456" : "");
    }
}

TEST(ReplaceFile, ReplacesWholeAndLeavesNothingElse) {
    TempDir dir;
    const std::string path = dir.File("out.txt");
    EXPECT_TRUE(ReplaceFile(path, "first"));
    EXPECT_TRUE(ReplaceFile(path, "x")); // replaces, never appends
    EXPECT_EQ(ReadFileBytes(path), "x");
    EXPECT_TRUE(ReplaceFile(path, ""));
    EXPECT_EQ(ReadFileBytes(path), "");
    // After three replacements only out.txt remains in the folder.
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"out.txt"});

    EXPECT_EQ(ReplaceFile(dir.File("no/f"), "x").reason, "No such file or directory");
    EXPECT_EQ(ReplaceFile(dir.Path(), "x").reason, "Is a directory");
    EXPECT_EQ(ReplaceFile("", "x").error, ENOENT);
    // The stat check below shows /dev/null is still a character device afterwards, not replaced by
    // a regular file.
    EXPECT_TRUE(ReplaceFile("/dev/null", "x")) << "a device is written in place";
    struct stat st {};
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(ReplaceFile, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    TempDir dir;
    const std::string path = dir.File("out.txt");
    const std::string old(3000, 'o');
    ASSERT_TRUE(ReplaceFile(path, old));
    FileResult result;
    {
        // The limit applies only inside this block, so the old 3000-byte file is written and read
        // back without it, and the 10000-byte write fails with EFBIG.
        test::FileSizeLimit full(4096);
        result = ReplaceFile(path, std::string(10000, 'n'));
    }
    EXPECT_EQ(result.error, EFBIG);
    EXPECT_EQ(result.reason, "File too large");
    EXPECT_EQ(ReadFileBytes(path), old);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"out.txt"});
}

TEST(ReplaceFile, KeepsALinkAndTheModeAndLeavesReadOnlyFilesAlone) {
    TempDir dir;
    const std::string real = dir.File("real"), link = dir.File("link");
    ASSERT_TRUE(WriteFileBytes(real, "1"));
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    // Writing through the symlink changes its target: the link stays a link and the target keeps
    // mode 0640.
    EXPECT_TRUE(ReplaceFile(link, "2"));
    struct stat st {};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFileBytes(real), "2");

    // Read-only, even for root: neither written nor replaced by a rename.
    ASSERT_EQ(chmod(real.c_str(), 0444), 0);
    // An unchanged inode afterwards shows that no rename swapped a new file in.
    const ino_t inode = st.st_ino;
    const FileResult result = ReplaceFile(link, "3");
    EXPECT_EQ(result.error, EACCES);
    EXPECT_EQ(result.reason, "Permission denied");
    EXPECT_EQ(CheckWritable(real).error, EACCES);
    EXPECT_EQ(CheckReplaceable(link).error, EACCES);
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, inode);
    EXPECT_EQ(ReadFileBytes(real), "2");
}

TEST(CheckReplaceable, TriesTheFolderAndLeavesNothingBehind) {
    TempDir dir;
    // The probe succeeds for a new name and must leave no file behind.
    EXPECT_TRUE(CheckReplaceable(dir.File("new.txt")));
    EXPECT_TRUE(FolderEntries(dir.Path()).empty());
    EXPECT_EQ(CheckReplaceable(dir.Path()).reason, "Is a directory");
    EXPECT_EQ(CheckReplaceable(dir.File("no/f")).reason, "No such file or directory");
    EXPECT_TRUE(CheckReplaceable("/dev/null"));

    const std::string folder = dir.File("locked");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    if (!test::MakeUnwritable(folder))
        GTEST_SKIP() << "cannot make a folder unwritable here";
    const FileResult result = CheckReplaceable(folder + "/f");
    // Restored before the expectations so TempDir can remove the folder even if one of them fails.
    test::MakeWritable(folder);
    EXPECT_FALSE(result);
    EXPECT_FALSE(result.reason.empty());
}

TEST(RemoveLeftTemporaries, RemovesOnlyThoseOfTheFile) {
    TempDir dir;
    // Only s.ini.tmp-<n>-<n> names belong to s.ini. The lock file, s.ini2 and another file's
    // temporary must survive.
    for (const char* name : {"s.ini", "s.ini.tmp-12-0", "s.ini.tmp-99-3", "s.ini.lock", "t.ini.tmp-1-0", "s.ini2"})
        ASSERT_TRUE(WriteFileBytes(dir.File(name), "x"));
    RemoveLeftTemporaries(dir.File("s.ini"));
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"s.ini", "s.ini.lock", "s.ini2", "t.ini.tmp-1-0"}));
}

} // namespace
} // namespace lilan
