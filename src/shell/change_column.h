#pragma once

#include <QColor>

#include <string>
#include <unordered_map>
#include <vector>

#include "history/history_store.h"

namespace lilan {

enum class ChangeTone { Plain, Up, Down };

// One keyword's change as the list shows it (code page 936 texts).
struct ChangeMark {
    std::string text; // "↑3", "↓5", "新进", "掉出", "—", "失败", "新收录", "未收录了"
    ChangeTone tone = ChangeTone::Plain;
    std::string tip; // old and new positions with their dates
};

// Green for a gain, red for a loss, the list's own colour otherwise.
QColor ToneColour(ChangeTone tone);

// The latest change of every (address, keyword) pair, looked up by row. Built
// from one read of the history, so the list asks no question per row.
class ChangeIndex {
public:
    explicit ChangeIndex(std::vector<HistoryStore::Change> changes);

    // The row's marks in the order of its keywords; the inclusion check's
    // mark when that was the row's latest check (an inclusion-only run, or a
    // site found not indexed). Empty when the row was never checked.
    std::vector<ChangeMark> ForRow(const std::string& keywords, const std::string& address) const;

private:
    const HistoryStore::Change* Find(const std::string& address, const std::string& keyword) const;

    std::vector<HistoryStore::Change> changes_;
    std::unordered_map<std::string, std::size_t> byPair_;
};

// "↑3" and the rest for one keyword's change; inclusion for the inclusion check.
ChangeMark MarkOf(const HistoryStore::Change& change, bool inclusion);

// A check's outcome in words: "第3位", "超出范围", "未收录", "已收录", "失败".
std::string OutcomeText(int outcome, bool inclusion);

} // namespace lilan
