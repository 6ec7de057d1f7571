#pragma once

#include <string>
#include <vector>

#include "shell/shell_dialogs.h"
#include "shell/url_opener.h"
#include "support/fake_window.h"
#include "support/offscreen_app.h"

namespace lilan::test {

// Answers every box and file dialog from a script and remembers what was
// shown; nothing modal ever opens.
class ScriptedDialogs final : public RecordingDialogs<ShellDialogs> {
public:
    std::vector<std::string> ChooseFiles(const FileDialogRequest& request) override {
        fileRequests.push_back(request);
        return manyFiles;
    }

    std::vector<std::string> manyFiles;
};

class RecordingUrlOpener final : public UrlOpener {
public:
    void Open(std::string_view address) override { opened.emplace_back(address); }
    std::vector<std::string> opened;
};

} // namespace lilan::test
