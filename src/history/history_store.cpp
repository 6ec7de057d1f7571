/*
 * Keeps a SQLite history of check runs: one runs row per run, one series row per (address,
 * keyword) pair pointing at its last check, its last readable check and its best position, and one
 * checks row per keyword check linked to the baseline it was compared with. Open brings the schema
 * up to date when writing, refuses an out-of-date file when reading, and prepares the shared
 * statements that most methods reuse. A writer calls BeginRun, then AddRow for each row (each row
 * in its own transaction, which updates the series and the run's counts), then EndRun. Readers
 * list checks, runs, per-pair changes, chart points and the rows of the last run together with the
 * runs it resumed. Program text goes through GbkToUtf8Text on the way in and Utf8ToGbkText on the
 * way out, so the file itself holds UTF-8.
 */
#include "history/history_store.h"

#include <sqlite3.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <set>

#include "text/code_page.h"

namespace lilan {
namespace {

// While another connection holds a lock, SQLite keeps retrying for up to this many milliseconds
// before the call fails as busy.
constexpr int kBusyTimeoutMs = 5000;
// The outcome stored for a check whose page could not be read. ClassifyChange tests for it before
// any sign test, and it never becomes a series' good_check.
constexpr int kFailed = kPageUnreadable;

// Each entry takes the file from the version of its index to the next one.
// Entries are never edited once released: a new version appends one.
constexpr const char* kMigrations[] = {
    R"sql(
CREATE TABLE runs(
    id INTEGER PRIMARY KEY,
    started_at TEXT NOT NULL,
    ended_at TEXT,
    source TEXT NOT NULL,
    search_host TEXT NOT NULL,
    page_limit INTEGER NOT NULL,
    inclusion_only INTEGER NOT NULL,
    stopped INTEGER NOT NULL DEFAULT 0,
    row_count INTEGER NOT NULL DEFAULT 0,
    ranked INTEGER NOT NULL DEFAULT 0,
    improved INTEGER NOT NULL DEFAULT 0,
    dropped INTEGER NOT NULL DEFAULT 0,
    failed INTEGER NOT NULL DEFAULT 0);
-- One (address, keyword) pair; keeps its latest and best so that the change
-- of every pair is one join, not a scan of all checks.
CREATE TABLE series(
    id INTEGER PRIMARY KEY,
    address TEXT NOT NULL,
    keyword TEXT NOT NULL,
    last_check INTEGER REFERENCES checks(id),
    good_check INTEGER REFERENCES checks(id),
    best INTEGER NOT NULL DEFAULT 0,
    best_at TEXT NOT NULL DEFAULT '',
    UNIQUE(address, keyword));
CREATE TABLE checks(
    id INTEGER PRIMARY KEY,
    run_id INTEGER NOT NULL REFERENCES runs(id),
    series_id INTEGER NOT NULL REFERENCES series(id),
    row_index INTEGER NOT NULL,
    keywords TEXT NOT NULL,
    outcome INTEGER NOT NULL,
    page INTEGER NOT NULL,
    matched_by TEXT NOT NULL,
    entry_address TEXT NOT NULL,
    failure TEXT NOT NULL,
    http_status INTEGER NOT NULL,
    checked_at TEXT NOT NULL,
    baseline INTEGER REFERENCES checks(id));
CREATE INDEX checks_by_series ON checks(series_id, id);
CREATE INDEX checks_by_run ON checks(run_id);
CREATE INDEX checks_by_time ON checks(checked_at);
-- The checks as one flat table, for the sqlite3 shell and spreadsheets.
CREATE VIEW check_list AS
    SELECT c.id, c.run_id, c.checked_at, s.address, s.keyword, c.keywords, c.outcome, c.page, c.matched_by,
           c.entry_address, c.failure, c.http_status
    FROM checks c JOIN series s ON s.id = c.series_id;
)sql",
    R"sql(
-- The window's list as it stood when it last changed, shown again at start.
CREATE TABLE kept_rows(
    position INTEGER PRIMARY KEY,
    keywords TEXT NOT NULL,
    address TEXT NOT NULL,
    result TEXT NOT NULL);
)sql",
    // A run that checked only what the one before it left undone.
    "ALTER TABLE runs ADD COLUMN resumes INTEGER REFERENCES runs(id);",
};
// The version a fully migrated file carries in user_version. It equals the number of migrations,
// so appending an entry raises it. A fresh file reads 0 and receives every entry in turn.
constexpr int kSchemaVersion = static_cast<int>(std::size(kMigrations));

// Text stored in checks.matched_by. MatchKind::None falls through to the empty string.
const char* MatchName(MatchKind how) {
    switch (how) {
    case MatchKind::ShownAddress:
        return "shown";
    case MatchKind::Mu:
        return "mu";
    case MatchKind::Redirect:
        return "redirect";
    case MatchKind::Title:
        return "title";
    case MatchKind::None:
        break;
    }
    return "";
}

// Text stored in checks.failure. FailureCause::None gives the empty string, so a check without a
// failure stores empty text.
const char* CauseName(FailureCause cause) {
    switch (cause) {
    case FailureCause::Verification:
        return "verification";
    case FailureCause::HttpStatus:
        return "http";
    case FailureCause::Connection:
        return "connection";
    case FailureCause::Unrecognised:
        return "unrecognised";
    case FailureCause::None:
        break;
    }
    return "";
}

// Reverses CauseName over the four named causes. None is not in the list, so an empty or unknown
// name falls out of the loop as FailureCause::None.
FailureCause CauseFromName(const std::string& name) {
    for (const FailureCause cause :
         {FailureCause::Verification, FailureCause::HttpStatus, FailureCause::Connection, FailureCause::Unrecognised})
        if (name == CauseName(cause))
            return cause;
    return FailureCause::None;
}

// A prepared statement that binds program text as UTF-8 and reads it back.
class Statement {
public:
    // The persistent flag is a hint that the statement is kept and reused. On a failed prepare
    // stmt_ stays null and Ok reports false.
    Statement(sqlite3* db, const std::string& sql) {
        if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK)
            stmt_ = nullptr;
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return stmt_ != nullptr; }
    // Binding methods fill parameters in call order from next_, so every use of a shared statement
    // starts here. This resets the statement, drops the old bindings and restarts the index at 1.
    Statement& Reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        next_ = 1;
        return *this;
    }
    // Converts program text to UTF-8 before binding it, so the database only ever holds UTF-8.
    Statement& Text(std::string_view programText) { return Utf8(GbkToUtf8Text(programText)); }
    Statement& Utf8(const std::string& utf8) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes. This is needed because Text passes a
        // temporary string that is gone before the statement steps.
        sqlite3_bind_text(stmt_, next_++, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Int(std::int64_t value) {
        sqlite3_bind_int64(stmt_, next_++, value);
        return *this;
    }
    Statement& Null() {
        sqlite3_bind_null(stmt_, next_++);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() { return sqlite3_step(stmt_); }
    // Steps once and resets straight away, so the statement releases what it holds and can be
    // reused. A returned row also counts as success.
    bool Run() {
        const int rc = Step();
        sqlite3_reset(stmt_);
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    }

    std::int64_t Column(int i) const { return sqlite3_column_int64(stmt_, i); }
    bool IsNull(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }
    // The length comes from sqlite3_column_bytes, so the text is not cut at an embedded zero byte.
    // A NULL column gives an empty string.
    std::string Utf8Column(int i) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i))) : std::string();
    }
    // The column converted back from UTF-8 to program text.
    std::string TextColumn(int i) const { return Utf8ToGbkText(Utf8Column(i)); }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int next_ = 1;
};

// Prefixes the connection's latest SQLite error message with what was being attempted.
std::string Message(sqlite3* db, const char* what) {
    return std::string(what) + ": " + sqlite3_errmsg(db);
}

// Runs one or more statements in order. On failure the problem is exec's own message when there is
// one, otherwise the connection's, and exec's buffer is freed.
bool Exec(sqlite3* db, const char* sql, std::string& problem) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    problem = error ? error : sqlite3_errmsg(db);
    sqlite3_free(error);
    return false;
}

bool ReadVersion(sqlite3* db, int& version) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    const bool ok = sqlite3_step(stmt) == SQLITE_ROW;
    version = ok ? sqlite3_column_int(stmt, 0) : 0;
    sqlite3_finalize(stmt);
    // Reading the schema catches a damaged first page before anything is written.
    return ok && sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Each migration runs in its own transaction together with its user_version bump, so a failure
// leaves the file at the last completed version. Starting from 1, for example, it applies entry 1
// and sets version 2, then applies entry 2 and sets version 3. ROLLBACK discards a step that
// failed partway.
bool Migrate(sqlite3* db, int from, std::string& problem) {
    for (int version = from; version < kSchemaVersion; ++version) {
        const std::string step = std::string("BEGIN IMMEDIATE;") + kMigrations[version] +
                                 "PRAGMA user_version = " + std::to_string(version + 1) + ";COMMIT;";
        if (!Exec(db, step.c_str(), problem)) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
    }
    return true;
}

// Runs the statements of one unit of work in a transaction that is rolled
// back when any of them fails.
class Transaction {
public:
    // BEGIN IMMEDIATE takes the write lock at the start, so waiting on the busy timeout happens
    // here and not halfway through the unit's writes.
    explicit Transaction(sqlite3* db) : db_(db) {
        begun_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // Any unit that was begun but not committed is rolled back here, including early returns and
    // failed commits.
    ~Transaction() {
        if (begun_ && !committed_)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    bool Begun() const { return begun_; }
    // committed_ is set only when COMMIT succeeds. After a failed commit the destructor still
    // rolls back.
    bool Commit() { return committed_ = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK; }

private:
    sqlite3* db_;
    bool begun_ = false;
    bool committed_ = false;
};

// Columns in the order Checks reads them. b is the check that served as the baseline, and its
// columns are NULL when the check had none.
constexpr const char* kCheckColumns =
    "SELECT c.id, c.run_id, c.keywords, s.address, s.keyword, c.outcome, c.page, c.matched_by, c.entry_address, "
    "c.failure, c.checked_at, b.outcome, b.checked_at FROM checks c JOIN series s ON s.id = c.series_id "
    "LEFT JOIN checks b ON b.id = c.baseline";

} // namespace

// Prepared once per store and reused for its lifetime. insertCheck copies the series' good_check
// into the new check's baseline, so it has to run before updateSeries moves good_check on.
// updateSeries always sets last_check, moves good_check only when ?2 is true, and replaces best
// and best_at only when ?3 is true. changes lists every pair when ?1 is 0.
struct HistoryStore::Statements {
    explicit Statements(sqlite3* db)
        : insertRun(db, "INSERT INTO runs(started_at, source, search_host, page_limit, inclusion_only) "
                        "VALUES(?, ?, ?, ?, ?)"),
          endRun(db, "UPDATE runs SET ended_at = ?, stopped = ? WHERE id = ?"),
          findSeries(db, "SELECT s.id, s.best, g.outcome FROM series s LEFT JOIN checks g ON g.id = s.good_check "
                         "WHERE s.address = ? AND s.keyword = ?"),
          insertSeries(db, "INSERT INTO series(address, keyword) VALUES(?, ?)"),
          insertCheck(db, "INSERT INTO checks(run_id, series_id, row_index, keywords, outcome, page, matched_by, "
                          "entry_address, failure, http_status, checked_at, baseline) "
                          "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, (SELECT good_check FROM series WHERE id = ?))"),
          updateSeries(db, "UPDATE series SET last_check = ?1, "
                           "good_check = CASE WHEN ?2 THEN ?1 ELSE good_check END, "
                           "best = CASE WHEN ?3 THEN ?4 ELSE best END, "
                           "best_at = CASE WHEN ?3 THEN ?5 ELSE best_at END WHERE id = ?6"),
          countRow(db, "UPDATE runs SET row_count = row_count + 1, ranked = ranked + ?, improved = improved + ?, "
                       "dropped = dropped + ?, failed = failed + ? WHERE id = ?"),
          series(db, "SELECT c.checked_at, c.outcome FROM checks c WHERE c.series_id = "
                     "(SELECT id FROM series WHERE address = ? AND keyword = ?) AND c.checked_at >= ? ORDER BY c.id"),
          changes(db, "SELECT s.address, s.keyword, l.keywords, l.outcome, p.outcome, l.run_id, l.checked_at, "
                      "s.best, s.best_at, p.checked_at FROM series s JOIN checks l ON l.id = s.last_check "
                      "LEFT JOIN checks p ON p.id = l.baseline WHERE ?1 = 0 OR l.run_id = ?1 "
                      "ORDER BY s.address, s.keyword"),
          runs(db, "SELECT id, started_at, ended_at, source, search_host, page_limit, inclusion_only, stopped, "
                   "row_count, ranked, improved, dropped, failed FROM runs ORDER BY id DESC"),
          clearKept(db, "DELETE FROM kept_rows"),
          insertKept(db, "INSERT INTO kept_rows(position, keywords, address, result) VALUES(?, ?, ?, ?)"),
          kept(db, "SELECT keywords, address, result FROM kept_rows ORDER BY position") {}

    // Any statement that fails to prepare means the file lacks the expected tables or columns, and
    // Open treats that as a damaged history.
    bool Ok() const {
        for (const Statement* s : {&insertRun, &endRun, &findSeries, &insertSeries, &insertCheck, &updateSeries,
                                   &countRow, &series, &changes, &runs, &clearKept, &insertKept, &kept})
            if (!s->Ok())
                return false;
        return true;
    }

    Statement insertRun, endRun, findSeries, insertSeries, insertCheck, updateSeries, countRow, series, changes, runs,
        clearKept, insertKept, kept;
};

// UTC to whole seconds in a fixed-width ISO 8601 form. Such texts sort in time order, so the
// queries' checked_at >= ? tests compare them as plain strings.
std::string IsoUtc(std::chrono::system_clock::time_point t) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// Positions above 0 are ranks and lower is better; the rest count as unranked. Only a readable
// previous above 0 counts as ranked. Previous 5 and latest 3 gives Improved with by 2. Previous 3
// and latest 7 gives Dropped with by 4. No ranked previous and latest 4 gives New. Previous 4 and
// latest 0 gives Lost. by stays 0 for every kind except Improved and Dropped.
HistoryStore::ChangeKind ClassifyChange(bool hasPrevious, int previous, int latest, int& by) {
    by = 0;
    if (latest == kFailed)
        return HistoryStore::ChangeKind::Failed;
    const bool wasRanked = hasPrevious && previous > 0;
    if (latest > 0 && !wasRanked)
        return HistoryStore::ChangeKind::New;
    if (latest <= 0)
        return wasRanked ? HistoryStore::ChangeKind::Lost : HistoryStore::ChangeKind::Unchanged;
    by = previous - latest;
    if (by > 0)
        return HistoryStore::ChangeKind::Improved;
    if (by < 0) {
        by = -by;
        return HistoryStore::ChangeKind::Dropped;
    }
    return HistoryStore::ChangeKind::Unchanged;
}

// The store owns db from here on. Statements are prepared against it at once, and their success is
// checked by Open.
HistoryStore::HistoryStore(sqlite3* db) : db_(db), statements_(std::make_unique<Statements>(db)) {}

// Statements are finalized first so that close_v2 can close the connection fully rather than
// deferring.
HistoryStore::~HistoryStore() {
    statements_.reset();
    sqlite3_close_v2(db_);
}

// Reading needs an existing file at the current schema. Writing creates a missing file and
// migrates an older one. Every refusal sets problem and returns null.
std::unique_ptr<HistoryStore> HistoryStore::Open(const std::string& path, Access access, std::string& problem) {
    const bool write = access == Access::ReadWrite;
    std::error_code error;
    const bool exists = std::filesystem::exists(path, error);
    if (!write && !exists) {
        problem = "no history in " + path;
        return nullptr;
    }
    // An existing file that cannot be written is refused with a clear message before SQLite opens
    // it.
    if (write && exists && ::access(path.c_str(), W_OK) != 0) {
        problem = path + " is read-only";
        return nullptr;
    }
    sqlite3* db = nullptr;
    const int flags = write ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        problem = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close_v2(db);
        return nullptr;
    }
    // Closes the connection on each failure after a successful open, so no handle leaks from these
    // early returns.
    const auto fail = [&](std::string why) {
        problem = std::move(why);
        sqlite3_close_v2(db);
        return nullptr;
    };
    // Set before the first read, so the version check already waits out a writer's lock.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    int version = 0;
    if (!ReadVersion(db, version))
        return fail(path + " is not a history file or is damaged (" + sqlite3_errmsg(db) + ")");
    // A schema newer than the known migrations is never touched, in either mode.
    if (version > kSchemaVersion)
        return fail(path + " was written by a newer version of the program (schema " + std::to_string(version) +
                    ", this one knows " + std::to_string(kSchemaVersion) + "); it is left unchanged");
    if (!write && version < kSchemaVersion)
        return fail(version == 0 ? "no history in " + path
                                 : path + " is of an older schema; a check run brings it up to date");
    std::string why;
    if (write) {
        // WAL lets readers keep reading while a run writes. Foreign keys are enforced per
        // connection, so they are turned on at every open.
        if (!Exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON", why) ||
            !Migrate(db, version, why))
            return fail("cannot prepare " + path + ": " + why);
    }
    std::unique_ptr<HistoryStore> store(new HistoryStore(db));
    if (!store->statements_->Ok()) {
        problem = path + " is not a history file or is damaged (" + sqlite3_errmsg(db) + ")";
        return nullptr;
    }
    return store;
}

// A new run starts with its counts and stopped flag at the column defaults, 0. runId is the new
// row's id.
bool HistoryStore::BeginRun(const RunInfo& run, const std::string& startedAt, std::int64_t& runId,
                            std::string& problem) {
    Statement& s = statements_->insertRun;
    if (!s.Reset()
             .Utf8(startedAt)
             .Text(run.source)
             .Text(run.searchHost)
             .Int(run.pageLimit)
             .Int(run.inclusionOnly ? 1 : 0)
             .Run()) {
        problem = Message(db_, "cannot record the run");
        return false;
    }
    runId = sqlite3_last_insert_rowid(db_);
    return true;
}

// Tallies of one row for its run's counts.
struct HistoryStore::RowTally {
    int ranked = 0, improved = 0, dropped = 0, failed = 0;
    void Count(ChangeKind kind);
};

// One transaction per row, so a row's checks, its series updates and its run counts are stored
// together or not at all. The first failure ends the loop, and the transaction's destructor rolls
// back.
bool HistoryStore::AddRow(std::int64_t runId, const RowCheck& row, std::string& problem) {
    Transaction transaction(db_);
    RowTally tally;
    bool ok = transaction.Begun();
    const std::string address = GbkToUtf8Text(row.address);
    const std::string keywords = GbkToUtf8Text(row.keywords);
    for (std::size_t i = 0; ok && i < row.checks.size(); ++i) {
        const KeywordCheck& check = row.checks[i];
        ok = AddCheck(runId, row.row, address, keywords, check, tally);
        // A row counts as ranked by its keywords, or by its inclusion check alone.
        if (check.outcome > 0 && (!check.keyword.empty() || row.checks.size() == 1))
            ++tally.ranked;
    }
    ok = ok &&
         statements_->countRow.Reset()
             .Int(tally.ranked)
             .Int(tally.improved)
             .Int(tally.dropped)
             .Int(tally.failed)
             .Int(runId)
             .Run() &&
         transaction.Commit();
    if (!ok)
        problem = Message(db_, "cannot record a row");
    return ok;
}

// What a check is compared with: its series and that series' best and last
// readable outcome.
struct HistoryStore::SeriesState {
    std::int64_t id = 0;
    int best = 0;
    bool hasPrevious = false;
    int previous = 0;
};

// Lost counts as dropped. New and Unchanged change no count.
void HistoryStore::RowTally::Count(ChangeKind kind) {
    switch (kind) {
    case ChangeKind::Improved:
        ++improved;
        break;
    case ChangeKind::Dropped:
    case ChangeKind::Lost:
        ++dropped;
        break;
    case ChangeKind::Failed:
        ++failed;
        break;
    default:
        break;
    }
}

// The order matters: find or create the series, insert the check while good_check is still the old
// one (it becomes the baseline), then move the series on.
bool HistoryStore::AddCheck(std::int64_t runId, int rowIndex, const std::string& address, const std::string& keywords,
                            const KeywordCheck& check, RowTally& tally) {
    SeriesState series;
    if (!FindOrAddSeries(address, GbkToUtf8Text(check.keyword), series))
        return false;
    const std::string at = IsoUtc(check.checkedAt);
    if (!InsertCheck(runId, rowIndex, keywords, check, series.id, at))
        return false;
    const std::int64_t checkId = sqlite3_last_insert_rowid(db_);
    // Lower positions are better, and a best of 0 or below means none yet. Best 5 with outcome 3
    // is better; best 0 with outcome 7 is better; outcome 0 never is.
    const bool better = check.outcome > 0 && (series.best <= 0 || check.outcome < series.best);
    if (!statements_->updateSeries.Reset()
             .Int(checkId)
             .Int(check.outcome != kFailed)
             .Int(better)
             .Int(check.outcome)
             .Utf8(at)
             .Int(series.id)
             .Run())
        return false;
    int by = 0;
    // The change is judged against the series as it was before this check.
    tally.Count(ClassifyChange(series.hasPrevious, series.previous, check.outcome, by));
    return true;
}

// A new series gets hasPrevious false and best 0 from SeriesState's defaults. Any step result
// other than a row or done returns false without inserting.
bool HistoryStore::FindOrAddSeries(const std::string& address, const std::string& keyword, SeriesState& series) {
    Statement& find = statements_->findSeries;
    find.Reset().Utf8(address).Utf8(keyword);
    const int found = find.Step();
    if (found == SQLITE_ROW) {
        series.id = find.Column(0);
        series.best = static_cast<int>(find.Column(1));
        series.hasPrevious = !find.IsNull(2);
        series.previous = static_cast<int>(find.Column(2));
    }
    // The lookup is reset before any insert, so it holds nothing while the series is written.
    find.Reset();
    if (found == SQLITE_ROW)
        return true;
    if (found != SQLITE_DONE || !statements_->insertSeries.Reset().Utf8(address).Utf8(keyword).Run())
        return false;
    series.id = sqlite3_last_insert_rowid(db_);
    return true;
}

// seriesId is bound twice: once as series_id, and once for the subquery that copies that series'
// current good_check into baseline.
bool HistoryStore::InsertCheck(std::int64_t runId, int rowIndex, const std::string& keywords, const KeywordCheck& check,
                               std::int64_t seriesId, const std::string& at) {
    return statements_->insertCheck.Reset()
        .Int(runId)
        .Int(seriesId)
        .Int(rowIndex)
        .Utf8(keywords)
        .Int(check.outcome)
        .Int(check.reading.page)
        .Utf8(MatchName(check.reading.how))
        .Text(check.reading.entryAddress)
        .Utf8(CauseName(check.reading.cause))
        .Int(check.reading.httpStatus)
        .Utf8(at)
        .Int(seriesId)
        .Run();
}

// Records when the run ended and whether it was stopped. The counts were already kept up to date
// by AddRow.
bool HistoryStore::EndRun(std::int64_t runId, const std::string& endedAt, bool stopped, std::string& problem) {
    if (statements_->endRun.Reset().Utf8(endedAt).Int(stopped ? 1 : 0).Int(runId).Run())
        return true;
    problem = Message(db_, "cannot record the end of the run");
    return false;
}

// Conditions are appended and values bound in the same fixed order, so the placeholders line up.
// The statement is prepared per call because the WHERE clause varies. An empty address or since
// leaves that test out, and runId 0 means any run. A keyword is tested, even an empty one,
// whenever anyKeyword is false. Results are newest first, up to limit.
bool HistoryStore::Checks(const CheckFilter& filter, std::vector<CheckRecord>& out, std::string& problem) const {
    std::string sql = kCheckColumns;
    std::string where;
    const auto condition = [&](const char* test) {
        where += (where.empty() ? " WHERE " : " AND ") + std::string(test);
    };
    if (!filter.address.empty())
        condition("s.address = ?");
    if (!filter.anyKeyword)
        condition("s.keyword = ?");
    if (!filter.since.empty())
        condition("c.checked_at >= ?");
    if (filter.runId != 0)
        condition("c.run_id = ?");
    sql += where + " ORDER BY c.id DESC LIMIT ?";
    Statement s(db_, sql);
    if (!s.Ok()) {
        problem = Message(db_, "cannot read the history");
        return false;
    }
    if (!filter.address.empty())
        s.Text(filter.address);
    if (!filter.anyKeyword)
        s.Text(filter.keyword);
    if (!filter.since.empty())
        s.Utf8(filter.since);
    if (filter.runId != 0)
        s.Int(filter.runId);
    s.Int(filter.limit);
    out.clear();
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        CheckRecord r;
        r.id = s.Column(0);
        r.runId = s.Column(1);
        r.keywords = s.TextColumn(2);
        r.address = s.TextColumn(3);
        r.keyword = s.TextColumn(4);
        r.outcome = static_cast<int>(s.Column(5));
        r.page = static_cast<int>(s.Column(6));
        r.matchedBy = s.Utf8Column(7);
        r.entryAddress = s.TextColumn(8);
        r.failure = s.Utf8Column(9);
        r.checkedAt = s.Utf8Column(10);
        r.hasPrevious = !s.IsNull(11);
        r.previous = static_cast<int>(s.Column(11));
        r.previousAt = s.Utf8Column(12);
        out.push_back(std::move(r));
    }
    if (rc == SQLITE_DONE)
        return true;
    problem = Message(db_, "cannot read the history");
    return false;
}

// Records that runId checked what resumedRunId left undone. LastRun follows these links.
bool HistoryStore::MarkResumed(std::int64_t runId, std::int64_t resumedRunId, std::string& problem) {
    Statement s(db_, "UPDATE runs SET resumes = ? WHERE id = ?");
    if (s.Ok() && s.Int(resumedRunId).Int(runId).Run())
        return true;
    problem = Message(db_, "cannot write the history");
    return false;
}

// rows is keyed by row index. When run 9 resumed run 8, and run 9 checked rows 0 and 1 while run 8
// checked rows 0 to 4, rows 0 and 1 come from run 9 and rows 2 to 4 from run 8. A row's several
// keyword checks from one run all gather under that row.
bool HistoryStore::LastRun(LastRunRows& out, std::string& problem) const {
    out = LastRunRows{};
    // The last run and the runs it resumed, newest first; a row counts as
    // the newest of them checked it.
    Statement s(db_, "WITH RECURSIVE chain(id, depth) AS ("
                     "  SELECT id, 0 FROM (SELECT id FROM runs ORDER BY id DESC LIMIT 1)"
                     "  UNION ALL SELECT r.resumes, c.depth + 1 FROM runs r JOIN chain c ON r.id = c.id"
                     "  WHERE r.resumes IS NOT NULL AND c.depth < 10000) "
                     "SELECT ch.id, c.row_index, c.keywords, s.address, s.keyword, c.outcome, c.failure, c.run_id "
                     "FROM chain ch JOIN checks c ON c.run_id = ch.id JOIN series s ON s.id = c.series_id "
                     "ORDER BY ch.depth, c.row_index, c.id");
    if (!s.Ok()) {
        problem = Message(db_, "cannot read the history");
        return false;
    }
    std::int64_t taking = 0; // the run whose rows are being read
    std::set<int> seen;      // rows of newer runs in the chain
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        const std::int64_t run = s.Column(0);
        const int row = static_cast<int>(s.Column(1));
        // Rows arrive ordered by chain depth, so the first row read belongs to the newest run.
        if (out.runId == 0)
            out.runId = run;
        // When reading moves on to an older run, every row gathered so far is marked seen, so
        // older runs only fill in rows the newer ones did not check.
        if (run != taking) {
            taking = run;
            for (const auto& [index, _] : out.rows)
                seen.insert(index);
        }
        if (seen.count(row))
            continue;
        RowCheck& r = out.rows[row];
        r.row = row;
        r.keywords = s.TextColumn(2);
        r.address = s.TextColumn(3);
        KeywordCheck check;
        check.keyword = s.TextColumn(4);
        check.outcome = static_cast<int>(s.Column(5));
        check.reading.cause = CauseFromName(s.Utf8Column(6));
        r.checks.push_back(std::move(check));
    }
    // When the newest run has no checks yet, the chain query returns nothing, so its id is read
    // directly. runId stays 0 only when there are no runs at all.
    if (out.runId == 0 && rc == SQLITE_DONE) {
        // A last run that checked nothing yet.
        Statement last(db_, "SELECT id FROM runs ORDER BY id DESC LIMIT 1");
        if (last.Ok() && last.Step() == SQLITE_ROW)
            out.runId = last.Column(0);
    }
    if (rc == SQLITE_DONE)
        return true;
    problem = Message(db_, "cannot read the history");
    return false;
}

// Points for one pair, in the order they were stored, limited to checks at or after since.
bool HistoryStore::Series(const std::string& address, const std::string& keyword, const std::string& since,
                          std::vector<ChartPoint>& out, std::string& problem) const {
    Statement& s = statements_->series;
    s.Reset().Text(address).Text(keyword).Utf8(since);
    out.clear();
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW)
        out.push_back(ChartPoint{s.Utf8Column(0), static_cast<int>(s.Column(1))});
    s.Reset();
    if (rc == SQLITE_DONE)
        return true;
    problem = Message(db_, "cannot read the history");
    return false;
}

// Bind 0 for every pair, or a run id for only the pairs whose latest check is in that run.
// previous is the latest check's baseline, so the change is measured from the last readable check
// before it.
bool HistoryStore::Changes(std::int64_t runId, std::vector<Change>& out, std::string& problem) const {
    Statement& s = statements_->changes;
    s.Reset().Int(runId);
    out.clear();
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        Change c;
        c.address = s.TextColumn(0);
        c.keyword = s.TextColumn(1);
        c.keywords = s.TextColumn(2);
        c.latest = static_cast<int>(s.Column(3));
        c.hasPrevious = !s.IsNull(4);
        c.previous = static_cast<int>(s.Column(4));
        c.latestRunId = s.Column(5);
        c.latestAt = s.Utf8Column(6);
        c.best = static_cast<int>(s.Column(7));
        c.bestAt = s.Utf8Column(8);
        c.previousAt = s.Utf8Column(9);
        c.kind = ClassifyChange(c.hasPrevious, c.previous, c.latest, c.by);
        out.push_back(std::move(c));
    }
    s.Reset();
    if (rc == SQLITE_DONE)
        return true;
    problem = Message(db_, "cannot read the history");
    return false;
}

// Newest run first. The counts are the totals that AddRow kept up to date.
bool HistoryStore::Runs(std::vector<RunRecord>& out, std::string& problem) const {
    Statement& s = statements_->runs;
    s.Reset();
    out.clear();
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        RunRecord r;
        r.id = s.Column(0);
        r.startedAt = s.Utf8Column(1);
        r.endedAt = s.Utf8Column(2);
        r.source = s.TextColumn(3);
        r.searchHost = s.TextColumn(4);
        r.pageLimit = static_cast<int>(s.Column(5));
        r.inclusionOnly = s.Column(6) != 0;
        r.stopped = s.Column(7) != 0;
        r.rows = static_cast<int>(s.Column(8));
        r.ranked = static_cast<int>(s.Column(9));
        r.improved = static_cast<int>(s.Column(10));
        r.dropped = static_cast<int>(s.Column(11));
        r.failed = static_cast<int>(s.Column(12));
        out.push_back(std::move(r));
    }
    s.Reset();
    if (rc == SQLITE_DONE)
        return true;
    problem = Message(db_, "cannot read the history");
    return false;
}

// Replaces the whole kept list in one transaction. Each row's index in the vector becomes its
// position, and that position restores the order on reading.
bool HistoryStore::KeepList(const std::vector<KeptRow>& rows, std::string& problem) {
    Statements& s = *statements_;
    Transaction transaction(db_);
    bool ok = transaction.Begun() && s.clearKept.Reset().Run();
    for (std::size_t i = 0; ok && i < rows.size(); ++i)
        ok = s.insertKept.Reset()
                 .Int(static_cast<std::int64_t>(i))
                 .Text(rows[i].keywords)
                 .Text(rows[i].address)
                 .Text(rows[i].result)
                 .Run();
    ok = ok && transaction.Commit();
    if (!ok)
        problem = Message(db_, "cannot keep the list");
    return ok;
}

// Rows come back in the order KeepList stored them. An empty table gives an empty list.
bool HistoryStore::KeptList(std::vector<KeptRow>& out, std::string& problem) const {
    Statement& s = statements_->kept;
    s.Reset();
    out.clear();
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW)
        out.push_back(KeptRow{s.TextColumn(0), s.TextColumn(1), s.TextColumn(2)});
    s.Reset();
    if (rc == SQLITE_DONE)
        return true;
    problem = Message(db_, "cannot read the kept list");
    return false;
}

} // namespace lilan
