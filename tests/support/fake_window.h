#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "window/memory_window.h"
#include "window/window.h"

// Test doubles on top of the plain in-memory window: they add only records
// of what the logic did and scripted answers.
namespace lilan::test {

// Counts how often the run gave the list the focus.
class FakeResultsList final : public MemoryList {
public:
    using MemoryList::MemoryList;
    void Focus() override { ++focusCount; }

    int focusCount = 0;
};

// A test may change the fields at any moment (for instance from an event
// pump) and the next read sees it.
using FakeOptions = MemoryOptions;

// Keeps every caption the run showed, in order.
class RecordingCaption final : public MemoryCaption {
public:
    void SetText(std::string_view value) override {
        MemoryCaption::SetText(value);
        history.push_back(text);
    }

    std::vector<std::string> history;
};

class FakeCheckBox final : public CheckBox {
public:
    FakeCheckBox(std::string name, bool checked) : name(std::move(name)), checked(checked) {}
    std::string Name() const override { return name; }
    bool IsChecked() const override { return checked; }
    void SetChecked(bool value) override { checked = value; }

    std::string name;
    bool checked;
};

// Records every box and dialog; answers file dialogs and questions from
// queues (an empty queue cancels / answers No). Base is Dialogs or an
// interface that extends it.
template <class Base = Dialogs> class RecordingDialogs : public Base {
public:
    struct Message {
        std::string text, title;
        MessageIcon icon;
    };

    void ShowMessage(std::string_view text, std::string_view title = {},
                     MessageIcon icon = MessageIcon::None) override {
        messages.push_back({std::string(text), std::string(title), icon});
    }
    bool AskYesNo(std::string_view text, std::string_view title = {}) override {
        questions.push_back({std::string(text), std::string(title), MessageIcon::None});
        if (answers.empty())
            return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<std::string> ChooseFile(const FileDialogRequest& request) override {
        fileRequests.push_back(request);
        if (chosenFiles.empty())
            return std::nullopt;
        auto chosen = std::move(chosenFiles.front());
        chosenFiles.pop_front();
        return chosen;
    }

    std::vector<Message> messages;
    std::vector<Message> questions;
    std::deque<bool> answers;
    std::vector<FileDialogRequest> fileRequests;
    std::deque<std::optional<std::string>> chosenFiles;
};

using FakeDialogs = RecordingDialogs<>;

} // namespace lilan::test
