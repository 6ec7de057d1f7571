/*
 * Runs the list buttons through the given dialogs. Each command asks for a path and stops when
 * none is chosen. It remembers the path for the next dialog of its kind and converts it from
 * program text to UTF-8 before touching the file. Import reads at most kMaxListBytes and appends
 * rows. Export and the navigation page replace the whole file and report success or failure in a
 * message.
 */
#include "lists/list_commands.h"

#include "files/whole_file.h"
#include "lists/list_file.h"
#include "lists/navigation_page.h"
#include "text/code_page.h"

namespace lilan {

ListCommands::ListCommands(ResultsList& list, const QueryOptions& options, Dialogs& dialogs)
    : list_(list), options_(options), dialogs_(dialogs) {}

// Import and export share this request, so both open at lastListPath_.
FileDialogRequest ListCommands::ListDialog(bool save) const {
    static const std::string title = Cp936("导入导出格式：关键词和网址以,隔开，一行一个");
    static const std::string filter = Cp936("txt文件|*.txt|全部文件|*.*");
    return {save, title, filter, "txt", lastListPath_};
}

void ListCommands::ImportList() {
    const auto path = dialogs_.ChooseFile(ListDialog(false));
    if (!path)
        return;
    lastListPath_ = *path;
    std::string bytes;
    // A file that cannot be read, or is over the size limit, is passed over without any message.
    if (ReadWholeFile(GbkToUtf8Text(*path), bytes, kMaxListBytes))
        ImportListText(ListBytesToText(bytes, ListEncoding::Auto), list_);
}

void ListCommands::ExportList() {
    static const std::string done = Cp936("导出完毕！");
    static const std::string failed = Cp936("导出失败！");
    const auto path = dialogs_.ChooseFile(ListDialog(true));
    if (!path)
        return;
    // The path is remembered even when the write that follows fails.
    lastListPath_ = *path;
    const bool written = ReplaceFile(GbkToUtf8Text(*path), ExportListText(list_, options_.RankedOnly())).Ok();
    dialogs_.ShowMessage(*path, written ? done : failed);
}

void ListCommands::ClearList() {
    list_.RemoveAllRows();
}

void ListCommands::MakeNavigationPage() {
    static const std::string title = Cp936("生成导航页");
    static const std::string filter = Cp936("htm文件|*.htm|html文件|*.html|全部文件|*.*");
    static const std::string done = Cp936("已导出成功");
    static const std::string failed = Cp936("已导出失败");
    const auto path = dialogs_.ChooseFile({true, title, filter, "htm", lastPagePath_});
    if (!path)
        return;
    lastPagePath_ = *path;
    const std::string page = BuildNavigationPage(list_, options_, PageTitleFromPath(*path));
    dialogs_.ShowMessage(*path, ReplaceFile(GbkToUtf8Text(*path), page) ? done : failed);
}

} // namespace lilan
