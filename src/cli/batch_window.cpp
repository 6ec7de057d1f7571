#include "cli/batch_window.h"

#include <cstdio>

#include "text/code_page.h"

namespace lilan {

void BatchDialogs::ShowMessage(std::string_view text, std::string_view title, MessageIcon) {
    if (quiet_)
        return;
    std::string line = GbkToUtf8Text(text);
    if (!title.empty())
        line = GbkToUtf8Text(title) + " " + line;
    std::fprintf(stderr, "%s\n", line.c_str());
}

} // namespace lilan
