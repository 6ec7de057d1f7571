/*
 * Drives the built command-line binary end to end against a local search simulator to check that a
 * run killed partway can be resumed from its SQLite history. The first test lets a check run until
 * at least three rows are in the history and kills it with SIGKILL. It then resumes with healthy
 * rankings, compares the keywords searched and the output file, and resumes once more, which must
 * make no requests. The second test checks that resuming is refused when the history is turned
 * off.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <set>
#include <thread>

#include "run_cli.h"
#include "search_simulator.h"
#include "support/temp_files.h"

namespace lilan {
namespace {

// Rows in the list; row i pairs keyword kwi with site i.example, ranked at position i + 2.
constexpr int kRows = 6;

// Each site's own address ranks it first, so the inclusion search succeeds, and kwi ranks it at i
// + 2 (kw3 at 5). With failKw1 the leading line puts a verify fault on kw1; the resume test
// expects that row to be left failed.
sim::SimConfig Rankings(bool failKw1) {
    std::string text = failKw1 ? "!fault\tkw1\tverify\n" : "";
    for (int i = 0; i < kRows; ++i) {
        const std::string site = "site" + std::to_string(i) + ".example";
        text += "http://" + site + "\t1\t" + site + "\n";
        text += "kw" + std::to_string(i) + "\t" + std::to_string(i + 2) + "\t" + site + "\n";
    }
    sim::SimConfig config;
    std::string error;
    EXPECT_TRUE(sim::ParseRankings(text, config, error)) << error;
    return config;
}

// The row indexes that have checks in the history.
std::set<int> RecordedRows(const std::string& db) {
    std::set<int> rows;
    sqlite3* handle = nullptr;
    // A missing file or a missing table gives an empty set, which the polling loop below reads as
    // "not yet three rows".
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(handle, "SELECT DISTINCT row_index FROM checks", -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW)
                rows.insert(sqlite3_column_int(stmt, 0));
        }
        sqlite3_finalize(stmt);
    }
    // Closed whether or not the open succeeded, since sqlite3_open_v2 can hand back a handle even
    // on failure.
    sqlite3_close_v2(handle);
    return rows;
}

// Takes the text after "word=" up to the next "&", e.g. "...word=kw4&pn=0" gives "kw4"; with no
// "&" after it, the length wraps and substr keeps the rest of the line.
std::set<std::string> SearchedWords(const sim::SearchSimulator& server) {
    std::set<std::string> words;
    for (const std::string& line : server.RequestLog()) {
        const auto at = line.find("word=kw");
        if (at != std::string::npos)
            words.insert(line.substr(at + 5, line.find('&', at) - at - 5));
    }
    return words;
}

TEST(ResumeTest, AfterAKillOnlyTheUnfinishedAndFailedRowsAreChecked) {
    sim::SearchSimulator server(Rankings(true));
    const std::string host = "127.0.0.1:" + std::to_string(server.Start());
    test::TempDir dir;
    const std::string list = dir.File("list.txt"), out = dir.File("out.txt"), db = dir.File("h.db");
    std::string text;
    for (int i = 0; i < kRows; ++i)
        text += "kw" + std::to_string(i) + ",site" + std::to_string(i) + ".example\r\n";
    test::WriteFileBytes(list, text);
    // Every run shares the same options and history file; extra arguments go before the list and
    // the output path. onStarted runs in the parent once the child is forked.
    auto check = [&](std::vector<std::string> extra, const std::function<void(pid_t)>& onStarted = {}) {
        std::vector<std::string> args = {"check", "--host",      host, "--interval", "300",     "--pages",
                                         "1",     "--cooldowns", "0",  "--numeric",  "--quiet", "--history",
                                         db};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {list, "-o", out});
        return test::RunCli(args, dir.Path(), {}, onStarted);
    };

    // Killed once three rows (one of them failed) are in the history.
    const auto killed = check({}, [&](pid_t pid) {
        // The 30-second limit keeps a stuck run from hanging the test; the kill happens anyway and
        // the asserts below then fail.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (RecordedRows(db).size() < 3 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        kill(pid, SIGKILL);
    });
    // RunCli reports a death by signal as 128 plus the signal number.
    ASSERT_EQ(killed.exitCode, 128 + SIGKILL);
    const std::set<int> recorded = RecordedRows(db);
    ASSERT_GE(recorded.size(), 3u);
    // At least one row must still be unchecked, or the resume would have nothing to search.
    ASSERT_LT(recorded.size(), static_cast<std::size_t>(kRows));
    EXPECT_FALSE(test::ReadFileBytes(out).has_value()); // never written

    // Healthy rankings now, so kw1 succeeds this time.
    server.ReplaceRankings(Rankings(false));
    server.ClearRequestLog();
    const auto resumed = check({"--resume"});
    EXPECT_EQ(resumed.exitCode, 0) << resumed.err;
    // kw1 must be asked again because its row was recorded as failed, and so must every row
    // missing from the history; rows recorded as done must not be searched again.
    std::set<std::string> expected = {"kw1"};
    for (int i = 0; i < kRows; ++i)
        if (!recorded.count(i))
            expected.insert("kw" + std::to_string(i));
    EXPECT_EQ(SearchedWords(server), expected);
    std::string whole;
    for (int i = 0; i < kRows; ++i)
        whole += "kw" + std::to_string(i) + ",http://site" + std::to_string(i) + ".example," + std::to_string(i + 2) +
                 "\r\n";
    EXPECT_EQ(test::ReadFileBytes(out).value_or(""), whole);

    // Nothing is left: resuming again asks nothing and writes the same list.
    server.ClearRequestLog();
    const auto again = check({"--resume"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(server.RequestCount(), 0);
    EXPECT_EQ(test::ReadFileBytes(out).value_or(""), whole);
}

// No server is started: the option check must fail before any search, with exit code 2 and the
// message on stderr.
TEST(ResumeTest, NeedsTheHistory) {
    test::TempDir dir;
    test::WriteFileBytes(dir.File("list.txt"), "a,b.example\r\n");
    const auto outcome = test::RunCli({"check", "--resume", "--no-history", dir.File("list.txt")}, dir.Path());
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_NE(outcome.err.find("--resume needs the history"), std::string::npos) << outcome.err;
}

} // namespace
} // namespace lilan
