// A history of a million checks: 1,000 rows of 10 checks (the inclusion check
// and 9 keywords), 10,000 (address, keyword) pairs, checked in 100 runs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "history/history_store.h"

namespace lilan {
namespace {

// Rows times keywords plus the inclusion check times runs gives 1000 × 10 × 100 = 1,000,000
// checks.
constexpr int kRows = 1000;
constexpr int kKeywords = 9;
constexpr int kRuns = 100;

// Built once on first use, written through the store, then reopened read-only; both benchmarks
// share the one file.
struct BigHistory {
    std::string path;
    std::unique_ptr<HistoryStore> store;
    double megabytesPerMillion = 0;

    BigHistory() {
        // mkdtemp replaces the XXXXXX in place, so the template must be a writable array.
        char dir[] = "/tmp/lilan-history-bench-XXXXXX";
        path = std::string(mkdtemp(dir)) + "/history.db";
        std::string problem;
        store = HistoryStore::Open(path, HistoryStore::Access::ReadWrite, problem);
        if (!store) {
            std::fprintf(stderr, "%s\n", problem.c_str());
            std::abort();
        }
        // A fixed start keeps the file's contents the same on every build.
        const auto start = std::chrono::system_clock::time_point(std::chrono::seconds(1772352000));
        long checks = 0;
        for (int run = 0; run < kRuns; ++run) {
            std::int64_t id = 0;
            store->BeginRun(RunInfo{"batch", "www.baidu.com", 5, false}, IsoUtc(start), id, problem);
            for (int r = 0; r < kRows; ++r) {
                RowCheck row;
                row.row = r;
                row.address = "http://www.site" + std::to_string(r) + ".example/";
                // k runs from 0 to kKeywords inclusive: k == 0 is the inclusion check with an
                // empty keyword, and 1 to 9 are the keywords.
                for (int k = 0; k <= kKeywords; ++k) {
                    KeywordCheck check;
                    check.keyword = k == 0 ? std::string() : "keyword" + std::to_string(k) + "-" + std::to_string(r);
                    if (k > 0)
                        row.keywords += (k > 1 ? " " : "") + check.keyword;
                    // wobble lies in 0..22: 0 to 19 give positions 1 to 20, 20 gives
                    // kPageUnreadable, and 21 and 22 give -1. For run 0, row 0 and k 1, wobble is
                    // 5 and the outcome is 6; the inclusion check always gets 1.
                    const int wobble = (run * 7 + r * 13 + k * 5) % 23;
                    check.outcome = k == 0 ? 1 : wobble < 20 ? wobble + 1 : wobble == 20 ? kPageUnreadable : -1;
                    // Found checks read page 1 by Mu with the row's address; the others read page
                    // 5 with no match kind and no address.
                    check.reading.page = check.outcome > 0 ? 1 : 5;
                    check.reading.how = check.outcome > 0 ? MatchKind::Mu : MatchKind::None;
                    check.reading.entryAddress = check.outcome > 0 ? row.address : std::string();
                    // Each run falls a day after the one before, and each row a second after the
                    // one before.
                    check.checkedAt = start + std::chrono::hours(24 * run) + std::chrono::seconds(r);
                    row.checks.push_back(std::move(check));
                }
                store->AddRow(id, row, problem);
                checks += static_cast<long>(row.checks.size());
            }
            store->EndRun(id, IsoUtc(start), false, problem);
        }
        store.reset(); // a checkpoint, so the size is the file's own
        // Dividing by 1e6 and multiplying by 1e6 cancel, leaving bytes per check, which is the
        // same number as megabytes per million checks; a 200,000,000-byte file over 1,000,000
        // checks gives 200.
        megabytesPerMillion = static_cast<double>(std::filesystem::file_size(path)) / 1e6 * 1e6 / checks;
        store = HistoryStore::Open(path, HistoryStore::Access::ReadOnly, problem);
    }
    // Removing the whole temporary directory also takes any side files the database left next to
    // it.
    ~BigHistory() { std::filesystem::remove_all(std::filesystem::path(path).parent_path()); }
};

// A function-local static, so the costly build happens inside whichever benchmark runs first and
// the object is destroyed at exit.
BigHistory& History() {
    static BigHistory history;
    return history;
}

void BM_ChangesOf10000Pairs(benchmark::State& state) {
    BigHistory& h = History();
    std::vector<HistoryStore::Change> changes;
    std::string problem;
    for (auto _ : state) {
        h.store->Changes(0, changes, problem);
        benchmark::DoNotOptimize(changes.data());
    }
    // Both counters describe the last iteration's result.
    state.counters["pairs"] = static_cast<double>(changes.size());
    state.counters["MB_per_million_checks"] = h.megabytesPerMillion;
}
BENCHMARK(BM_ChangesOf10000Pairs)->Unit(benchmark::kMillisecond);

void BM_ChartOfOnePair(benchmark::State& state) {
    BigHistory& h = History();
    std::vector<HistoryStore::ChartPoint> points;
    std::string problem;
    int r = 0;
    for (auto _ : state) {
        // Steps of 37 modulo 1000 walk the rows in turn, because 37 and 1000 share no factor: 37,
        // 74, … 962, 999, 36, …
        r = (r + 37) % kRows;
        // The address and keyword are built the same way as in the fill, so each read names a pair
        // that exists: the third keyword of row r.
        h.store->Series("http://www.site" + std::to_string(r) + ".example/", "keyword3-" + std::to_string(r), "",
                        points, problem);
        benchmark::DoNotOptimize(points.data());
    }
    state.counters["points"] = static_cast<double>(points.size());
}
BENCHMARK(BM_ChartOfOnePair)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace lilan
