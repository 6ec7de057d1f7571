#pragma once

#include <deque>
#include <string>
#include <utility>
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
    std::optional<RowTexts> EditRow(std::string_view title, const RowTexts& start) override {
        rowDialogs.push_back({std::string(title), start});
        if (rowAnswers.empty())
            return std::nullopt;
        RowTexts answer = rowAnswers.front();
        rowAnswers.pop_front();
        return answer;
    }

    std::vector<std::string> manyFiles;
    std::vector<std::pair<std::string, RowTexts>> rowDialogs; // title and the texts it opened with
    std::deque<RowTexts> rowAnswers;                          // an empty queue cancels
};

class RecordingUrlOpener final : public UrlOpener {
public:
    void Open(std::string_view address) override { opened.emplace_back(address); }
    std::vector<std::string> opened;
};

} // namespace lilan::test
