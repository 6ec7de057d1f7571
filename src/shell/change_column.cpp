#include "shell/change_column.h"

#include <algorithm>

#include "core/result_page_reader.h"
#include "text/code_page.h"
#include "text/text_basics.h"

namespace lilan {
namespace {

std::string PairKey(const std::string& address, const std::string& keyword) {
    return address + '\n' + keyword;
}

std::string Day(const std::string& iso) {
    return iso.substr(0, 10);
}

} // namespace

QColor ToneColour(ChangeTone tone) {
    switch (tone) {
    case ChangeTone::Up:
        return QColor(0x00, 0x80, 0x00);
    case ChangeTone::Down:
        return QColor(0xc0, 0x00, 0x00);
    case ChangeTone::Plain:
        break;
    }
    return {};
}

std::string OutcomeText(int outcome, bool inclusion) {
    static const std::string outOfRange = Cp936("超出范围"), notIndexed = Cp936("未收录"), indexed = Cp936("已收录"),
                             failed = Cp936("失败");
    if (outcome == kPageUnreadable)
        return failed;
    if (outcome == 0)
        return notIndexed;
    if (inclusion)
        return indexed;
    if (outcome < 0)
        return outOfRange;
    return Cp936("第") + std::to_string(outcome) + Cp936("位");
}

ChangeMark MarkOf(const HistoryStore::Change& change, bool inclusion) {
    static const std::string newIn = Cp936("新进"), droppedOut = Cp936("掉出"), same = Cp936("—"),
                             failed = Cp936("失败"), newlyIndexed = Cp936("新收录"), noLonger = Cp936("未收录了"),
                             up = Cp936("↑"), down = Cp936("↓"), arrow = Cp936(" → "), none = Cp936("无"),
                             colon = Cp936("："), inclusionName = Cp936("收录");
    ChangeMark mark;
    using Kind = HistoryStore::ChangeKind;
    switch (change.kind) {
    case Kind::Improved:
        mark = {up + std::to_string(change.by), ChangeTone::Up, {}};
        break;
    case Kind::Dropped:
        mark = {down + std::to_string(change.by), ChangeTone::Down, {}};
        break;
    case Kind::New:
        mark = {inclusion ? newlyIndexed : newIn, ChangeTone::Up, {}};
        break;
    case Kind::Lost:
        mark = {inclusion ? noLonger : droppedOut, ChangeTone::Down, {}};
        break;
    case Kind::Failed:
        mark = {failed, ChangeTone::Plain, {}};
        break;
    case Kind::Unchanged:
        mark = {same, ChangeTone::Plain, {}};
        break;
    }
    const std::string before =
        change.hasPrevious ? OutcomeText(change.previous, inclusion) + " (" + Day(change.previousAt) + ")" : none;
    mark.tip = (inclusion ? inclusionName : change.keyword) + colon + before + arrow +
               OutcomeText(change.latest, inclusion) + " (" + Day(change.latestAt) + ")";
    return mark;
}

ChangeIndex::ChangeIndex(std::vector<HistoryStore::Change> changes) : changes_(std::move(changes)) {
    byPair_.reserve(changes_.size());
    for (std::size_t i = 0; i < changes_.size(); ++i)
        byPair_.emplace(PairKey(changes_[i].address, changes_[i].keyword), i);
}

const HistoryStore::Change* ChangeIndex::Find(const std::string& address, const std::string& keyword) const {
    const auto found = byPair_.find(PairKey(address, keyword));
    return found == byPair_.end() ? nullptr : &changes_[found->second];
}

std::vector<ChangeMark> ChangeIndex::ForRow(const std::string& keywords, const std::string& address) const {
    const std::string site = TrimSpaces(address);
    const std::vector<std::string> words = SplitText(TrimSpaces(keywords), " ");
    std::vector<const HistoryStore::Change*> found;
    std::int64_t latestKeywordRun = 0;
    for (const std::string& word : words) {
        found.push_back(Find(site, word));
        if (found.back() != nullptr)
            latestKeywordRun = std::max(latestKeywordRun, found.back()->latestRunId);
    }
    std::vector<ChangeMark> marks;
    const HistoryStore::Change* inclusion = Find(site, std::string());
    if (inclusion != nullptr && inclusion->latestRunId > latestKeywordRun) {
        marks.push_back(MarkOf(*inclusion, true));
        return marks;
    }
    if (latestKeywordRun == 0)
        return marks;
    static const std::string same = Cp936("—");
    for (const HistoryStore::Change* change : found)
        marks.push_back(change != nullptr ? MarkOf(*change, false) : ChangeMark{same, ChangeTone::Plain, {}});
    return marks;
}

} // namespace lilan
