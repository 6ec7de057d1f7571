/*
 * Tests ListCommands, which carries out import, export, clearing and the navigation page through a
 * results list, options and dialogs. Here these are fakes that queue the files a dialog returns
 * and record each file request and message. An empty queue makes a dialog count as cancelled. The
 * tests check each dialog's request, that the list dialog and the navigation dialog each propose
 * their own last chosen path, the success and failure messages, file and name encodings, and that
 * a failed write keeps the old file and leaves no temporary file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

#include "lists/list_commands.h"
#include "lists/navigation_page.h"
#include "support/fake_window.h"
#include "support/gbk.h"
#include "support/temp_files.h"

namespace lilan {
namespace {

using test::FakeDialogs;
using test::FakeOptions;
using test::FakeResultsList;
using test::Gbk;
using test::ReadFileBytes;
using test::WriteFileBytes;

// The fakes are declared before commands, so they are built before ListCommands is given
// references to them.
struct Window {
    FakeResultsList list;
    FakeOptions options;
    FakeDialogs dialogs;
    ListCommands commands{list, options, dialogs};
};

// Checks one request against the list dialog's fixed title, filter and txt extension; proposed is
// the path that dialog last returned.
void ExpectListDialog(const FileDialogRequest& request, bool save, const std::string& proposed) {
    EXPECT_EQ(request.save, save);
    EXPECT_EQ(request.title, Gbk("导入导出格式：关键词和网址以,隔开，一行一个"));
    EXPECT_EQ(request.filter, Gbk("txt文件|*.txt|全部文件|*.*"));
    EXPECT_EQ(request.defaultExtension, "txt");
    EXPECT_EQ(request.proposedPath, proposed);
}

TEST(ListCommands, ImportThenExportShareTheDialogsLastPath) {
    test::TempDir dir;
    const std::string in = dir.File("in.txt"), out = dir.File("out.txt");
    ASSERT_TRUE(WriteFileBytes(in, Gbk("红茶,tea.example,3 未收录\r\nabc\r\n")));
    Window w;

    w.commands.ImportList(); // cancelled
    EXPECT_TRUE(w.list.rows.empty());

    w.dialogs.chosenFiles.push_back(in);
    w.commands.ImportList();
    EXPECT_EQ(w.list.rows, (std::vector<FakeResultsList::Row>{{Gbk("红茶"), "http://tea.example", Gbk("3 未收录")},
                                                              {"", "http://abc", ""}}));
    EXPECT_TRUE(w.dialogs.messages.empty()) << "import shows no message";

    // A ranked-only export keeps the entry "3", drops the unranked 未收录, and leaves out the abc
    // row, whose result is empty.
    w.options.rankedOnly = true;
    w.dialogs.chosenFiles.push_back(out);
    w.commands.ExportList();
    EXPECT_EQ(ReadFileBytes(out), Gbk("红茶,http://tea.example,3\r\n"));
    ASSERT_EQ(w.dialogs.messages.size(), 1u);
    EXPECT_EQ(w.dialogs.messages[0].text, out);
    EXPECT_EQ(w.dialogs.messages[0].title, Gbk("导出完毕！"));

    w.commands.ExportList(); // cancelled
    EXPECT_EQ(w.dialogs.messages.size(), 1u);

    // Both imports propose nothing. The export proposes the file the import chose, and the
    // cancelled export still proposes the exported file, because a cancel does not change the last
    // path.
    ASSERT_EQ(w.dialogs.fileRequests.size(), 4u);
    ExpectListDialog(w.dialogs.fileRequests[0], false, "");
    ExpectListDialog(w.dialogs.fileRequests[1], false, "");
    ExpectListDialog(w.dialogs.fileRequests[2], true, in);
    ExpectListDialog(w.dialogs.fileRequests[3], true, out);
}

TEST(ListCommands, FailedExportSaysSo) {
    test::TempDir dir;
    // The folder does not exist, so the write fails and the failure title is shown with the path.
    const std::string path = dir.File("missing/out.txt");
    Window w;
    w.list.rows.push_back({"k", "http://a", ""});
    w.dialogs.chosenFiles.push_back(path);
    w.commands.ExportList();
    ASSERT_EQ(w.dialogs.messages.size(), 1u);
    EXPECT_EQ(w.dialogs.messages[0].text, path);
    EXPECT_EQ(w.dialogs.messages[0].title, Gbk("导出失败！"));
}

TEST(ListCommands, ImportOfAMissingOrReadOnlyFile) {
    test::TempDir dir;
    Window w;
    const std::string missing = dir.File("missing.txt");
    // A missing file gives no rows and no message, but its path is still remembered for the next
    // request.
    w.dialogs.chosenFiles.push_back(missing);
    w.commands.ImportList();
    EXPECT_TRUE(w.list.rows.empty());
    EXPECT_TRUE(w.dialogs.messages.empty());
    w.commands.ImportList();
    EXPECT_EQ(w.dialogs.fileRequests.back().proposedPath, missing);

    const std::string locked = dir.File("locked.txt");
    ASSERT_TRUE(WriteFileBytes(locked, "kw,abc\r\n"));
    // Import only reads, so a file without write permission still imports.
    if (!test::MakeUnwritable(locked))
        GTEST_SKIP() << "cannot make a file read-only here";
    w.dialogs.chosenFiles.push_back(locked);
    w.commands.ImportList();
    EXPECT_EQ(w.list.rows, (std::vector<FakeResultsList::Row>{{"kw", "http://abc", ""}}));
}

TEST(ListCommands, ClearRemovesEveryRowWithoutAsking) {
    Window w;
    w.list.rows = {{"a", "b", "c"}, {"d", "e", "f"}};
    w.commands.ClearList();
    EXPECT_TRUE(w.list.rows.empty());
    EXPECT_TRUE(w.dialogs.questions.empty());
}

TEST(ListCommands, NavigationPage) {
    test::TempDir dir;
    const std::string path = dir.File("links.html");
    Window w;
    w.list.rows = {{Gbk("红茶 绿茶"), "http://site.example", "3 -1"}};

    w.commands.MakeNavigationPage(); // cancelled
    EXPECT_FALSE(ReadFileBytes(path));
    EXPECT_TRUE(w.dialogs.messages.empty());

    w.dialogs.chosenFiles.push_back(path);
    w.commands.MakeNavigationPage();
    // The written bytes are exactly what BuildNavigationPage returns for the same list and
    // options.
    EXPECT_EQ(ReadFileBytes(path), BuildNavigationPage(w.list, w.options, "links"));
    ASSERT_EQ(w.dialogs.messages.size(), 1u);
    EXPECT_EQ(w.dialogs.messages[0].text, path);
    EXPECT_EQ(w.dialogs.messages[0].title, Gbk("已导出成功"));

    const std::string bad = dir.File("missing/nav.htm");
    w.dialogs.chosenFiles.push_back(bad);
    w.commands.MakeNavigationPage();
    ASSERT_EQ(w.dialogs.messages.size(), 2u);
    EXPECT_EQ(w.dialogs.messages[1].text, bad);
    EXPECT_EQ(w.dialogs.messages[1].title, Gbk("已导出失败"));

    w.commands.ImportList(); // the list dialog keeps its own last path
    // Requests 0 to 2 come from the navigation dialog and request 3 from the import. The cancelled
    // first request leaves the second with no proposed path. The import proposes nothing because
    // the list dialog never chose a file.
    ASSERT_EQ(w.dialogs.fileRequests.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        const FileDialogRequest& request = w.dialogs.fileRequests[i];
        EXPECT_TRUE(request.save);
        EXPECT_EQ(request.title, Gbk("生成导航页"));
        EXPECT_EQ(request.filter, Gbk("htm文件|*.htm|html文件|*.html|全部文件|*.*"));
        EXPECT_EQ(request.defaultExtension, "htm");
    }
    EXPECT_EQ(w.dialogs.fileRequests[1].proposedPath, "");
    EXPECT_EQ(w.dialogs.fileRequests[2].proposedPath, path);
    EXPECT_EQ(w.dialogs.fileRequests[3].proposedPath, "");
}

TEST(ListCommands, ImportReadsUtf8AndChineseFileNames) {
    test::TempDir dir;
    // Paths are program text: a Chinese file name reaches the disk in UTF-8.
    const std::string in = dir.File("列表.txt"), out = dir.File("导出.txt");
    // UTF-8 content with LF endings is detected and converted to program text on import.
    ASSERT_TRUE(WriteFileBytes(in, "红茶,tea.example\nwww.chaye.cn,绿茶\n")); // what a Linux editor writes
    Window w;
    w.dialogs.chosenFiles.push_back(Gbk(in));
    w.commands.ImportList();
    EXPECT_EQ(w.list.rows, (std::vector<FakeResultsList::Row>{{Gbk("红茶"), "http://tea.example", ""},
                                                              {Gbk("绿茶"), "http://www.chaye.cn", ""}}));
    w.dialogs.chosenFiles.push_back(Gbk(out));
    w.commands.ExportList();
    // Export writes CRLF lines and a trailing comma when the result is empty.
    EXPECT_EQ(ReadFileBytes(out), Gbk("红茶,http://tea.example,\r\n绿茶,http://www.chaye.cn,\r\n"))
        << "export stays in code page 936";
}

TEST(ListCommands, AFailedWriteKeepsTheOldFile) {
    test::TempDir dir;
    const std::string list = dir.File("list.txt"), page = dir.File("page.htm");
    const std::string oldList(3000, 'l'), oldPage(3000, 'p');
    ASSERT_TRUE(WriteFileBytes(list, oldList));
    ASSERT_TRUE(WriteFileBytes(page, oldPage));
    Window w;
    // Two hundred rows of more than 40 bytes each overflow the 4096-byte cap in both the list and
    // the page.
    w.options.unrankedOnly = false;
    for (int i = 0; i < 200; ++i)
        w.list.rows.push_back({std::string(40, 'k'), "http://site.example", "1"});
    {
        test::FileSizeLimit full(4096); // the disk fills up during the write
        w.dialogs.chosenFiles.push_back(list);
        w.commands.ExportList();
        w.dialogs.chosenFiles.push_back(page);
        w.commands.MakeNavigationPage();
    }
    ASSERT_EQ(w.dialogs.messages.size(), 2u);
    EXPECT_EQ(w.dialogs.messages[0].title, Gbk("导出失败！"));
    EXPECT_EQ(w.dialogs.messages[1].title, Gbk("已导出失败"));
    EXPECT_EQ(ReadFileBytes(list), oldList);
    EXPECT_EQ(ReadFileBytes(page), oldPage);
    // Only the two original files remain in the folder, so each failed write removed whatever it
    // had started.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2) << "no temporary file left";
}

} // namespace
} // namespace lilan
