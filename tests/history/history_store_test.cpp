/*
 * Tests the SQLite history store and the recorder that writes to it. A fixture opens a store on a
 * fresh file and records runs through BeginRun, AddRow and EndRun. It reads them back through
 * Changes, Runs, Series, Checks and the kept list. Helpers build checks dated by day and rows
 * whose keyword text joins the non-empty keywords. Free tests cover change classification,
 * upgrading a file with an older schema, refusing newer, damaged, unwritable or missing files, and
 * a writer that finds the database locked; some tests open the file with SQLite directly to see
 * what other tools read.
 */
#include "history/history_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "history/history_recorder.h"
#include "support/gbk.h"
#include "support/temp_files.h"

namespace lilan {
namespace {

using Kind = HistoryStore::ChangeKind;
using test::Gbk;

std::chrono::system_clock::time_point Day(int day) {
    // 2026-03-01T08:00:00Z plus day days
    return std::chrono::system_clock::time_point(std::chrono::seconds(1772352000 + day * 86400));
}

// The details follow the outcome. Outcomes above 20 are read as page 2, positive outcomes carry a
// match kind and entry address, and kPageUnreadable gets a verification cause. An empty keyword
// marks the row's inclusion check.
KeywordCheck Check(const std::string& keyword, int outcome, int day = 0) {
    KeywordCheck check;
    check.keyword = keyword;
    check.outcome = outcome;
    check.reading.page = outcome > 20 ? 2 : 1;
    check.checkedAt = Day(day);
    if (outcome > 0) {
        check.reading.how = MatchKind::Mu;
        check.reading.entryAddress = "http://www.example.com/";
    }
    if (outcome == kPageUnreadable)
        check.reading.cause = FailureCause::Verification;
    return check;
}

// Joins non-empty keywords with single spaces in check order, so checks for "", "a" and "b" give
// "a b"; the inclusion check adds nothing.
RowCheck Row(int index, const std::string& address, std::vector<KeywordCheck> checks) {
    RowCheck row;
    row.row = index;
    row.address = address;
    for (const auto& c : checks)
        if (!c.keyword.empty())
            row.keywords += (row.keywords.empty() ? "" : " ") + c.keyword;
    row.checks = std::move(checks);
    return row;
}

// A history file at path holding one begun run, closed again.
void WriteOneRun(const std::string& path) {
    // ASSERT_TRUE returns from this void helper on failure, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE. EndRun is never called, so the run stays begun.
    std::string problem;
    auto store = HistoryStore::Open(path, HistoryStore::Access::ReadWrite, problem);
    ASSERT_TRUE(store) << problem;
    std::int64_t id = 0;
    ASSERT_TRUE(store->BeginRun(RunInfo{"batch", "h", 1, false}, "2026-03-01T00:00:00Z", id, problem));
}

class HistoryStoreTest : public ::testing::Test {
protected:
    void SetUp() override { Reopen(); }
    // Resets the old store before opening the file again, so only one connection is held. Tests
    // use this to prove that data survives a close.
    void Reopen() {
        store_.reset();
        std::string problem;
        store_ = HistoryStore::Open(path_, HistoryStore::Access::ReadWrite, problem);
        ASSERT_TRUE(store_) << problem;
    }
    // One run of rows; returns its id.
    std::int64_t Run(const std::vector<RowCheck>& rows, bool stopped = false) {
        std::string problem;
        std::int64_t id = 0;
        // Every run gets the same begin and end stamps; bestAt, Series and previousAt report the
        // checks' own dates.
        EXPECT_TRUE(store_->BeginRun(RunInfo{"batch", "127.0.0.1:1", 3, false}, IsoUtc(Day(0)), id, problem));
        for (const auto& row : rows)
            EXPECT_TRUE(store_->AddRow(id, row, problem)) << problem;
        EXPECT_TRUE(store_->EndRun(id, IsoUtc(Day(0)), stopped, problem));
        return id;
    }
    std::vector<HistoryStore::Change> Changes(std::int64_t run = 0) {
        std::vector<HistoryStore::Change> out;
        std::string problem;
        EXPECT_TRUE(store_->Changes(run, out, problem)) << problem;
        return out;
    }

    test::TempDir dir_;
    std::string path_ = dir_.File("history.db");
    std::unique_ptr<HistoryStore> store_;
};

// A lower number is a better position. 5 to 2 is Improved by 3 and 2 to 9 is Dropped by 7. A miss
// (-1), 0 or no earlier check followed by a position is New. A position followed by -1 or 0 is
// Lost. -2 is Failed whatever came before. Equal values and a non-position after a miss are
// Unchanged.
TEST(ClassifyChangeTest, EveryKindOfChange) {
    struct Case {
        bool hasPrevious;
        int previous, latest;
        Kind kind;
        int by;
    } const cases[] = {
        {true, 5, 2, Kind::Improved, 3},  {true, 2, 9, Kind::Dropped, 7},     {true, -1, 4, Kind::New, 0},
        {true, 0, 4, Kind::New, 0},       {false, 0, 4, Kind::New, 0},        {true, 4, -1, Kind::Lost, 0},
        {true, 4, 0, Kind::Lost, 0},      {true, 4, -2, Kind::Failed, 0},     {false, 0, -2, Kind::Failed, 0},
        {true, 4, 4, Kind::Unchanged, 0}, {true, -1, -1, Kind::Unchanged, 0}, {false, 0, -1, Kind::Unchanged, 0},
    };
    for (const Case& c : cases) {
        // Starting at -99 proves that by is written even when the expected value is 0.
        int by = -99;
        EXPECT_EQ(ClassifyChange(c.hasPrevious, c.previous, c.latest, by), c.kind) << c.previous << " -> " << c.latest;
        EXPECT_EQ(by, c.by) << c.previous << " -> " << c.latest;
    }
}

// In the second run, a goes 5 to 2, 中文 goes 30 to 31, c goes from a miss to 6, and d goes from 8
// to a miss. The new address has no earlier check, so its inclusion check has no previous value.
TEST_F(HistoryStoreTest, ChangesCompareTheLastCheckOfEveryPairWithTheOneBefore) {
    const std::string site = "http://www.example.com";
    Run({Row(0, site, {Check("", 1), Check("a", 5), Check(Gbk("中文"), 30), Check("c", -1), Check("d", 8)})});
    const auto last =
        Run({Row(0, site,
                 {Check("", 1, 1), Check("a", 2, 1), Check(Gbk("中文"), 31, 1), Check("c", 6, 1), Check("d", -1, 1)}),
             Row(1, "http://new.example", {Check("", 0, 1)})});
    const auto changes = Changes(last);
    // Five checks of the site plus the new address's single inclusion check.
    ASSERT_EQ(changes.size(), 6u);
    // Changes are ordered by address and then by keyword bytes. The new address sorts before the
    // site, the empty inclusion keyword comes first, and the GBK keyword comes after the ASCII
    // ones because its bytes are above 0x7F.
    struct Expected {
        std::string address, keyword;
        Kind kind;
        int by;
    } const expected[] = {
        {"http://new.example", "", Kind::Unchanged, 0},
        {site, "", Kind::Unchanged, 0},
        {site, "a", Kind::Improved, 3},
        {site, "c", Kind::New, 0},
        {site, "d", Kind::Lost, 0},
        {site, Gbk("中文"), Kind::Dropped, 1},
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        EXPECT_EQ(changes[i].address, expected[i].address);
        EXPECT_EQ(changes[i].keyword, expected[i].keyword);
        EXPECT_EQ(changes[i].kind, expected[i].kind) << expected[i].keyword;
        EXPECT_EQ(changes[i].by, expected[i].by) << expected[i].keyword;
    }
    EXPECT_FALSE(changes[0].hasPrevious);
}

// The failure is reported as Failed but keeps 9 as previous. The third run's 4 is then compared
// with 9, not with the failure, which gives Improved by 5.
TEST_F(HistoryStoreTest, AFailedCheckIsNeverTheOneComparedWith) {
    Run({Row(0, "x.example", {Check("", 1), Check("k", 9)})});
    Run({Row(0, "x.example", {Check("", 1, 1), Check("k", kPageUnreadable, 1)})});
    auto changes = Changes();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].kind, Kind::Failed);
    EXPECT_EQ(changes[1].previous, 9);
    Run({Row(0, "x.example", {Check("", 1, 2), Check("k", 4, 2)})});
    changes = Changes();
    EXPECT_EQ(changes[1].kind, Kind::Improved);
    EXPECT_EQ(changes[1].previous, 9);
    EXPECT_EQ(changes[1].by, 5);
}

// Only keyword checks count as ranked: the first run has five positive outcomes but ranked is 3.
// In the second run k1 3 is ranked and improved, k2 going from 5 to a miss counts as dropped, and
// b's unreadable inclusion check is the failure. runs[0] is the newest run.
TEST_F(HistoryStoreTest, RunsCountRowsRankedImprovedDroppedAndFailed) {
    Run({Row(0, "a.example", {Check("", 1), Check("k1", 5), Check("k2", 5)}),
         Row(1, "b.example", {Check("", 1), Check("k1", 5)})});
    Run({Row(0, "a.example", {Check("", 1, 1), Check("k1", 3, 1), Check("k2", -1, 1)}),
         Row(1, "b.example", {Check("", kPageUnreadable, 1)})},
        true);
    std::vector<HistoryStore::RunRecord> runs;
    std::string problem;
    ASSERT_TRUE(store_->Runs(runs, problem)) << problem;
    ASSERT_EQ(runs.size(), 2u);
    const auto& latest = runs[0];
    EXPECT_EQ(latest.rows, 2);
    EXPECT_EQ(latest.ranked, 1);
    EXPECT_EQ(latest.improved, 1);
    EXPECT_EQ(latest.dropped, 1);
    EXPECT_EQ(latest.failed, 1);
    EXPECT_TRUE(latest.stopped);
    EXPECT_EQ(runs[1].rows, 2);
    EXPECT_EQ(runs[1].ranked, 3);
    EXPECT_FALSE(runs[1].stopped);
}

// Best is the lowest position over all checks (7, 2, 4 gives 2), dated by the check that reached
// it.
TEST_F(HistoryStoreTest, BestPositionEverAndWhen) {
    Run({Row(0, "a.example", {Check("", 1, 0), Check("k", 7, 0)})});
    Run({Row(0, "a.example", {Check("", 1, 3), Check("k", 2, 3)})});
    Run({Row(0, "a.example", {Check("", 1, 5), Check("k", 4, 5)})});
    const auto changes = Changes();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].best, 2);
    EXPECT_EQ(changes[1].bestAt, IsoUtc(Day(3)));
}

// Keyword k reads 10, 9, -2 and 7 over four days. -2 is the failure outcome that the Check helper
// tags with a verification cause.
TEST_F(HistoryStoreTest, SeriesAndChecksOfOnePair) {
    for (int day = 0; day < 4; ++day)
        Run({Row(0, "a.example", {Check("", 1, day), Check("k", day == 2 ? -2 : 10 - day, day), Check("z", 3, day)})});
    std::vector<HistoryStore::ChartPoint> points;
    std::string problem;
    // substr(0, 10) keeps the day part of the ISO stamp. The series therefore starts at day 1 and
    // keeps 9, the failure and 7, with the failure included as a point.
    ASSERT_TRUE(store_->Series("a.example", "k", IsoUtc(Day(1)).substr(0, 10), points, problem)) << problem;
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].outcome, 9);
    EXPECT_EQ(points[1].outcome, -2);
    EXPECT_EQ(points[2].checkedAt, IsoUtc(Day(3)));

    HistoryStore::CheckFilter filter;
    filter.address = "a.example";
    filter.anyKeyword = false;
    filter.keyword = "k";
    std::vector<HistoryStore::CheckRecord> checks;
    // With anyKeyword off, only the named keyword's checks are returned, newest first. Each record
    // carries the match kind as text and the row's full keyword string.
    ASSERT_TRUE(store_->Checks(filter, checks, problem)) << problem;
    ASSERT_EQ(checks.size(), 4u);
    EXPECT_EQ(checks[0].outcome, 7); // newest first
    EXPECT_EQ(checks[1].failure, "verification");
    EXPECT_EQ(checks[0].matchedBy, "mu");
    EXPECT_EQ(checks[0].keywords, "k z");
    filter.keyword.clear(); // the inclusion checks
    ASSERT_TRUE(store_->Checks(filter, checks, problem));
    EXPECT_EQ(checks.size(), 4u);
    EXPECT_TRUE(checks[0].keyword.empty());
}

// The test passes GBK program text to the store, but the raw file must hold UTF-8. It also checks
// the schema number, WAL journal mode and a clean integrity check.
TEST_F(HistoryStoreTest, FileIsUtf8WalVersionedAndOtherToolsReadIt) {
    Run({Row(0, Gbk("http://中文.example"), {Check("", 1), Check(Gbk("排名"), 3)})});
    // Closes the store's connection so the raw reader sees the file as the store left it.
    store_.reset();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // Returns the first column of the first row as text, or an empty string if the statement does
    // not prepare or yields no row.
    const auto text = [&](const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        std::string value;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
        return value;
    };
    EXPECT_EQ(text("PRAGMA user_version"), "3");
    EXPECT_EQ(text("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(text("SELECT address FROM check_list WHERE keyword <> ''"), "http://中文.example");
    EXPECT_EQ(text("SELECT keyword FROM check_list WHERE outcome = 3"), "排名");
    EXPECT_EQ(text("PRAGMA integrity_check"), "ok");
    sqlite3_close(db);
}

// Each KeepList call replaces the whole list. The second call leaves its two rows in the given
// order after a reopen, with GBK text intact, and an empty list clears it.
TEST_F(HistoryStoreTest, TheKeptListIsReplacedWholeAndReadBackInOrder) {
    std::vector<HistoryStore::KeptRow> kept;
    std::string problem;
    ASSERT_TRUE(store_->KeptList(kept, problem)) << problem;
    EXPECT_TRUE(kept.empty()); // a first start
    const std::vector<HistoryStore::KeptRow> rows = {
        {Gbk("红茶 绿茶"), "http://a.example", Gbk("(红茶)第3位 (绿茶)超出范围")},
        {"", "http://b.example", ""},
        {"x,y", Gbk("http://中文.example"), "0"},
    };
    ASSERT_TRUE(store_->KeepList(rows, problem)) << problem;
    ASSERT_TRUE(store_->KeepList({rows[2], rows[0]}, problem)) << problem;
    Reopen();
    ASSERT_TRUE(store_->KeptList(kept, problem)) << problem;
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].keywords, "x,y");
    EXPECT_EQ(kept[0].address, Gbk("http://中文.example"));
    EXPECT_EQ(kept[1].result, rows[0].result);
    ASSERT_TRUE(store_->KeepList({}, problem)) << problem;
    ASSERT_TRUE(store_->KeptList(kept, problem)) << problem;
    EXPECT_TRUE(kept.empty());
}

// Filtering by runId returns only that run's three checks. Keyword a takes its previous value and
// date from day 0 because the failed day-1 check is skipped.
TEST_F(HistoryStoreTest, ChecksOfOneRunCarryTheReadableCheckBeforeThem) {
    const std::string site = "http://www.example.com";
    Run({Row(0, site, {Check("", 1, 0), Check("a", 5, 0)})});
    Run({Row(0, site, {Check("", 1, 1), Check("a", kPageUnreadable, 1)})});
    const std::int64_t third =
        Run({Row(0, site, {Check("", 1, 2), Check("a", 2, 2)}), Row(1, "b.example", {Check("", 0, 2)})});
    HistoryStore::CheckFilter filter;
    filter.runId = third;
    std::vector<HistoryStore::CheckRecord> checks;
    std::string problem;
    ASSERT_TRUE(store_->Checks(filter, checks, problem)) << problem;
    ASSERT_EQ(checks.size(), 3u);
    for (const auto& c : checks)
        EXPECT_EQ(c.runId, third);
    const auto& a = checks[1]; // newest first: b's inclusion, a, site's inclusion
    EXPECT_EQ(a.keyword, "a");
    EXPECT_TRUE(a.hasPrevious);
    EXPECT_EQ(a.previous, 5); // the failure in between is skipped
    EXPECT_EQ(a.previousAt, IsoUtc(Day(0)));
    EXPECT_FALSE(checks[0].hasPrevious);
    const auto changes = Changes(third);
    ASSERT_EQ(changes.size(), 3u);
    // "b.example" sorts before the site's address because 'b' comes before 'h', so a's change is
    // last.
    EXPECT_EQ(changes[2].keyword, "a"); // in address order: b.example first
    EXPECT_EQ(changes[2].previousAt, IsoUtc(Day(0)));
}

TEST(HistoryOpenTest, AFileOfTheFirstSchemaIsBroughtUpToDateAndKeepsItsRuns) {
    test::TempDir dir;
    const std::string path = dir.File("old.db");
    ASSERT_NO_FATAL_FAILURE(WriteOneRun(path));
    {
        // Back to the first schema, as the previous version of the program left it.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        // Drops the kept list table and the resumes column and sets the schema number to 1.
        ASSERT_EQ(sqlite3_exec(db,
                               "DROP TABLE kept_rows; ALTER TABLE runs DROP COLUMN resumes; PRAGMA user_version = 1",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    std::string problem;
    EXPECT_FALSE(HistoryStore::Open(path, HistoryStore::Access::ReadOnly, problem)); // readers never migrate
    // The writer upgrades the file in place. The old run survives and the kept list table exists
    // again, since a list can be stored and read.
    auto store = HistoryStore::Open(path, HistoryStore::Access::ReadWrite, problem);
    ASSERT_TRUE(store) << problem;
    std::vector<HistoryStore::RunRecord> runs;
    ASSERT_TRUE(store->Runs(runs, problem)) << problem;
    EXPECT_EQ(runs.size(), 1u);
    std::vector<HistoryStore::KeptRow> kept;
    EXPECT_TRUE(store->KeepList({{"k", "http://a.example", ""}}, problem)) << problem;
    EXPECT_TRUE(store->KeptList(kept, problem)) << problem;
    EXPECT_EQ(kept.size(), 1u);
}

TEST_F(HistoryStoreTest, AWriterThatStaysLockedIsAFailureNotAHang) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once and holds it until the ROLLBACK below.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::string problem;
    std::int64_t id = 0;
    // The recorder reports problems through this callback instead of returning them, so the test
    // reads the message from problem.
    HistoryRecorder recorder(*store_, [&](const std::string& why) { problem = why; });
    recorder.RunStarted(RunInfo{"batch", "h", 1, false}); // autocommit insert: waits, then gives up
    EXPECT_NE(problem.find("locked"), std::string::npos) << problem;
    problem.clear();
    recorder.RowFinished(Row(0, "a.example", {Check("", 1)})); // not tried again
    EXPECT_TRUE(problem.empty());
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Once the other connection lets go, the same store begins a run, so the lock failure left it
    // usable.
    EXPECT_TRUE(store_->BeginRun(RunInfo{"batch", "h", 1, false}, IsoUtc(Day(0)), id, problem)) << problem;
}

// Files that must be refused with a message and left exactly as they were.
TEST(HistoryOpenTest, BadFilesAreRefusedAndLeftUnchanged) {
    test::TempDir dir;
    const std::string newer = dir.File("newer.db");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(newer.c_str(), &db), SQLITE_OK);
        // A schema number above what the store knows must be refused as a newer file.
        sqlite3_exec(db, "CREATE TABLE t(x); PRAGMA user_version = 99", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const std::string garbage = dir.File("garbage.db");
    // The file starts with the SQLite header text and then filler bytes, so only opening it as a
    // database shows the damage.
    std::string noise(8192, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>(i * 7919 % 251);
    ASSERT_TRUE(test::WriteFileBytes(garbage, "SQLite format 3" + noise));
    const std::string text = dir.File("list.txt");
    ASSERT_TRUE(test::WriteFileBytes(text, "python,www.example.com\r\n"));
    struct Case {
        std::string path;
        const char* says;
    } const cases[] = {{newer, "newer version"}, {garbage, "damaged"}, {text, "damaged"}};
    // Each file is tried in both access modes. Messages must be one line, and the bytes are
    // compared afterwards, so neither mode may write to the file.
    for (const Case& c : cases) {
        const auto before = test::ReadFileBytes(c.path);
        for (const auto access : {HistoryStore::Access::ReadWrite, HistoryStore::Access::ReadOnly}) {
            std::string problem;
            EXPECT_FALSE(HistoryStore::Open(c.path, access, problem)) << c.path;
            EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
            EXPECT_EQ(problem.find('\n'), std::string::npos);
        }
        EXPECT_EQ(test::ReadFileBytes(c.path), before) << c.path;
    }
}

TEST(HistoryOpenTest, AReadOnlyFileIsReadButNotWritten) {
    test::TempDir dir;
    const std::string path = dir.File("history.db");
    ASSERT_NO_FATAL_FAILURE(WriteOneRun(path));
    // Some platforms or accounts cannot take write permission away, so the test is skipped there
    // instead of failing.
    if (!test::MakeUnwritable(path))
        GTEST_SKIP() << "cannot make a file unwritable here";
    const auto before = test::ReadFileBytes(path);
    std::string problem;
    // A writer is refused with a read-only message, while a reader still sees the one run and
    // leaves the bytes as they were.
    EXPECT_FALSE(HistoryStore::Open(path, HistoryStore::Access::ReadWrite, problem));
    EXPECT_NE(problem.find("read-only"), std::string::npos) << problem;
    auto reader = HistoryStore::Open(path, HistoryStore::Access::ReadOnly, problem);
    ASSERT_TRUE(reader) << problem;
    std::vector<HistoryStore::RunRecord> runs;
    EXPECT_TRUE(reader->Runs(runs, problem)) << problem;
    EXPECT_EQ(runs.size(), 1u);
    reader.reset();
    EXPECT_EQ(test::ReadFileBytes(path), before);
    test::MakeWritable(path);
}

TEST(HistoryOpenTest, AMissingFileIsNoHistoryForReaders) {
    test::TempDir dir;
    std::string problem;
    // A reader of a missing path gets a no-history message, and the path stays absent, so opening
    // does not create it.
    EXPECT_FALSE(HistoryStore::Open(dir.File("none.db"), HistoryStore::Access::ReadOnly, problem));
    EXPECT_NE(problem.find("no history"), std::string::npos) << problem;
    EXPECT_FALSE(test::ReadFileBytes(dir.File("none.db")));
}

} // namespace
} // namespace lilan
