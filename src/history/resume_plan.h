#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/query_run.h"
#include "core/run_recorder.h"
#include "history/history_recorder.h"
#include "history/history_store.h"
#include "window/window.h"

namespace lilan {

// What a resumed run leaves out: the rows that the last run (with the runs it
// resumed) finished without a failure, for the same keywords and address.
struct ResumePlan {
    std::int64_t lastRun = 0;         // 0: nothing to resume from
    std::vector<bool> wanted;         // by row: still to check
    std::map<int, RowCheck> finished; // the rows left out, as they were checked
    int undone = 0;                   // wanted rows that have an address
};

bool PlanResume(const HistoryStore& store, const ResultsList& list, ResumePlan& plan, std::string& problem);

// Readies window for a run that checks only what plan wants: writes the
// finished rows' results, sets rowWanted and tells recorder (when given) which
// run this one resumes.
void ApplyResumePlan(ResumePlan plan, HistoryRecorder* recorder, QueryWindow& window);

// PlanResume, then ApplyResumePlan: a run that checks only what the last run
// left undone. False with the reason in problem.
bool PrepareResumedRun(const HistoryStore& store, HistoryRecorder* recorder, QueryWindow& window, std::string& problem);

} // namespace lilan
