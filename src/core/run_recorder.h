#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "core/result_page_reader.h"

namespace lilan {

// One question asked of the engine for a row: the inclusion check (empty
// keyword) or one keyword. outcome: a position >= 1; -1 not within the pages
// searched; 0 not indexed; kPageUnreadable the engine gave no readable page.
struct KeywordCheck {
    std::string keyword;
    int outcome = 0;
    PageReading reading;
    std::chrono::system_clock::time_point checkedAt;
};

// A finished row: its texts as the list holds them (code page 936) and its
// checks, the inclusion check first.
struct RowCheck {
    int row = 0;
    std::string keywords;
    std::string address;
    std::vector<KeywordCheck> checks;
};

struct RunInfo {
    std::string source; // "window" or "batch"
    std::string searchHost;
    int pageLimit = 0;
    bool inclusionOnly = false;
};

// Where a run hands what it found, row by row. The window, the batch command
// and the tests provide it; the core knows nothing of how it is kept.
class RunRecorder {
public:
    virtual ~RunRecorder() = default;
    virtual void RunStarted(const RunInfo& run) = 0;
    virtual void RowFinished(const RowCheck& row) = 0;
    virtual void RunEnded(bool stopped) = 0;
};

} // namespace lilan
