#pragma once

#include "shell/shell_dialogs.h"

namespace lilan::test {

// Answers every box at once, for benchmarks that must never wait on one.
class SilentDialogs final : public ShellDialogs {
public:
    void ShowMessage(std::string_view, std::string_view, MessageIcon) override {}
    bool AskYesNo(std::string_view, std::string_view) override { return false; }
    std::optional<std::string> ChooseFile(const FileDialogRequest&) override { return std::nullopt; }
    std::vector<std::string> ChooseFiles(const FileDialogRequest&) override { return {}; }
    std::optional<RowTexts> EditRow(std::string_view, const RowTexts&) override { return std::nullopt; }
};

} // namespace lilan::test
