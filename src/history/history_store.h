#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/run_recorder.h"

struct sqlite3;

namespace lilan {

// The history of every check, kept in one SQLite file. Texts in and out are
// program text (code page 936); the file holds them as UTF-8 so that other
// tools can read it. Times are UTC, ISO 8601 ("2026-03-01T08:00:00Z").
class HistoryStore {
public:
    enum class Access { ReadWrite, ReadOnly };

    // Opens (and for ReadWrite creates or updates) the file at path (UTF-8).
    // On failure returns null with a one-line reason in problem; the file is
    // then left as it was (a damaged file, one of a newer version, a file that
    // is not writable for ReadWrite).
    static std::unique_ptr<HistoryStore> Open(const std::string& path, Access access, std::string& problem);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Writing. Each returns false with the reason in problem.
    bool BeginRun(const RunInfo& run, const std::string& startedAt, std::int64_t& runId, std::string& problem);
    // One transaction: a killed run keeps every row that was finished.
    bool AddRow(std::int64_t runId, const RowCheck& row, std::string& problem);
    bool EndRun(std::int64_t runId, const std::string& endedAt, bool stopped, std::string& problem);

    struct CheckRecord {
        std::int64_t id = 0;
        std::int64_t runId = 0;
        std::string keywords; // the row's keywords text
        std::string address;
        std::string keyword; // empty: the inclusion check
        int outcome = 0;     // position >= 1; -1 not within the pages; 0 not indexed; -2 failed
        int page = 0;
        std::string matchedBy;    // "", "shown", "mu", "redirect", "title"
        std::string entryAddress; // the matching entry's address
        std::string failure;      // "", "verification", "http", "connection", "unrecognised"
        std::string checkedAt;
        bool hasPrevious = false; // the readable check before this one
        int previous = 0;
        std::string previousAt;
    };
    struct CheckFilter {
        std::string address; // empty: any
        bool anyKeyword = true;
        std::string keyword; // with anyKeyword false; empty: the inclusion checks
        std::string since;   // ISO 8601 date or time; empty: all
        int limit = -1;
        std::int64_t runId = 0; // 0: any run
    };
    // Newest first.
    bool Checks(const CheckFilter& filter, std::vector<CheckRecord>& out, std::string& problem) const;

    struct ChartPoint {
        std::string checkedAt;
        int outcome = 0;
    };
    // One (address, keyword) over time, oldest first.
    bool Series(const std::string& address, const std::string& keyword, const std::string& since,
                std::vector<ChartPoint>& out, std::string& problem) const;

    enum class ChangeKind { Improved, Dropped, New, Lost, Failed, Unchanged };
    struct Change {
        std::string address;
        std::string keyword;
        std::string keywords; // the row's keywords text of the latest check
        bool hasPrevious = false;
        int previous = 0; // the latest readable result before the last one
        std::string previousAt;
        int latest = 0;
        ChangeKind kind = ChangeKind::Unchanged;
        int by = 0; // places gained (Improved) or lost (Dropped)
        std::int64_t latestRunId = 0;
        std::string latestAt;
        int best = 0; // best position ever, 0 when never ranked
        std::string bestAt;
    };
    // The last result of every (address, keyword) against the one before it
    // (a failed check is never the one compared with), in address and keyword
    // order; only the pairs of run runId when it is not 0.
    bool Changes(std::int64_t runId, std::vector<Change>& out, std::string& problem) const;

    struct RunRecord {
        std::int64_t id = 0;
        std::string startedAt, endedAt; // endedAt empty: the run never ended (killed)
        std::string source;
        std::string searchHost;
        int pageLimit = 0;
        bool inclusionOnly = false;
        bool stopped = false;
        int rows = 0, ranked = 0, improved = 0, dropped = 0, failed = 0;
    };
    // The window's list, kept between starts: replaced whole, read in order.
    struct KeptRow {
        std::string keywords, address, result;
    };
    bool KeepList(const std::vector<KeptRow>& rows, std::string& problem);
    bool KeptList(std::vector<KeptRow>& out, std::string& problem) const;
    // The rows of the last run, with the rows of the runs it resumed that it
    // did not check again: what a resumed run need not ask again.
    struct LastRunRows {
        std::int64_t runId = 0;       // 0: no run yet
        std::map<int, RowCheck> rows; // by row index; checks carry keyword, outcome and cause
    };
    bool LastRun(LastRunRows& out, std::string& problem) const;
    // Notes that runId checked only what resumedRunId left undone.
    bool MarkResumed(std::int64_t runId, std::int64_t resumedRunId, std::string& problem);

    // Newest first.
    bool Runs(std::vector<RunRecord>& out, std::string& problem) const;

private:
    explicit HistoryStore(sqlite3* db);
    struct Statements;
    struct RowTally;
    struct SeriesState;
    bool AddCheck(std::int64_t runId, int rowIndex, const std::string& address, const std::string& keywords,
                  const KeywordCheck& check, RowTally& tally);
    // Reads the series of (address, keyword), both UTF-8, or adds it.
    bool FindOrAddSeries(const std::string& address, const std::string& keyword, SeriesState& series);
    bool InsertCheck(std::int64_t runId, int rowIndex, const std::string& keywords, const KeywordCheck& check,
                     std::int64_t seriesId, const std::string& at);
    sqlite3* db_;
    std::unique_ptr<Statements> statements_;
};

// The kind of change from previous (when there is one) to latest; by is set
// for Improved and Dropped.
HistoryStore::ChangeKind ClassifyChange(bool hasPrevious, int previous, int latest, int& by);

// "2026-03-01T08:00:00Z" for t.
std::string IsoUtc(std::chrono::system_clock::time_point t);

} // namespace lilan
