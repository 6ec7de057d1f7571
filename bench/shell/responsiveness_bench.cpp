/*
 * Clicks off a whole query run in the main window against a simulator that delays each answer by
 * the benchmark argument in milliseconds. The list gets three rows, each with two keywords and the
 * site's address, and the page limit and interval fields are set by their object names before the
 * start button is clicked. Counters report the longest event-loop gap, the number of ticks, the
 * run's length and how many requests the simulator answered.
 */
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

#include "core/query_run.h"
#include "search_simulator.h"
#include "shell/main_window.h"
#include "shell/qt_event_pump.h"
#include "shell/shell_dialogs.h"
#include "support/offscreen_app.h"
#include "support/silent_dialogs.h"
#include "text/code_page.h"

namespace {

using lilan::test::OffscreenApp;
using lilan::test::SilentDialogs;

// A whole query run clicked off in the window while the search server takes
// its time with every answer; a 10 ms timer measures how long the window's
// event loop ever went unserved.
void BM_RunAgainstASlowServer(benchmark::State& state) {
    OffscreenApp();
    const int delayMs = static_cast<int>(state.range(0));
    lilan::sim::SimConfig config;
    config.delayMs = delayMs;
    const std::string site = "http://site-a.example";
    // A ranking stored under the site's own address, at position 1.
    config.rankings[site].push_back({1, "site-a.example", lilan::sim::ShowAs::Shown, ""});
    // Found by its shown address: no result links to follow, so every
    // request is one slow answer.
    config.rankings["红茶"].push_back({3, "site-a.example", lilan::sim::ShowAs::Shown, ""});
    config.rankings["绿茶"].push_back({7, "site-a.example", lilan::sim::ShowAs::Shown, ""});
    lilan::sim::SearchSimulator server(config);
    // Any port of zero or below counts as a failure to bind.
    if (server.Start() <= 0) {
        state.SkipWithError("the simulator could not bind");
        return;
    }

    lilan::AppState app;
    app.deployment.searchHost = "127.0.0.1:" + std::to_string(server.Port());
    lilan::QtEventPump pump;
    SilentDialogs boxes;
    lilan::MainWindowSetup setup;
    setup.dialogs = &boxes;
    // The lambda holds app by reference; app is declared before window, so it outlives it.
    setup.runQuery = [&app](lilan::QueryWindow& w) { lilan::RunQuery(app, w); };
    lilan::MainWindow window(std::move(setup));
    window.show();
    // The names must match the object names the window gives its widgets, or findChild returns
    // null.
    window.findChild<QLineEdit*>(QStringLiteral(u"编辑框百度访问间隔"))->setText(QStringLiteral("100"));
    window.findChild<QLineEdit*>(QStringLiteral(u"编辑框查询最多页数"))->setText(QStringLiteral("1"));
    auto* start = window.findChild<QPushButton*>(QStringLiteral(u"按钮开始查询"));
    lilan::ResultsList& list = window.List();
    // Three rows of two keywords each make six keyword checks per run.
    for (int i = 0; i < 3; ++i) {
        const int row = list.AppendRow();
        list.SetCellText(row, lilan::kKeywordColumn, lilan::Cp936("红茶 绿茶"));
        list.SetCellText(row, lilan::kAddressColumn, site);
    }

    qint64 longestGapMs = 0, ticks = 0, runMs = 0;
    for (auto _ : state) {
        QElapsedTimer sinceTick, run;
        QTimer ticker;
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            // restart returns the milliseconds since the last restart and resets the clock, so
            // each tick records the gap since the previous one.
            longestGapMs = std::max(longestGapMs, sinceTick.restart());
            ++ticks;
        });
        run.start();
        sinceTick.start();
        ticker.start();
        start->click(); // returns when the run has ended
        ticker.stop();
        runMs = run.elapsed();
    }
    state.counters["longest_gap_ms"] = static_cast<double>(longestGapMs);
    state.counters["ticks"] = static_cast<double>(ticks);
    state.counters["run_ms"] = static_cast<double>(runMs);
    // The request count covers every request the simulator answered.
    state.counters["requests"] = server.RequestCount();
}
BENCHMARK(BM_RunAgainstASlowServer)->Arg(300)->ArgName("answerDelayMs")->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
