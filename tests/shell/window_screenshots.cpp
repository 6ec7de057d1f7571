// Pictures of the main window with its change column and of a row's trend
// chart for the README: a few weeks of history, then one run of the window
// against the simulator. Run under a real X server (Xvfb): shell_screenshots DIR
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>

#include "core/query_run.h"
#include "history/history_store.h"
#include "search_simulator.h"
#include "shell/main_window.h"
#include "shell/qt_event_pump.h"
#include "shell/qt_translations.h"
#include "shell/results_view.h"
#include "shell/trend_window.h"
#include "shell_test_support.h"
#include "text/code_page.h"
#include "text/text_basics.h"

namespace {

using namespace lilan;

struct Row {
    const char* keywords; // UTF-8
    const char* address;
    std::vector<std::vector<int>> weeks; // per week, one outcome a keyword
    std::vector<int> now;                // the window's run
};

const Row kRows[] = {
    {"红茶 绿茶 普洱", "http://tea.example", {{9, 15, -1}, {7, 14, -1}, {6, 16, 30}, {5, -2, 22}}, {3, 19, 18}},
    {"咖啡豆 手冲", "http://coffee.example", {{4, 12}, {4, 11}, {5, 9}, {4, 8}}, {4, 6}},
    {"茶具", "http://pottery.example", {{11}, {12}, {10}, {8}}, {-1}},
    {"茶叶 批发", "http://wholesale.example", {{-1, 25}, {-1, 24}, {-1, 21}, {-1, 21}}, {13, 21}},
};

} // namespace

// Exits with 2 unless the only argument is the output folder, and with 1 when the history store
// cannot be opened; otherwise it writes history-window.png and trend-window.png into that folder
// and returns 0.
int main(int argc, char* argv[]) {
    if (argc != 2)
        return 2;
    QApplication app(argc, argv);
    InstallQtTranslations(app);
    const std::filesystem::path out = argv[1];
    const auto work = std::filesystem::temp_directory_path() / "lilan-screenshots";
    // The work folder is emptied first, so the history holds only the runs written below, whatever
    // an earlier run left there.
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    const std::string path = (work / "history.db").string();
    std::string problem;
    auto store = HistoryStore::Open(path, HistoryStore::Access::ReadWrite, problem);
    if (!store)
        return 1;

    const auto now = std::chrono::system_clock::now();
    for (int week = 0; week < 4; ++week) {
        // Week 0 is 28 days ago and week 3 seven days ago, so the four stored runs come at weekly
        // steps before the window's own run.
        const auto at = now - std::chrono::hours(24 * 7 * (4 - week));
        std::int64_t id = 0;
        store->BeginRun(RunInfo{"batch", "127.0.0.1", 2, false}, IsoUtc(at), id, problem);
        for (int i = 0; i < static_cast<int>(std::size(kRows)); ++i) {
            const Row& row = kRows[i];
            RowCheck check{i, Utf8ToGbkText(row.keywords), row.address, {}};
            // Each row's checks start with an entry that has an empty keyword and outcome 1,
            // followed by one entry per word.
            check.checks.push_back(KeywordCheck{"", 1, {}, at});
            std::vector<std::string> words = SplitText(check.keywords, " ");
            for (std::size_t k = 0; k < words.size(); ++k) {
                // Outcomes are looked up by word position, so each week's list in kRows must hold
                // exactly as many values as the row has space-separated keywords.
                KeywordCheck keyword{words[k], row.weeks[static_cast<std::size_t>(week)][k], {}, at};
                // Outcomes above 20 are recorded on page 2 and all others, the negative ones
                // included, on page 1: 25 and 21 go to page 2, 16 to page 1.
                keyword.reading.page = keyword.outcome > 20 ? 2 : 1;
                keyword.reading.how = MatchKind::ShownAddress;
                keyword.reading.entryAddress = row.address;
                check.checks.push_back(keyword);
            }
            store->AddRow(id, check, problem);
        }
        store->EndRun(id, IsoUtc(at), false, problem);
    }

    sim::SimConfig config;
    for (const Row& row : kRows) {
        const std::string host = std::string(row.address).substr(7);
        // Each site is ranked first under a query for its own address.
        config.rankings[row.address].push_back(sim::RankedSite{1, host, sim::ShowAs::Shown, ""});
        // Split as program text; the simulator knows its words in UTF-8.
        std::vector<std::string> words = SplitText(Utf8ToGbkText(row.keywords), " ");
        // Only positive values in now become simulator rankings; a word whose value is -1 stays
        // unranked.
        for (std::size_t k = 0; k < words.size(); ++k)
            if (row.now[k] > 0)
                config.rankings[GbkToUtf8Text(words[k])].push_back(
                    sim::RankedSite{row.now[k], host, sim::ShowAs::Shown, ""});
    }
    sim::SearchSimulator server(config);
    AppState state;
    // Searches go to the simulator on the local machine, at the port that Start returns.
    state.deployment.searchHost = "127.0.0.1:" + std::to_string(server.Start());
    QtEventPump pump;
    test::ScriptedDialogs boxes;
    MainWindowSetup setup;
    setup.productName = state.productName;
    setup.deployment = state.deployment;
    setup.dialogs = &boxes;
    setup.history = store.get();
    setup.historyPath = path;
    setup.runQuery = [&state](QueryWindow& w) { RunQuery(state, w); };
    MainWindow window(std::move(setup));
    window.show();
    // The two edit boxes, found by object name, are set to 0 and 2 before the run starts.
    window.findChild<QLineEdit*>(QStringLiteral(u"编辑框百度访问间隔"))->setText(QStringLiteral("0"));
    window.findChild<QLineEdit*>(QStringLiteral(u"编辑框查询最多页数"))->setText(QStringLiteral("2"));
    for (const Row& row : kRows) {
        const int i = window.List().AppendRow();
        window.List().SetCellText(i, kKeywordColumn, Utf8ToGbkText(row.keywords));
        window.List().SetCellText(i, kAddressColumn, row.address);
    }
    // The spy is created before the click, so a changesShown emitted during the run is not missed;
    // the wait's result is not checked, so after 5000 ms the picture is taken anyway.
    QSignalSpy shown(&window, &MainWindow::changesShown);
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral(u"按钮开始查询")), Qt::LeftButton);
    shown.wait(5000);
    window.List().SelectRow(1);
    // The short waits let the selection and, further on, the trend window paint before they are
    // grabbed.
    QTest::qWait(300);
    window.grab().save(QString::fromStdString((out / "history-window.png").string()));

    // The trend window shows the first row, the one with three keywords.
    TrendWindow trend(*store, Utf8ToGbkText(kRows[0].keywords), kRows[0].address);
    trend.show();
    QTest::qWait(500);
    trend.grab().save(QString::fromStdString((out / "trend-window.png").string()));
    return 0;
}
