#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "window/window.h"

namespace lilan {

// Message boxes become lines on standard error (of the run's closing message
// only what follows "查询完毕！"); file dialogs are never shown.
class BatchDialogs final : public Dialogs {
public:
    explicit BatchDialogs(bool quiet) : quiet_(quiet) {}
    void ShowMessage(std::string_view text, std::string_view title, MessageIcon icon) override;
    bool AskYesNo(std::string_view, std::string_view) override { return false; }
    std::optional<std::string> ChooseFile(const FileDialogRequest&) override { return std::nullopt; }

private:
    bool quiet_;
};

} // namespace lilan
