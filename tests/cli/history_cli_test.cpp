/*
 * Tests the tool's history features end to end. Check runs record into the SQLite file named by
 * --history, and the changes, history and report commands read it back. HistoryCliTest starts a
 * simulator, checks the list once, replaces the rankings and checks again, so every command has
 * two runs to compare. HistoryKillTest kills runs at random moments and opens the database
 * directly. It confirms that only whole rows from the first on were stored and that the file
 * passes SQLite's integrity check.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <random>
#include <thread>

#include "run_cli.h"
#include "search_simulator.h"
#include "support/temp_files.h"

namespace lilan {
namespace {

using test::Outcome;
using test::RunCli;

// Parses lines of tab-separated fields into the config. A parse failure fails the calling test
// with the parser's message, but EXPECT lets it go on with the partial config.
sim::SimConfig Rankings(const char* text) {
    sim::SimConfig config;
    std::string error;
    EXPECT_TRUE(sim::ParseRankings(text, config, error)) << error;
    return config;
}

// The same list checked twice, the engine changing its mind in between.
class HistoryCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        // First rankings: both addresses are found first, alpha is 3rd, gamma 12th and beta 5th,
        // and delta has none.
        sim_ = std::make_unique<sim::SearchSimulator>(Rankings("http://a.example\t1\ta.example\n"
                                                               "alpha\t3\ta.example\n"
                                                               "gamma\t12\ta.example\tmu\n"
                                                               "http://c.example\t1\tc.example\n"
                                                               "beta\t5\tc.example\tredirect\n"));
        host_ = "127.0.0.1:" + std::to_string(sim_->Start());
        // Row one checks three keywords on a.example, and row two checks one keyword on c.example.
        test::WriteFileBytes(dir_.File("list.txt"), "alpha gamma delta,a.example\r\nbeta,c.example\r\n");
    }
    Outcome Check(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"check", "--host", host_, "--interval", "0", "--quiet", "--pages", "1"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {dir_.File("list.txt"), "-o", dir_.File("out.txt")});
        return RunCli(args, dir_.Path());
    }
    void TwoRuns() {
        // An ASSERT failure here only returns from TwoRuns, and the calling test goes on unless it
        // checks for fatal failures.
        ASSERT_EQ(Check({"--history", db_}).exitCode, 0);
        // Second rankings: alpha rises from 3 to 1, beta drops from 5 to 9, delta appears at 7 and
        // gamma disappears. That gives one row to each change group.
        sim_->ReplaceRankings(Rankings("http://a.example\t1\ta.example\n"
                                       "alpha\t1\ta.example\n"
                                       "delta\t7\ta.example\n"
                                       "http://c.example\t1\tc.example\n"
                                       "beta\t9\tc.example\n"));
        ASSERT_EQ(Check({"--history", db_}).exitCode, 0);
    }
    // Appends --history db_ after the caller's arguments, so each command reads the database
    // TwoRuns filled.
    Outcome Cli(std::vector<std::string> args) {
        args.insert(args.end(), {"--history", db_});
        return RunCli(args, dir_.Path());
    }

    test::TempDir dir_;
    std::string db_ = dir_.File("h.db");
    std::unique_ptr<sim::SearchSimulator> sim_;
    std::string host_;
};

TEST_F(HistoryCliTest, ChangesInEveryFormat) {
    TwoRuns();
    const Outcome csv = Cli({"changes", "--format", "csv"});
    EXPECT_EQ(csv.exitCode, 0) << csv.err;
    // Groups come in the order improved, dropped, new, lost, unchanged. A missing rank is -1, and
    // change is previous minus latest: 3-1 gives +2 and 5-9 gives -4. The two address checks are
    // unchanged rows with an empty keyword.
    EXPECT_EQ(csv.out, "\xEF\xBB\xBF"
                       "group,address,keyword,previous,latest,change\r\n"
                       "improved,http://a.example,alpha,3,1,+2\r\n"
                       "dropped,http://c.example,beta,5,9,-4\r\n"
                       "new,http://a.example,delta,-1,7,new\r\n"
                       "lost,http://a.example,gamma,12,-1,lost\r\n"
                       "unchanged,http://a.example,,1,1,0\r\n"
                       "unchanged,http://c.example,,1,1,0\r\n");
    const Outcome json = Cli({"changes", "--format", "json"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_NE(json.out.find("\"improved\": [\n  {\"address\": \"http://a.example\", \"keyword\": \"alpha\", "
                            "\"previous\": 3, \"latest\": 1, \"change\": \"+2\"}\n ]"),
              std::string::npos)
        << json.out;
    // The failed group is present but empty, as no check failed.
    EXPECT_NE(json.out.find("\"failed\": []"), std::string::npos) << json.out;
    const Outcome table = Cli({"changes"});
    EXPECT_EQ(table.exitCode, 0) << table.err;
    for (const char* part : {"提升（1）", "下降（1）", "新上榜（1）", "跌出（1）", "持平（2）", "第12位", "超出范围"})
        EXPECT_NE(table.out.find(part), std::string::npos) << part << "\n" << table.out;
    EXPECT_EQ(table.out.find("查询失败（"), std::string::npos);
}

TEST_F(HistoryCliTest, HistoryNewestFirstWithFilters) {
    TwoRuns();
    const Outcome beta = Cli({"history", "--address", "http://c.example", "--keyword", "beta", "--format", "csv"});
    EXPECT_EQ(beta.exitCode, 0) << beta.err;
    const std::string lines = beta.out.substr(beta.out.find("\r\n") + 2);
    // After the header, beta has one line per run: run 2 at 9 and run 1 at 5.
    ASSERT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << beta.out;
    EXPECT_NE(lines.find(",2,http://c.example,beta,beta,9,1,mu,http://c.example,\r\n"), std::string::npos) << lines;
    // Newest first: the run 1 line must come after the run 2 line.
    EXPECT_GT(lines.find(",1,http://c.example,beta,beta,5,1,redirect,http://c.example,\r\n"), lines.find(",2,"));
    const Outcome json = Cli({"history", "--keyword", "", "--since", "2000-01-01", "--format", "json"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    // An empty --keyword selects the address checks, one per address per run, which makes four
    // records.
    EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '{'), 4) << json.out; // the inclusion checks
    // A date after every run gives an empty JSON array.
    EXPECT_EQ(Cli({"history", "--since", "2999-01-01", "--format", "json"}).out, "[\n]\n");
    const Outcome table = Cli({"history", "--address", "http://a.example"});
    EXPECT_NE(table.out.find("第12位"), std::string::npos) << table.out;
    // --since takes a date. A word such as yesterday is a usage error with exit 2.
    EXPECT_EQ(Cli({"history", "--since", "yesterday"}).exitCode, 2);
}

TEST_F(HistoryCliTest, ReportIsOneSelfContainedPage) {
    TwoRuns();
    const Outcome report = Cli({"report", "-o", dir_.File("r.html")});
    EXPECT_EQ(report.exitCode, 0) << report.err;
    const std::string html = test::ReadFileBytes(dir_.File("r.html")).value_or("");
    // alpha at 1 is up 2 and beta at 9 is down 4, each cell carrying its up or down class. An
    // inline svg is part of the same page.
    for (const char* part : {"<h2>http://a.example</h2>", "<td>alpha</td><td>第1位</td><td class=\"up\">↑ 2</td>",
                             "<td>beta</td><td>第9位</td><td class=\"down\">↓ 4</td>", "<svg"})
        EXPECT_NE(html.find(part), std::string::npos) << part;
    // Without -o, report exits 2.
    EXPECT_EQ(Cli({"report"}).exitCode, 2);
}

TEST_F(HistoryCliTest, AHistoryThatCannotBeUsedIsAWarningAndTheRunGoesOn) {
    const std::string damaged = dir_.File("damaged.db");
    // The file starts with SQLite's header text but is otherwise filler, so it cannot be opened as
    // a usable database.
    test::WriteFileBytes(damaged, std::string("SQLite format 3") + std::string(4096, '\x5a'));
    const Outcome outcome = Check({"--history", damaged});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_NE(outcome.err.find("warning: not recording the history"), std::string::npos) << outcome.err;
    // The run still exits 0 with exactly one warning line on stderr. It leaves the damaged file
    // unchanged and writes its output, but changes then fails on that file with exit 1.
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    EXPECT_EQ(test::ReadFileBytes(damaged), std::string("SQLite format 3") + std::string(4096, '\x5a'));
    EXPECT_NE(test::ReadFileBytes(dir_.File("out.txt")).value_or("").find("alpha gamma delta"), std::string::npos);
    EXPECT_EQ(Cli({"changes"}).exitCode, 1);

    // --no-history wins over a later --history, so no database file is created.
    EXPECT_EQ(Check({"--no-history", "--history", db_}).exitCode, 0);
    EXPECT_FALSE(test::ReadFileBytes(db_));
}

// A run killed at any moment keeps every row it finished, and the file stays sound.
TEST(HistoryKillTest, KilledRunsKeepEveryFinishedRow) {
    constexpr int kRows = 8;
    constexpr int kTrials = 50;
    std::string rankings, list;
    for (int i = 0; i < kRows; ++i) {
        const std::string site = "s" + std::to_string(i) + ".example";
        // Each site is found first for its address, its k keyword 4th and its y keyword 9th. So
        // each row makes three checks, which the count below relies on.
        rankings += "http://" + site + "\t1\t" + site + "\nk" + std::to_string(i) + "\t4\t" + site + "\ny" +
                    std::to_string(i) + "\t9\t" + site + "\n";
        list += "k" + std::to_string(i) + " y" + std::to_string(i) + ",s" + std::to_string(i) + ".example\r\n";
    }
    sim::SimConfig config = Rankings(rankings.c_str());
    // A 4 ms delay per answer stretches the run, so kill times of 0 to 250 ms land at different
    // points in it.
    config.delayMs = 4;
    sim::SearchSimulator sim(config);
    const std::string host = "127.0.0.1:" + std::to_string(sim.Start());
    test::TempDir dir;
    test::WriteFileBytes(dir.File("list.txt"), list);
    const std::string db = dir.File("h.db");
    // A fixed seed makes the kill times the same on every test run.
    std::mt19937 random(20260301);
    int cut = 0; // trials killed in the middle of recording rows
    for (int trial = 0; trial < kTrials; ++trial) {
        const int killAfterMs = std::uniform_int_distribution<int>(0, 250)(random);
        const Outcome outcome = RunCli({"check", "--host", host, "--interval", "0", "--pages", "1", "--history", db,
                                        dir.File("list.txt"), "-o", dir.File("out.txt")},
                                       dir.Path(), {}, [&](pid_t pid) {
                                           std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs));
                                           kill(pid, SIGKILL);
                                       });
        // A progress line is written when the next row begins, after its row
        // was recorded. Only those count: a kill that lands in the sanitizer's
        // leak check at exit has it say so on the same stream.
        int reported = 0;
        // begin moves past each newline, so a final line without a newline is not counted.
        for (std::size_t begin = 0, end; (end = outcome.err.find('\n', begin)) != std::string::npos; begin = end + 1)
            reported += outcome.err.compare(begin, 1, "[") == 0 ? 1 : 0;
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
        std::unique_ptr<sqlite3, decltype(&sqlite3_close)> guard(handle, sqlite3_close);
        // Runs a one-value query and returns its first column as text. It returns (none) when
        // prepare fails, no row comes back or the value is NULL, as with max(id) of an empty runs
        // table.
        const auto number = [&](const char* sql) {
            sqlite3_stmt* stmt = nullptr;
            std::string value = "(none)";
            if (sqlite3_prepare_v2(handle, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW &&
                sqlite3_column_type(stmt, 0) != SQLITE_NULL)
                value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            sqlite3_finalize(stmt);
            return value;
        };
        // A kill at any moment must leave a file that SQLite's integrity check reports as ok.
        ASSERT_EQ(number("PRAGMA integrity_check"), "ok") << "trial " << trial;
        const std::string run = number("SELECT max(id) FROM runs");
        if (run == "(none)")
            continue; // killed before the run began
        const auto ofRun = [&](const std::string& what) {
            return number(("SELECT " + what + " FROM checks WHERE run_id = " + run).c_str());
        };
        const int rows = std::stoi(ofRun("count(DISTINCT row_index)"));
        // cut counts trials stopped partway, with between 1 and 7 of the 8 rows stored.
        cut += rows > 0 && rows < kRows ? 1 : 0;
        // More rows may be stored than reported, because a row can be recorded just before the
        // kill stops its progress line.
        EXPECT_GE(rows, reported) << "trial " << trial << " killed after " << killAfterMs << " ms";
        // Whole rows from the first on: three checks each, and counted in the run.
        EXPECT_EQ(ofRun("count(*)"), std::to_string(rows * 3));
        // Stored rows form a prefix: max row_index + 1 equals the count, so rows 0 to 4 give 5.
        // coalesce turns an empty run into 0.
        EXPECT_EQ(ofRun("coalesce(max(row_index) + 1, 0)"), std::to_string(rows));
        // The run's row_count must match the stored rows after a kill, so it is kept in step with
        // each recorded row.
        EXPECT_EQ(number(("SELECT row_count FROM runs WHERE id = " + run).c_str()), std::to_string(rows));
    }
    // At least 12 of the 50 trials must stop mid-run, or the partial case went untested.
    EXPECT_GE(cut, kTrials / 4) << "the kills should mostly land inside runs";
}

} // namespace
} // namespace lilan
