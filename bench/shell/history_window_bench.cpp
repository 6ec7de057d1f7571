/*
 * Times the main window over a large history: start-up until the window is shown and until its
 * change column appears, the change reading alone, scrolling while a timer watches the event loop,
 * and opening a row's chart. LargeHistory writes the database once per process. Start opens the
 * store, builds and shows the window and waits for changesShown. Each window benchmark first calls
 * OffscreenApp and holds a QtEventPump, then calls Start.
 */
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "history/history_store.h"
#include "shell/main_window.h"
#include "shell/qt_event_pump.h"
#include "shell/results_model.h"
#include "shell/results_view.h"
#include "shell/shell_dialogs.h"
#include "shell/trend_window.h"
#include "support/offscreen_app.h"
#include "support/silent_dialogs.h"

// The window over a large history: 10,000 kept rows of three keywords and
// 25 runs of all of them, 1,000,000 checks in all.
namespace {

using lilan::HistoryStore;
using lilan::test::OffscreenApp;
using lilan::test::SilentDialogs;

// Each kept row has four series, the inclusion check and three keywords, so 10,000 × 4 × 25 =
// 1,000,000 checks.
constexpr int kRows = 10000;
constexpr int kRuns = 25;

// Written once per process with plain SQL: through the store it would take
// minutes, and only the reading side is measured.
const std::string& LargeHistory() {
    static const std::string path = [] {
        const auto dir = std::filesystem::temp_directory_path() / "lilan-history-window-bench";
        std::filesystem::create_directories(dir);
        const std::string file = (dir / "history.db").string();
        // The database and its WAL and shared-memory side files are removed, so nothing from an
        // earlier process survives into the fill.
        std::filesystem::remove(file);
        std::filesystem::remove(file + "-wal");
        std::filesystem::remove(file + "-shm");
        std::string problem;
        // Opened only to create the schema; the returned store is discarded at once, before the
        // raw connection writes.
        HistoryStore::Open(file, HistoryStore::Access::ReadWrite, problem); // the schema
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        // Series ids are i * 4 + j + 1, with j = 0 the empty inclusion keyword and j = 1..3
        // 'k1'..'k3', so row 2's k3 is id 12. Check ids are (run − 1) × 40,000 + series id, so run
        // 2 of series 1 is 40001. Inclusion series always score 1; the others get -1 when the
        // mixed value mod 60 is below 6, else that value minus 5, between 1 and 54. baseline
        // points to the same series' check in the run before and is null in run 1.
        const std::string fill =
            "BEGIN;"
            "WITH RECURSIVE t(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM t WHERE i < " +
            std::to_string(kRuns) +
            ") INSERT INTO runs(id, started_at, ended_at, source, search_host, page_limit, inclusion_only, "
            "row_count) SELECT i, printf('2026-01-%02dT08:00:00Z', i), printf('2026-01-%02dT09:00:00Z', i), "
            "'batch', 'h', 5, 0, " +
            std::to_string(kRows) +
            " FROM t;"
            "WITH RECURSIVE r(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM r WHERE i < " +
            std::to_string(kRows - 1) +
            "), k(j) AS (VALUES(0), (1), (2), (3)) INSERT INTO series(id, address, keyword) "
            "SELECT i * 4 + j + 1, printf('http://site%05d.example', i), CASE j WHEN 0 THEN '' ELSE 'k' || j END "
            "FROM r, k;"
            "WITH RECURSIVE t(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM t WHERE i < " +
            std::to_string(kRuns) + "), s(id) AS (SELECT 1 UNION ALL SELECT id + 1 FROM s WHERE id < " +
            std::to_string(kRows * 4) +
            ") INSERT INTO checks(id, run_id, series_id, row_index, keywords, outcome, page, matched_by, "
            "entry_address, failure, http_status, checked_at, baseline) "
            "SELECT (t.i - 1) * " +
            std::to_string(kRows * 4) +
            " + s.id, t.i, s.id, (s.id - 1) / 4, 'k1 k2 k3', CASE WHEN (s.id - 1) % 4 = 0 THEN 1 "
            "WHEN (s.id * 7919 + t.i * 104729) % 60 < 6 THEN -1 ELSE (s.id * 7919 + t.i * 104729) % 60 - 5 END, "
            "1, 'shown', '', '', 200, printf('2026-01-%02dT08:00:00Z', t.i), "
            "CASE WHEN t.i > 1 THEN (t.i - 2) * " +
            std::to_string(kRows * 4) +
            " + s.id END FROM t, s;"
            "UPDATE series SET last_check = " +
            std::to_string((kRuns - 1) * kRows * 4) + " + id, good_check = " + std::to_string((kRuns - 1) * kRows * 4) +
            " + id;"
            "WITH RECURSIVE r(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM r WHERE i < " +
            std::to_string(kRows - 1) +
            ") INSERT INTO kept_rows(position, keywords, address, result) "
            "SELECT i, 'k1 k2 k3', printf('http://site%05d.example', i), '(k1)第3位 (k2)超出范围 (k3)第12位' FROM r;"
            "COMMIT;";
        char* error = nullptr;
        // A failed fill is only reported; the path is returned either way.
        if (sqlite3_exec(db, fill.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
            std::fprintf(stderr, "cannot fill the history: %s\n", error ? error : "");
        // sqlite3_free does nothing when error is still null.
        sqlite3_free(error);
        sqlite3_close(db);
        return file;
    }();
    return path;
}

// Members are destroyed in reverse order, so the window goes before the dialogs and the store it
// was given pointers to.
struct OpenWindow {
    std::unique_ptr<HistoryStore> store;
    SilentDialogs dialogs;
    std::unique_ptr<lilan::MainWindow> window;
    // shownMs runs from the start of Start to the first paint; changesMs runs from there until the
    // change column is drawn.
    double shownMs = 0, changesMs = 0;
};

// Start-up as the program does it: open the history, build the window with
// its kept list, show it; then wait for the change column.
std::unique_ptr<OpenWindow> Start() {
    auto open = std::make_unique<OpenWindow>();
    QElapsedTimer clock;
    clock.start();
    std::string problem;
    open->store = HistoryStore::Open(LargeHistory(), HistoryStore::Access::ReadWrite, problem);
    lilan::MainWindowSetup setup;
    setup.dialogs = &open->dialogs;
    setup.history = open->store.get();
    setup.historyPath = LargeHistory();
    open->window = std::make_unique<lilan::MainWindow>(std::move(setup));
    bool changed = false;
    QObject::connect(open->window.get(), &lilan::MainWindow::changesShown, [&] { changed = true; });
    open->window->show();
    // repaint paints at once and processEvents runs what is pending, so shownMs includes the first
    // complete paint.
    open->window->repaint();
    QCoreApplication::processEvents();
    open->shownMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    // Blocks for up to 5 ms at a time waiting for events until changesShown has set the flag.
    while (!changed)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    open->window->View().viewport()->repaint(); // the column drawn
    open->changesMs = static_cast<double>(clock.nsecsElapsed()) / 1e6 - open->shownMs;
    return open;
}

void BM_StartUpWithLargeHistory(benchmark::State& state) {
    OffscreenApp();
    lilan::QtEventPump pump;
    LargeHistory();
    double shown = 0, changes = 0, fewestChanges = 1e9;
    for (auto _ : state) {
        auto open = Start();
        // With manual time, only the time to shown is reported per iteration; the change column's
        // times go to the counters.
        state.SetIterationTime(open->shownMs / 1000);
        shown = std::max(shown, open->shownMs);
        changes = std::max(changes, open->changesMs);
        // fewestChanges starts at 1e9, so the first iteration always sets it.
        fewestChanges = std::min(fewestChanges, open->changesMs);
        // The model must hold all 10,000 kept rows after start-up.
        if (open->window->Model().RowCount() != kRows)
            state.SkipWithError("the kept list did not come back");
    }
    state.counters["shown_ms_max"] = shown;
    state.counters["changes_after_shown_ms_max"] = changes;
    state.counters["changes_after_shown_ms_min"] = fewestChanges;
}
BENCHMARK(BM_StartUpWithLargeHistory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The one reading behind the change column, alone, on its own connection.
void BM_ReadChanges(benchmark::State& state) {
    // Building the history before the loop keeps the fill out of the first timed iteration.
    LargeHistory();
    for (auto _ : state) {
        std::string problem;
        // A fresh read-only store each pass, so opening the connection is part of the timed work.
        auto store = HistoryStore::Open(LargeHistory(), HistoryStore::Access::ReadOnly, problem);
        std::vector<HistoryStore::Change> changes;
        store->Changes(0, changes, problem);
        benchmark::DoNotOptimize(changes.data());
    }
}
BENCHMARK(BM_ReadChanges)->Unit(benchmark::kMillisecond)->Iterations(5);

// Scrolls through the list a page at a time while a 10 ms timer measures the
// longest time the event loop went unserved.
void BM_ScrollWithChangeColumn(benchmark::State& state) {
    OffscreenApp();
    lilan::QtEventPump pump;
    auto open = Start();
    QScrollBar* bar = open->window->View().verticalScrollBar();
    double worstGap = 0;
    for (auto _ : state) {
        QElapsedTimer sinceTick;
        sinceTick.start();
        QTimer tick;
        tick.setInterval(10);
        // The timer can fire only when the event loop is served, so the longest time between ticks
        // is the longest the loop went unserved.
        QObject::connect(&tick, &QTimer::timeout, [&] {
            worstGap = std::max(worstGap, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        tick.start();
        // Restarted just before scrolling, so the setup above does not count as a gap.
        sinceTick.restart();
        // About 200 steps over the range, never less than 1; a maximum of 300,000 gives steps of
        // 1,500.
        for (int value = 0; value <= bar->maximum(); value += std::max(1, bar->maximum() / 200)) {
            bar->setValue(value);
            open->window->View().viewport()->repaint();
            QCoreApplication::processEvents();
        }
        tick.stop();
    }
    state.counters["worst_event_loop_gap_ms"] = worstGap;
}
BENCHMARK(BM_ScrollWithChangeColumn)->Unit(benchmark::kMillisecond)->Iterations(2);

// From the menu action to the chart window shown with its 3 lines and table.
void BM_OpenRowChart(benchmark::State& state) {
    OffscreenApp();
    lilan::QtEventPump pump;
    auto open = Start();
    int row = 0;
    double worst = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        lilan::ResultsModel& model = open->window->Model();
        // The chart window takes the row's keyword and address cells, as the menu action would.
        auto* trend = new lilan::TrendWindow(*open->store, model.CellText(row, lilan::kKeywordColumn),
                                             model.CellText(row, lilan::kAddressColumn));
        trend->show();
        trend->repaint();
        QCoreApplication::processEvents();
        // The time is read before the delete, so tearing the window down is not counted.
        const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000);
        worst = std::max(worst, ms);
        delete trend;
        // Steps of 997 modulo 10,000 spread the rows: 0, 997, 1994, …
        row = (row + 997) % kRows;
    }
    state.counters["open_ms_max"] = worst;
}
BENCHMARK(BM_OpenRowChart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
