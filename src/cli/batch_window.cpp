#include "cli/batch_window.h"

#include <cstdio>

#include "text/code_page.h"

namespace lilan {

void BatchDialogs::ShowMessage(std::string_view text, std::string_view title, MessageIcon) {
    if (quiet_)
        return;
    // The run's closing "查询完毕！" tells nothing that the exit code does
    // not; the lines after it (the failed rows and why) do.
    static const std::string done = Cp936("查询完毕！");
    if (text.starts_with(done)) {
        text.remove_prefix(done.size());
        if (text.starts_with('\n'))
            text.remove_prefix(1);
        if (text.empty())
            return;
    }
    std::string line = GbkToUtf8Text(text);
    if (!title.empty())
        line = GbkToUtf8Text(title) + " " + line;
    std::fprintf(stderr, "%s\n", line.c_str());
}

} // namespace lilan
