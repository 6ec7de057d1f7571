/*
 * Runs the main window offscreen over a real history file in a temporary folder, with a local
 * search simulator standing in for the search engine, and checks what the user sees.
 * WindowHistoryTest opens the history store in SetUp. Each test then fills the simulator's
 * rankings or writes runs into the store, calls Open to build and show the window, and drives it
 * through clicks, keys and the row menu. The tests cover the list kept across restarts, change
 * marks and their colours between runs, the trend and history windows with their exports, adding,
 * editing and deleting rows, resuming a run and the proxy pool tooltip.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QChart>
#include <QCheckBox>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>

#include "core/query_run.h"
#include "history/history_store.h"
#include "search_simulator.h"
#include "shell/change_column.h"
#include "shell/history_window.h"
#include "shell/main_window.h"
#include "shell/qt_event_pump.h"
#include "shell/results_model.h"
#include "shell/results_view.h"
#include "shell/row_menu.h"
#include "shell/trend_window.h"
#include "shell_test_support.h"
#include "support/gbk.h"
#include "support/temp_files.h"
#include "text/code_page.h"

namespace lilan {
namespace {

using sim::RankedSite;
using sim::ShowAs;
using test::Gbk;

constexpr const char* kSite = "http://site-a.example";

// Day 0 is a fixed instant, and each further day adds 86400 seconds. Checks built with increasing
// days are therefore one day apart, oldest first.
std::chrono::system_clock::time_point Day(int day) {
    return std::chrono::system_clock::time_point(std::chrono::seconds(1772352000 + day * 86400));
}

// A check with an outcome above 0 is found on page 1, matched by shown address on site-a; any
// other outcome has page 0 and no match. An empty keyword stands for the inclusion check, which
// the CSV export writes as （收录）.
KeywordCheck Check(const std::string& keyword, int outcome, int day) {
    KeywordCheck check;
    check.keyword = keyword;
    check.outcome = outcome;
    check.reading.page = outcome > 0 ? 1 : 0;
    check.checkedAt = Day(day);
    if (outcome > 0) {
        check.reading.how = MatchKind::ShownAddress;
        check.reading.entryAddress = "http://site-a.example/";
    }
    return check;
}

// The window over a history file in a temporary folder, the search engine
// replaced by the simulator on 127.0.0.1.
class WindowHistoryTest : public ::testing::Test {
protected:
    // The store is opened before any window exists, and each window only borrows it through
    // setup.history, so one history file lasts across every window a test opens.
    void SetUp() override {
        test::OffscreenApp();
        std::string problem;
        store = HistoryStore::Open(path, HistoryStore::Access::ReadWrite, problem);
        ASSERT_TRUE(store) << problem;
    }

    // Builds a new MainWindow from the shared state each time, so calling it after window.reset()
    // acts as a restart over the same history file. The spy is made before show() so the first
    // changesShown is not missed. The interval box is set to 0, and Open returns only after that
    // first signal.
    void Open() {
        MainWindowSetup setup;
        setup.productName = state.productName;
        setup.deployment = state.deployment;
        setup.dialogs = &boxes;
        setup.urlOpener = &opener;
        setup.history = store.get();
        setup.historyPath = path;
        setup.runQuery = [this](QueryWindow& w) { RunQuery(state, w); };
        window = std::make_unique<MainWindow>(std::move(setup));
        QSignalSpy shown(window.get(), &MainWindow::changesShown);
        window->show();
        window->findChild<QLineEdit*>(QStringLiteral(u"编辑框百度访问间隔"))->setText(QStringLiteral("0"));
        ASSERT_TRUE(shown.wait(5000));
    }

    // The simulator starts from config as it is now; later changes go through ReplaceRankings. The
    // port it picks becomes the search host in state, which Open copies into the window, so this
    // call must come before Open.
    void StartServer() {
        server = std::make_unique<sim::SearchSimulator>(config);
        const int port = server->Start();
        ASSERT_GT(port, 0);
        state.deployment.searchHost = "127.0.0.1:" + std::to_string(port);
        // A refusal is a failure at once: no cool-down to wait out.
        state.deployment.cooldowns = 0;
    }

    // Appends a row straight to the list, without going through the row dialog.
    void AddRow(const std::string& keywords, const std::string& address) {
        const int row = window->List().AppendRow();
        window->List().SetCellText(row, kKeywordColumn, keywords);
        window->List().SetCellText(row, kAddressColumn, address);
    }

    // Clicks the start button and waits up to five seconds for changesShown, which the tests take
    // as the end of the run.
    void RunAndWaitForChanges() {
        QSignalSpy shown(window.get(), &MainWindow::changesShown);
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral(u"按钮开始查询")), Qt::LeftButton);
        ASSERT_TRUE(shown.wait(5000));
    }

    // Opens the row menu for row (-1 in the add calls) and triggers every action whose text
    // matches; each match must be enabled. Any dialog it raises takes its answer from boxes.
    void Menu(const char16_t* action, int row) {
        RowMenu& menu = window->Menu();
        menu.Open(row, QPoint(0, 0));
        for (QAction* item : menu.actions())
            if (item->text() == QString::fromUtf16(action)) {
                ASSERT_TRUE(item->isEnabled());
                item->trigger();
            }
        menu.hide();
    }

    // Whether a right click on row offers entry.
    bool Offered(const char16_t* entry, int row) {
        auto* view = window->findChild<ResultsView*>();
        // Emits the view's context-menu signal at the row's centre, as a right click would, and
        // reports whether the entry is visible rather than whether it is enabled.
        emit view->customContextMenuRequested(view->visualRect(view->model()->index(row, 0)).center());
        RowMenu& menu = window->Menu();
        bool offered = false;
        for (QAction* item : menu.actions())
            if (item->text() == QString::fromUtf16(entry))
                offered = item->isVisible();
        menu.hide();
        return offered;
    }

    // Pairs each change mark's text with the colour of its tone, in the model's order.
    std::vector<std::pair<std::string, QColor>> Marks(int row) {
        std::vector<std::pair<std::string, QColor>> out;
        for (const ChangeMark& mark : window->Model().ChangeMarks(row))
            out.emplace_back(mark.text, ToneColour(mark.tone));
        return out;
    }

    test::TempDir dir;
    // dir is declared before path, so the folder exists when path is built and when SetUp opens
    // the store.
    std::string path = dir.File("history.db");
    std::unique_ptr<HistoryStore> store;
    sim::SimConfig config;
    std::unique_ptr<sim::SearchSimulator> server;
    AppState state;
    QtEventPump pump;
    test::ScriptedDialogs boxes;
    test::RecordingUrlOpener opener;
    // Declared last, so it is destroyed first, before the store, dialogs and opener it was given.
    std::unique_ptr<MainWindow> window;
};

TEST_F(WindowHistoryTest, TheListSurvivesARestart) {
    Open();
    EXPECT_EQ(window->List().RowCount(), 0); // a first start
    boxes.rowAnswers.push_back({Gbk("红茶 绿茶"), "www.tea.example"});
    Menu(u"添加行…", -1);
    // A result text set directly on the list must also survive the restart.
    window->List().SetCellText(0, kResultColumn, Gbk("(红茶)第3位"));
    boxes.rowAnswers.push_back({"x", "https://b.example"});
    Menu(u"添加行…", -1); // keeps the list, result text included
    // Resetting the window and opening a new one reads the list back from the history file.
    window.reset();

    Open();
    ResultsList& list = window->List();
    ASSERT_EQ(list.RowCount(), 2);
    EXPECT_EQ(list.CellText(0, kKeywordColumn), Gbk("红茶 绿茶"));
    EXPECT_EQ(list.CellText(0, kAddressColumn), "http://www.tea.example");
    EXPECT_EQ(list.CellText(0, kResultColumn), Gbk("(红茶)第3位"));
    EXPECT_EQ(list.CellText(1, kAddressColumn), "https://b.example");

    // Clearing the list is kept as well: after another restart no rows remain.
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral(u"按钮清空列表")), Qt::LeftButton);
    window.reset();
    Open();
    EXPECT_EQ(window->List().RowCount(), 0);
}

TEST_F(WindowHistoryTest, TwoRunsGiveTheChangeOfEveryKeywordInItsColour) {
    const std::string b = "http://site-b.example", c = "http://site-c.example";
    for (const std::string& site : {std::string(kSite), b, c})
        config.rankings[site].push_back(RankedSite{1, site.substr(7), ShowAs::Shown, ""});
    config.rankings["k1"] = {{5, "site-a.example", ShowAs::Shown, ""}};
    config.rankings["k2"] = {{3, "site-a.example", ShowAs::Shown, ""}};
    config.rankings["k3"] = {{4, "site-a.example", ShowAs::Shown, ""}};
    config.rankings["k4"] = {{6, "site-a.example", ShowAs::Shown, ""}};
    config.rankings["k5"] = {{2, "site-b.example", ShowAs::Shown, ""}};
    StartServer();
    Open();
    AddRow("k1 k2 k3 k4 k6", kSite);
    AddRow("k5", b);
    AddRow("k7", c);
    RunAndWaitForChanges();
    EXPECT_EQ(boxes.messages.back().text, Gbk("查询完毕！"));

    sim::SimConfig second;
    for (const std::string& site : {std::string(kSite), b})
        second.rankings[site].push_back(RankedSite{1, site.substr(7), ShowAs::Shown, ""});
    second.rankings["k1"] = {{2, "site-a.example", ShowAs::Shown, ""}}; // 5 -> 2
    second.rankings["k2"] = {{8, "site-a.example", ShowAs::Shown, ""}}; // 3 -> 8
    second.rankings["k4"] = {{6, "site-a.example", ShowAs::Shown, ""}}; // 6 -> 6
    second.rankings["k6"] = {{9, "site-a.example", ShowAs::Shown, ""}}; // none -> 9
    second.rankings["k5"] = {{2, "site-b.example", ShowAs::Shown, ""}}; // same
    second.wordFaults["k5"] = sim::Fault::Verify;                       // the engine refuses
    server->ReplaceRankings(second);                                    // and c is no longer indexed
    RunAndWaitForChanges();

    // green and red are compared by RGB value. plain is a default-constructed QColor, which marks
    // without a tone must equal.
    const QColor green(0x00, 0x80, 0x00), red(0xc0, 0x00, 0x00), plain;
    using Marks_ = std::vector<std::pair<std::string, QColor>>;
    // Row 0's marks follow its keywords in order. k1 goes from 5 to 2 and gives ↑3; k2 goes from 3
    // to 8 and gives ↓5. k3 is not ranked in the second run and gives 掉出, k4 stays at 6 and gives
    // —, and k6, found for the first time, gives 新进.
    EXPECT_EQ(
        Marks(0),
        (Marks_{{Gbk("↑3"), green}, {Gbk("↓5"), red}, {Gbk("掉出"), red}, {Gbk("—"), plain}, {Gbk("新进"), green}}));
    // k5's second check was refused, so its mark is 失败 with no colour, even though its ranking is
    // the same.
    EXPECT_EQ(Marks(1), (Marks_{{Gbk("失败"), plain}}));
    EXPECT_EQ(Marks(2), (Marks_{{Gbk("未收录了"), red}})); // its latest check was the inclusion check
    // The change column shows the marks joined by spaces. Its tooltip lists each keyword with its
    // earlier and later rank.
    EXPECT_EQ(window->Model().data(window->Model().index(0, kChangeColumn), Qt::DisplayRole).toString(),
              QStringLiteral(u"↑3 ↓5 掉出 — 新进"));
    const QString tip = window->Model().data(window->Model().index(0, kChangeColumn), Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.startsWith(QStringLiteral(u"k1：第5位 ("))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral(u") → 第2位 ("))) << tip.toStdString();

    // An inclusion-only run: the row indexed again says so, the others are unchanged.
    second.rankings[c].push_back(RankedSite{1, "site-c.example", ShowAs::Shown, ""});
    server->ReplaceRankings(second);
    // With the inclusion-only box on, only addresses are checked. Row 2 now shows 新收录, and row 0's
    // keyword marks give way to a single —.
    window->findChild<QCheckBox*>(QStringLiteral(u"选择框只查询是否收录"))->setChecked(true);
    RunAndWaitForChanges();
    EXPECT_EQ(Marks(2), (Marks_{{Gbk("新收录"), green}}));
    EXPECT_EQ(Marks(0), (Marks_{{Gbk("—"), plain}}));

    // Three runs are stored. runs[0] is the inclusion-only run from the window, the last one made,
    // so Runs lists the newest run first.
    std::vector<HistoryStore::RunRecord> runs;
    std::string problem;
    ASSERT_TRUE(store->Runs(runs, problem)) << problem;
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].source, "window");
    EXPECT_TRUE(runs[0].inclusionOnly);
}

TEST_F(WindowHistoryTest, TheTrendOfARowHasOneLinePerKeywordWithGapsWhereItWasNotFound) {
    std::int64_t id = 0;
    std::string problem;
    // a and b hold each day's outcome for 红茶 and 绿茶. -1 and kPageUnreadable are not ranks, so each
    // of them breaks its keyword's line.
    const int a[] = {5, 3, -1, 2}, b[] = {9, kPageUnreadable, 7, 7};
    for (int day = 0; day < 4; ++day) {
        // Four batch runs a day apart are written before the window opens. Each holds an inclusion
        // check and two keyword checks for the same row.
        ASSERT_TRUE(store->BeginRun(RunInfo{"batch", "h", 1, false}, IsoUtc(Day(day)), id, problem));
        RowCheck row{0, Gbk("红茶 绿茶"), kSite, {Check("", 1, day), Check(Gbk("红茶"), a[day], day)}};
        row.checks.push_back(Check(Gbk("绿茶"), b[day], day));
        ASSERT_TRUE(store->AddRow(id, row, problem)) << problem;
    }
    Open();
    AddRow(Gbk("红茶 绿茶"), kSite);
    Menu(u"排名走势…", 0);
    auto* trend = window->findChild<TrendWindow*>();
    ASSERT_NE(trend, nullptr);
    ASSERT_EQ(trend->Lines().size(), 2u);
    EXPECT_EQ(trend->Lines()[0].keyword, Gbk("红茶"));
    std::vector<int> outcomes;
    for (const auto& check : trend->Lines()[0].checks)
        outcomes.push_back(check.outcome);
    EXPECT_EQ(outcomes, (std::vector<int>{5, 3, -1, 2})); // oldest first

    // 红茶: two stretches (5, 3 | 2) and one gap marker; 绿茶: 9 | 7, 7 and one.
    std::map<QString, std::vector<QList<QPointF>>> lines;
    std::map<QString, int> gaps;
    // Line series are grouped by keyword name, one series per unbroken stretch. Scatter series
    // carry the gap markers, under the keyword name with a suffix.
    for (QAbstractSeries* series : trend->Chart().series()) {
        if (auto* scatter = qobject_cast<QScatterSeries*>(series))
            gaps[scatter->name()] += static_cast<int>(scatter->count());
        else if (auto* line = qobject_cast<QLineSeries*>(series))
            lines[line->name()].push_back(line->points());
    }
    ASSERT_EQ(lines.size(), 2u);
    const auto& tea = lines[QStringLiteral(u"红茶")];
    ASSERT_EQ(tea.size(), 2u);
    ASSERT_EQ(tea[0].size(), 2u);
    EXPECT_EQ(tea[0][0].y(), 5);
    EXPECT_EQ(tea[0][1].y(), 3);
    EXPECT_EQ(tea[1][0].y(), 2);
    // The x value is the check time in milliseconds since the epoch.
    EXPECT_EQ(
        tea[0][0].x(),
        static_cast<qreal>(std::chrono::duration_cast<std::chrono::milliseconds>(Day(0).time_since_epoch()).count()));
    EXPECT_EQ(lines[QStringLiteral(u"绿茶")].size(), 2u);
    EXPECT_EQ(gaps[QStringLiteral(u"红茶（未找到或失败）")], 1);
    EXPECT_EQ(gaps[QStringLiteral(u"绿茶（未找到或失败）")], 1);

    QTableWidget& table = trend->Table();
    EXPECT_EQ(table.rowCount(), 12); // every check, the inclusion checks too
    const QString text = trend->TableText();
    // TableText has one line per check, each ending in a newline, with fields separated by tabs.
    EXPECT_EQ(text.count(QLatin1Char('\n')), 12);
    EXPECT_TRUE(text.contains(QStringLiteral(u"\t红茶\t第2位\t1\t显示网址\thttp://site-a.example/\n")))
        << text.toStdString();
    QTest::keyClick(&table, Qt::Key_Escape); // reaches the window from its table
    // The trend window is deleted later, not at once. Flushing deferred deletes lets findChild see
    // that it is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->findChild<TrendWindow*>(), nullptr);
}

TEST_F(WindowHistoryTest, RowsAreAddedEditedAndDeleted) {
    Open();
    boxes.rowAnswers.push_back({"a", "a.example"});
    Menu(u"添加行…", -1);
    boxes.rowAnswers.push_back({"b", "http://b.example"});
    Menu(u"添加行…", -1);
    Menu(u"添加行…", -1); // cancelled: nothing added
    boxes.rowAnswers.push_back({"  ", ""});
    Menu(u"添加行…", -1); // nothing to add
    ResultsList& list = window->List();
    ASSERT_EQ(list.RowCount(), 2);
    EXPECT_EQ(list.CellText(0, kAddressColumn), "http://a.example");

    boxes.rowAnswers.push_back({"a2 a3", "c.example"});
    Menu(u"编辑行…", 0);
    ASSERT_EQ(boxes.rowDialogs.size(), 5u);
    EXPECT_EQ(boxes.rowDialogs[4].first, Gbk("编辑行"));
    EXPECT_EQ(boxes.rowDialogs[4].second.address, "http://a.example");
    EXPECT_EQ(list.CellText(0, kKeywordColumn), "a2 a3");
    EXPECT_EQ(list.CellText(0, kAddressColumn), "http://c.example");

    Menu(u"在浏览器中搜索", 1);
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_NE(opener.opened[0].find("word=http%3A%2F%2Fb.example"), std::string::npos) << opener.opened[0];

    // Delete asks first; No keeps the rows, Yes removes every selected one.
    window->Model().AnnouncePendingRows();
    window->View().selectAll();
    window->View().setFocus();
    QTest::keyClick(&window->View(), Qt::Key_Delete);
    ASSERT_EQ(boxes.questions.size(), 1u);
    EXPECT_EQ(boxes.questions[0].text, Gbk("是否删除选中的行？"));
    EXPECT_EQ(list.RowCount(), 2);
    boxes.answers.push_back(true);
    QTest::keyClick(&window->View(), Qt::Key_Delete);
    EXPECT_EQ(list.RowCount(), 0);

    window.reset();
    Open();
    EXPECT_EQ(window->List().RowCount(), 0); // the deletion was kept
    window->Menu().Open(-1, QPoint(0, 0));
    for (QAction* item : window->Menu().actions())
        EXPECT_EQ(item->isEnabled(), item->text() == QStringLiteral(u"添加行…")) << item->text().toStdString();
    window->Menu().hide();
}

TEST_F(WindowHistoryTest, TheHistoryWindowListsTheRunsAndExportsTheShownChecks) {
    std::int64_t id = 0;
    std::string problem;
    // Two runs are stored. A batch run on day 0 checks k at 5. A window run on day 1 checks k at 2
    // and adds a second row whose inclusion check failed.
    ASSERT_TRUE(store->BeginRun(RunInfo{"batch", "h", 1, false}, IsoUtc(Day(0)), id, problem));
    ASSERT_TRUE(store->AddRow(id, RowCheck{0, "k", kSite, {Check("", 1, 0), Check("k", 5, 0)}}, problem));
    ASSERT_TRUE(store->BeginRun(RunInfo{"window", "h", 1, false}, IsoUtc(Day(1)), id, problem));
    ASSERT_TRUE(store->AddRow(id, RowCheck{0, "k", kSite, {Check("", 1, 1), Check("k", 2, 1)}}, problem));
    ASSERT_TRUE(store->AddRow(id, RowCheck{1, Gbk("中,文"), "http://b.example", {Check("", 0, 1)}}, problem));
    Open();
    QTest::mouseClick(window->findChild<QToolButton*>(QStringLiteral(u"图片历史记录")), Qt::LeftButton);
    auto* history = window->findChild<HistoryWindow*>();
    ASSERT_NE(history, nullptr);
    QTableWidget& runs = history->RunTable();
    ASSERT_EQ(runs.rowCount(), 2);
    // Runs are listed newest first. Column 1 names the source in words, column 2 gives the row
    // count and column 4 the number of checks that improved.
    EXPECT_EQ(runs.item(0, 1)->text(), QStringLiteral(u"窗口"));
    EXPECT_EQ(runs.item(0, 2)->text(), QStringLiteral("2")); // rows
    EXPECT_EQ(runs.item(0, 4)->text(), QStringLiteral("1")); // improved
    EXPECT_EQ(runs.item(1, 1)->text(), QStringLiteral(u"批处理"));
    QTableWidget& checks = history->CheckTable();
    ASSERT_EQ(checks.rowCount(), 3); // the newest run, in its order
    // Row 1 of the check table is k's check; its ↑3 is drawn in the same green as the change
    // marks.
    EXPECT_EQ(checks.item(1, 4)->text(), QStringLiteral(u"↑3"));
    EXPECT_EQ(checks.item(1, 4)->foreground().color(), QColor(0x00, 0x80, 0x00));

    const std::string csv = dir.File("checks.csv");
    // The file dialog's answer is taken in the program's own text encoding, so the UTF-8 path is
    // converted with Utf8ToGbkText first.
    boxes.chosenFiles.push_back(Utf8ToGbkText(csv));
    history->ExportCsv();
    const auto bytes = test::ReadFileBytes(csv);
    ASSERT_TRUE(bytes);
    // The export starts with three fixed bytes and then the header line, with CR LF line ends.
    const std::string expected = std::string("\xEF\xBB\xBF") + "日期,网址,关键词,排名,变化,页,匹配方式,匹配的网址\r\n";
    ASSERT_EQ(bytes->substr(0, expected.size()), expected);
    const std::string rows = bytes->substr(expected.size());
    // The inclusion check is written as （收录） with 已收录 or 未收录. A check with no match leaves page,
    // match kind and address empty. The date column is not compared.
    EXPECT_NE(rows.find(",http://site-a.example,（收录）,已收录,—,1,显示网址,http://site-a.example/\r\n"),
              std::string::npos)
        << rows;
    EXPECT_NE(rows.find(",http://site-a.example,k,第2位,↑3,1,显示网址,http://site-a.example/\r\n"), std::string::npos)
        << rows;
    EXPECT_NE(rows.find(",http://b.example,（收录）,未收录,—,,,\r\n"), std::string::npos) << rows;
    // Exactly three data lines: only the checks of the run selected in the table are exported.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 3);

    // Selecting the older run refills the check table. k was not seen before that run, so its
    // change is 新进.
    runs.setCurrentCell(1, 0); // the batch run before
    EXPECT_EQ(checks.rowCount(), 2);
    EXPECT_EQ(checks.item(1, 4)->text(), QStringLiteral(u"新进"));

    const std::string report = dir.File("report.html");
    boxes.chosenFiles.push_back(Utf8ToGbkText(report));
    // Saving the report writes an HTML file that names the site, then shows 保存完毕！ as the title of
    // a message box.
    history->SaveReport();
    const auto html = test::ReadFileBytes(report);
    ASSERT_TRUE(html);
    EXPECT_NE(html->find("site-a.example"), std::string::npos);
    EXPECT_EQ(boxes.messages.back().title, Gbk("保存完毕！"));

    // Escape on the check table closes the history window; flushing deferred deletes removes it.
    QTest::keyClick(&checks, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->findChild<HistoryWindow*>(), nullptr);
}

TEST_F(WindowHistoryTest, ResumingChecksOnlyTheRowsTheLastRunLeftUndone) {
    for (const char* site : {"a.example", "b.example", "c.example"})
        config.rankings["http://" + std::string(site)].push_back(RankedSite{1, site, ShowAs::Shown, ""});
    config.rankings["alpha"].push_back(RankedSite{2, "a.example", ShowAs::Shown, ""});
    config.rankings["beta"].push_back(RankedSite{3, "b.example", ShowAs::Shown, ""});
    config.rankings["gamma"].push_back(RankedSite{4, "c.example", ShowAs::Shown, ""});
    // beta's searches are refused, so the first run leaves row 1 undone, while rows 0 and 2
    // complete.
    config.wordFaults["beta"] = *sim::ParseFault("verify");
    StartServer();
    Open();
    AddRow("alpha", "a.example");
    AddRow("beta", "b.example");
    AddRow("gamma", "c.example");
    EXPECT_FALSE(Offered(u"继续上次查询", 0)); // no run yet: nothing to resume
    RunAndWaitForChanges();
    const std::string first = window->List().CellText(0, kResultColumn),
                      third = window->List().CellText(2, kResultColumn);
    ASSERT_TRUE(Offered(u"继续上次查询", 0)); // the failed row is undone

    config.wordFaults.clear();
    server->ReplaceRankings(config);
    // An empty request log lets the test see exactly what the resume asks of the simulator.
    server->ClearRequestLog();
    QSignalSpy shown(window.get(), &MainWindow::changesShown);
    Menu(u"继续上次查询", 0);
    // changesShown may already have fired while the menu action ran, so the count is checked
    // before waiting.
    ASSERT_TRUE(shown.count() > 0 || shown.wait(5000));
    const std::vector<std::string> log = server->RequestLog();
    ASSERT_FALSE(log.empty());
    // No request may mention alpha, gamma or their addresses: resuming checks only the row left
    // undone.
    for (const std::string& request : log) {
        EXPECT_EQ(request.find("alpha"), std::string::npos) << request;
        EXPECT_EQ(request.find("gamma"), std::string::npos) << request;
        EXPECT_EQ(request.find("a.example"), std::string::npos) << request;
        EXPECT_EQ(request.find("c.example"), std::string::npos) << request;
    }
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& r) { return r.find("beta") != r.npos; }));
    // Rows that were already done keep their earlier results.
    EXPECT_EQ(window->List().CellText(0, kResultColumn), first);
    EXPECT_EQ(window->List().CellText(2, kResultColumn), third);
    EXPECT_EQ(test::Utf8(window->List().CellText(1, kResultColumn)), "(beta)第3位");
    EXPECT_FALSE(Offered(u"继续上次查询", 0)); // every row is done now

    // The start button checks every row again.
    server->ClearRequestLog();
    RunAndWaitForChanges();
    const std::vector<std::string> all = server->RequestLog();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const std::string& r) { return r.find("alpha") != r.npos; }));
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const std::string& r) { return r.find("gamma") != r.npos; }));
    EXPECT_FALSE(Offered(u"继续上次查询", 0));
}

TEST_F(WindowHistoryTest, TheProxyBoxTipShowsThePoolAfterARun) {
    config.rankings["http://a.example"].push_back(RankedSite{1, "a.example", ShowAs::Shown, ""});
    config.rankings["alpha"].push_back(RankedSite{2, "a.example", ShowAs::Shown, ""});
    // The simulator opens two proxy ports. The ip box lists both, separated by ;, with a user name
    // and password after commas on the second.
    config.proxyPorts = 2;
    StartServer();
    Open();
    AddRow("alpha", "a.example");
    const std::vector<int> ports = server->ProxyPorts();
    ASSERT_EQ(ports.size(), 2u);
    const std::string first = "127.0.0.1:" + std::to_string(ports[0]), second = "127.0.0.1:" + std::to_string(ports[1]);
    auto* proxy = window->findChild<QCheckBox*>(QStringLiteral(u"选择框代理"));
    auto* box = window->findChild<QLineEdit*>(QStringLiteral(u"编辑框ip"));
    proxy->setChecked(true);
    box->setText(QString::fromStdString(first + ";" + second + ",user,secret"));
    RunAndWaitForChanges();
    // After the run, the box's tooltip lists each proxy followed by a space and its failure count,
    // and must never show the password.
    const std::string tip = box->toolTip().toStdString();
    EXPECT_NE(tip.find(first + " "), std::string::npos) << tip;
    EXPECT_NE(tip.find(second + " "), std::string::npos) << tip;
    EXPECT_NE(tip.find("失败 0 次"), std::string::npos) << tip;
    EXPECT_EQ(tip.find("secret"), std::string::npos) << tip;
    // Every search counted under a client other than direct went through a proxy; at least one
    // must have.
    int throughProxies = 0;
    for (const sim::ClientStats& client : server->Stats())
        throughProxies += client.client == "direct" ? 0 : client.searches;
    EXPECT_GT(throughProxies, 0);
}

} // namespace
} // namespace lilan
