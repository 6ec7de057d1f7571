/*
 * Forwards a run's start, rows and end to a HistoryStore, under the run id that BeginRun returns.
 * MarkResumed is called only when Resumes set a nonzero id. The first store failure clears
 * working_ through Give, so warn fires once and the later rows and the end are not recorded.
 */
#include "history/history_recorder.h"

#include <chrono>

namespace lilan {

HistoryRecorder::HistoryRecorder(HistoryStore& store, std::function<void(const std::string&)> warn)
    : store_(store), warn_(std::move(warn)) {}

void HistoryRecorder::Give(const std::string& problem) {
    working_ = false;
    if (warn_)
        warn_(problem);
}

void HistoryRecorder::RunStarted(const RunInfo& run) {
    std::string problem;
    working_ = store_.BeginRun(run, IsoUtc(std::chrono::system_clock::now()), runId_, problem) &&
               (resumes_ == 0 || store_.MarkResumed(runId_, resumes_, problem));
    if (!working_)
        Give(problem);
}

void HistoryRecorder::RowFinished(const RowCheck& row) {
    std::string problem;
    if (working_ && !store_.AddRow(runId_, row, problem))
        Give(problem);
}

void HistoryRecorder::RunEnded(bool stopped) {
    std::string problem;
    if (working_ && !store_.EndRun(runId_, IsoUtc(std::chrono::system_clock::now()), stopped, problem))
        Give(problem);
}

} // namespace lilan
