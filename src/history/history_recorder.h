#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/run_recorder.h"
#include "history/history_store.h"

namespace lilan {

// Keeps what a run finds in a HistoryStore. A store that fails (locked by
// another writer too long, disk full, damaged) is reported once through warn
// and then left alone: the run itself goes on.
class HistoryRecorder final : public RunRecorder {
public:
    HistoryRecorder(HistoryStore& store, std::function<void(const std::string&)> warn);

    // The run about to start checks only what run runId left undone.
    void Resumes(std::int64_t runId) { resumes_ = runId; }

    void RunStarted(const RunInfo& run) override;
    void RowFinished(const RowCheck& row) override;
    void RunEnded(bool stopped) override;

private:
    void Give(const std::string& problem);

    HistoryStore& store_;
    std::function<void(const std::string&)> warn_;
    std::int64_t runId_ = 0;
    std::int64_t resumes_ = 0;
    bool working_ = false;
};

} // namespace lilan
