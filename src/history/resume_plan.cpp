/*
 * Decides which list rows a resumed run can skip and readies the window for that run. PlanResume
 * compares each row's trimmed address and keywords with the rows the store reports for the last
 * run. ApplyResumePlan then writes the skipped rows' results into the list, installs the row
 * filter and tells the recorder which run is resumed. PrepareResumedRun chains the two and stops
 * at the first failure.
 */
#include "history/resume_plan.h"

#include <algorithm>

#include "text/text_basics.h"

namespace lilan {

bool PlanResume(const HistoryStore& store, const ResultsList& list, ResumePlan& plan, std::string& problem) {
    HistoryStore::LastRunRows last;
    if (!store.LastRun(last, problem))
        return false;
    // Reset only after the store has answered, so a failed read leaves plan as the caller passed
    // it.
    plan = ResumePlan{};
    plan.lastRun = last.runId;
    plan.wanted.assign(static_cast<std::size_t>(std::max(0, list.RowCount())), true);
    for (int row = 0; row < list.RowCount(); ++row) {
        const std::string address = TrimSpaces(list.CellText(row, kAddressColumn));
        const auto found = last.rows.find(row);
        // A row is checked again when its index is missing from the last run, its address or
        // keywords differ, or any of its checks has the outcome kPageUnreadable.
        const bool done = found != last.rows.end() && found->second.address == address &&
                          found->second.keywords == TrimSpaces(list.CellText(row, kKeywordColumn)) &&
                          std::none_of(found->second.checks.begin(), found->second.checks.end(),
                                       [](const KeywordCheck& c) { return c.outcome == kPageUnreadable; });
        if (done) {
            plan.wanted[static_cast<std::size_t>(row)] = false;
            plan.finished.insert(*found);
        } else if (!address.empty()) {
            ++plan.undone;
        }
    }
    return true;
}

void ApplyResumePlan(ResumePlan plan, HistoryRecorder* recorder, QueryWindow& window) {
    for (const auto& [row, check] : plan.finished)
        window.list.SetCellText(row, kResultColumn, RowResultText(window.options, check));
    // The lambda owns the moved vector. Any row past its end, such as one appended after planning,
    // is not wanted.
    window.rowWanted = [wanted = std::move(plan.wanted)](int row) {
        return row >= 0 && static_cast<std::size_t>(row) < wanted.size() && wanted[static_cast<std::size_t>(row)];
    };
    if (recorder && plan.lastRun != 0)
        recorder->Resumes(plan.lastRun);
}

bool PrepareResumedRun(const HistoryStore& store, HistoryRecorder* recorder, QueryWindow& window,
                       std::string& problem) {
    ResumePlan plan;
    if (!PlanResume(store, window.list, plan, problem))
        return false;
    ApplyResumePlan(std::move(plan), recorder, window);
    return true;
}

} // namespace lilan
