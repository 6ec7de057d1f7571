/*
 * Builds a MainWindow from a MainWindowSetup whose dialogs and URL opener point at recording fakes
 * held by the fixture, then checks widgets found by object name against the layout table, default
 * ticks and column setup, and reads the effects of clicks back from those fakes. Tests that start
 * a run put a lambda in setup.runQuery; it calls LetEventsRun while timers click other buttons, so
 * the window is checked while a run is still inside the start button's handler. Paths are handled
 * as cp936 text and converted before any std stream opens them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <fstream>
#include <sstream>

#include "shell/help_text.h"
#include "shell/link_label.h"
#include "shell/main_window.h"
#include "shell/qt_event_pump.h"
#include "shell/qt_text.h"
#include "shell/results_model.h"
#include "shell/results_view.h"
#include "shell/text_dialog.h"
#include "shell/tray_icon.h"
#include "shell/window_layout.h"
#include "shell_test_support.h"
#include "support/gbk.h"
#include "text/code_page.h"

namespace lilan {
namespace {

using test::Gbk;

// Converts the cp936 path for the stream and writes the bytes unchanged in binary mode, so "\r\n"
// reaches the file as two bytes; a failed open writes nothing and reports nothing.
void WriteFile(const std::string& cp936Path, const std::string& bytes) {
    std::ofstream(GbkToUtf8Text(cp936Path), std::ios::binary) << bytes;
}

// Returns the whole file byte for byte; if the file cannot be opened, nothing is copied and the
// result is an empty string.
std::string ReadFile(const std::string& cp936Path) {
    std::ifstream in(GbkToUtf8Text(cp936Path), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Each test builds its window as a local, so the window is destroyed before boxes and opener,
// whose addresses Wiring hands to it.
class MainWindowTest : public ::testing::Test {
protected:
    // Runs before every test so that an application object exists before any widget is built.
    void SetUp() override { test::OffscreenApp(); }

    // Every deployment address is different, so a test can tell which control opened which
    // address; contactText replaces the table caption of the contact link (checked in the first
    // test), and runQuery stays at its default unless a test sets it.
    MainWindowSetup Wiring() {
        MainWindowSetup setup;
        setup.productName = Gbk("栎澜排名通");
        setup.deployment.homeAddress = "http://home.example/";
        setup.deployment.productAddress = "http://product.example/";
        setup.deployment.contactText = Gbk("联系作者");
        setup.deployment.contactAddress = "http://contact.example/";
        setup.deployment.tutorialAddress = "http://tutorial.example/";
        setup.dialogs = &boxes;
        setup.urlOpener = &opener;
        return setup;
    }

    // Searches all descendants by object name; a missing widget is reported as a non-fatal failure
    // naming it, and nullptr is still returned to the caller.
    template <typename T> static T* Find(QWidget& window, const char16_t* name) {
        T* widget = window.findChild<T*>(QString::fromUtf16(name));
        EXPECT_NE(widget, nullptr) << QString::fromUtf16(name).toStdString();
        return widget;
    }

    test::ScriptedDialogs boxes;
    test::RecordingUrlOpener opener;
};

TEST_F(MainWindowTest, WindowAndPanelAsDesigned) {
    MainWindow window(Wiring());
    // The title joins the product name from the setup with a version and a note on what the rank
    // values -1, 0 and 1 or more mean.
    EXPECT_EQ(window.windowTitle(),
              QStringLiteral(u"栎澜排名通 v1.6.6.0 - 排名 -1 表示超出范围，0 表示未收录，1 及以上表示收录"));
    EXPECT_EQ(window.font().pixelSize(), 15);
    EXPECT_EQ(window.font().families().value(0), QStringLiteral(u"宋体"));
    // The same 15 px font is expected on a panel button and on a link, so the window's font must
    // reach widgets nested inside the panel.
    EXPECT_EQ(Find<QPushButton>(window, u"按钮开始查询")->font().pixelSize(), 15); // reaches the panel
    EXPECT_EQ(Find<LinkLabel>(window, u"链接保存配置")->font().pixelSize(), 15);

    // Each of the 30 table entries must exist by name, sit at exactly its table geometry and show
    // its table caption.
    ASSERT_EQ(WindowLayout().size(), 30u);
    for (const ControlPlace& c : WindowLayout()) {
        const QString name = QString::fromUtf16(c.name);
        QWidget* widget = window.findChild<QWidget*>(name);
        ASSERT_NE(widget, nullptr) << name.toStdString();
        EXPECT_EQ(widget->geometry(), c.geometry) << name.toStdString();
        QString caption;
        // Tool buttons and widgets that are neither buttons, labels nor line edits leave caption
        // empty, so their table caption must be empty for the comparison to hold.
        if (auto* button = qobject_cast<QAbstractButton*>(widget); button && !qobject_cast<QToolButton*>(widget))
            caption = button->text();
        else if (auto* label = qobject_cast<QLabel*>(widget))
            caption = label->text();
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            caption = edit->text();
        const QString expected =
            name == QStringLiteral(u"链接联系方式") ? QStringLiteral(u"联系作者") : QString::fromUtf16(c.caption);
        EXPECT_EQ(caption, expected) << name.toStdString();
    }

    struct Tick {
        const char16_t* name;
        bool checked;
    };
    // Expected tick states right after construction, before anything is loaded or clicked.
    const Tick ticks[] = {{u"选择框有排名", false},  {u"选择框代理", false},    {u"选择框只查询是否收录", false},
                          {u"选择框显示文字", true}, {u"选择框只未收录", true}, {u"选择框锚文本新页面打开", true},
                          {u"选择框使用网址", false}};
    for (const Tick& t : ticks)
        EXPECT_EQ(Find<QCheckBox>(window, t.name)->isChecked(), t.checked) << QString::fromUtf16(t.name).toStdString();

    // The change column joins the three at the designed size: all four are
    // visible without scrolling, logical columns 0-2 keep their meaning.
    QHeaderView* header = window.View().header();
    ASSERT_EQ(window.Model().columnCount(), 4);
    EXPECT_EQ(window.Model().headerData(kChangeColumn, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral(u"变化"));
    // The change column is shown before the result column even though its logical index differs.
    EXPECT_LT(header->visualIndex(kChangeColumn), header->visualIndex(kResultColumn));
    int widths = 0;
    for (int column = 0; column < 4; ++column)
        widths += header->sectionSize(column);
    // Subtracting both frame widths and 15 px leaves room for a vertical scroll bar, so the four
    // columns fit without horizontal scrolling.
    EXPECT_LE(widths, window.View().width() - 2 * window.View().frameWidth() - 15); // room for a scroll bar
    EXPECT_EQ(window.Model().headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral(u"排名"));
}

TEST_F(MainWindowTest, ResizingKeepsThePanelAtTheBottomAndTheListAboveIt) {
    struct Case {
        QSize client;
        QRect panel, list;
    };
    // Worked case 863x536: the 160-high panel sits at y 536-160=376; the list starts at y 96 and
    // ends 10 px above the panel, 376-10-96=270 high, and is 863-15=848 wide. At 100x200 the list
    // height would be 40-10-96=-66, so it is held at 0.
    const Case cases[] = {
        {{863, 536}, {0, 376, 863, 160}, {8, 96, 848, 270}},
        {{900, 600}, {0, 440, 900, 160}, {8, 96, 885, 334}},
        {{100, 200}, {0, 40, 100, 160}, {8, 96, 85, 0}}, // no room left for the list
    };
    MainWindow window(Wiring());
    window.show();
    for (const Case& c : cases) {
        window.resize(c.client);
        // Lets the resize event be handled before geometries are read.
        QApplication::processEvents();
        EXPECT_EQ(window.size(), c.client);
        EXPECT_EQ(Find<QWidget>(window, u"图片框面板")->geometry(), c.panel);
        EXPECT_EQ(Find<QWidget>(window, u"列表框")->geometry(), c.list);
        // The top band always spans the full client width at a fixed height of 88.
        EXPECT_EQ(Find<QWidget>(window, u"图片框底图")->geometry(), QRect(0, 0, c.client.width(), 88));
    }
}

TEST_F(MainWindowTest, OnlyAClickOnTheProxyBoxEnablesTheAddress) {
    MainWindow window(Wiring());
    window.show();
    QCheckBox* proxy = Find<QCheckBox>(window, u"选择框代理");
    QLineEdit* address = Find<QLineEdit>(window, u"编辑框ip");
    EXPECT_TRUE(address->isEnabled());
    // setChecked changes only the tick, so both calls leave the address box enabled; only a click
    // updates it.
    proxy->setChecked(true); // as loading does
    proxy->setChecked(false);
    EXPECT_TRUE(address->isEnabled());

    // Clicking near the left edge lands on the tick box; unticking by click disables the address,
    // and click() counts as a click.
    QTest::mouseClick(proxy, Qt::LeftButton, {}, QPoint(8, proxy->height() / 2));
    EXPECT_TRUE(proxy->isChecked());
    EXPECT_TRUE(address->isEnabled());
    QTest::mouseClick(proxy, Qt::LeftButton, {}, QPoint(8, proxy->height() / 2));
    EXPECT_FALSE(proxy->isChecked());
    EXPECT_FALSE(address->isEnabled());
    proxy->click();
    EXPECT_TRUE(address->isEnabled());
}

TEST_F(MainWindowTest, NumberBoxesTakeOnlyDigitsAsTyped) {
    MainWindow window(Wiring());
    window.show();
    // Letters, spaces and '-' typed as keys are dropped, and so is text committed by an input
    // method, even a full-width digit; only ASCII digits are kept, giving "123".
    for (const char16_t* name : {u"编辑框查询最多页数", u"编辑框百度访问间隔"}) {
        QLineEdit* box = Find<QLineEdit>(window, name);
        box->clear();
        QTest::keyClicks(box, QStringLiteral("a1 2-"));
        for (const QString& typed : {QStringLiteral(u"一百"), QStringLiteral(u"３")}) { // as an input method commits
            QInputMethodEvent commit;
            commit.setCommitString(typed);
            QApplication::sendEvent(box, &commit);
        }
        QTest::keyClicks(box, QStringLiteral("3"));
        EXPECT_EQ(box->text(), QStringLiteral("123")) << QString::fromUtf16(name).toStdString();
        // setText skips the filter so stored values show as they are.
        box->setText(QStringLiteral("abc")); // as a stored value is shown
        EXPECT_EQ(box->text(), QStringLiteral("abc"));
        // The rejected 'x' leaves the selection in place, and '7' then replaces all of "abc".
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("x7"));
        EXPECT_EQ(box->text(), QStringLiteral("7"));
    }
}

TEST_F(MainWindowTest, DoubleClickSearchesTheSelectedAddress) {
    MainWindow window(Wiring());
    window.show();
    ResultsList& list = window.List();
    const std::string addresses[] = {Gbk("http://中文.com"), "http://abc"};
    for (const std::string& address : addresses)
        list.SetCellText(list.AppendRow(), kAddressColumn, address);
    // Appended rows reach the model only when announced; without this the view has no row 1 to
    // click.
    window.Model().AnnouncePendingRows();
    QApplication::processEvents();

    ResultsView& view = window.View();
    QWidget* viewport = view.viewport();
    // Double-clicks in the empty area below the rows; with nothing selected the search word is
    // empty.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(5, viewport->height() - 5)); // below the rows
    const QPoint second = view.visualRect(window.Model().index(1, kKeywordColumn)).center();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, second);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, second);
    // The last double-click is also below the rows, yet it searches row 0, so the search takes the
    // selected row, not the row under the cursor.
    list.SelectRow(0);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(5, viewport->height() - 5));

    // The addresses are percent-encoded into the word parameter: ':' becomes %3A and '/' becomes
    // %2F.
    const std::vector<std::string> expected = {
        "http://www.baidu.com/s?word=",
        "http://www.baidu.com/s?word=http%3A%2F%2Fabc",
        "http://www.baidu.com/s?word=http%3A%2F%2F%D6%D0%CE%C4.com",
    };
    EXPECT_EQ(opener.opened, expected);
}

TEST_F(MainWindowTest, TopBandLinksOpenTheirAddresses) {
    MainWindow window(Wiring());
    window.show();
    // The logo opens the home address; the product image and link both open the product address,
    // and the contact image and link both open the contact address.
    Find<QToolButton>(window, u"图片标志")->click();
    Find<QToolButton>(window, u"图片软件主页")->click();
    QTest::mousePress(Find<LinkLabel>(window, u"链接软件主页"), Qt::LeftButton);
    Find<QToolButton>(window, u"图片联系方式")->click();
    QTest::mousePress(Find<LinkLabel>(window, u"链接联系方式"), Qt::LeftButton);
    // A right-button press opens nothing, so five addresses are recorded, not six.
    QTest::mousePress(Find<LinkLabel>(window, u"链接联系方式"), Qt::RightButton); // left only
    const std::vector<std::string> expected = {"http://home.example/", "http://product.example/",
                                               "http://product.example/", "http://contact.example/",
                                               "http://contact.example/"};
    EXPECT_EQ(opener.opened, expected);
}

TEST_F(MainWindowTest, HelpOpensReadOnlyWithItsOneCloseButton) {
    MainWindow window(Wiring());
    window.show();
    // The dialog is modal, so click() does not return while it is open; a zero timer runs this
    // check inside the dialog's own event loop and closes it.
    const auto checkAndClose = [&] {
        auto* dialog = qobject_cast<TextDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral(u"疑点说明"));
        EXPECT_EQ(dialog->parentWidget(), &window);
        EXPECT_EQ(dialog->Text(), HelpText(Wiring().deployment));
        QStringList visible;
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->isVisible())
                visible << button->text();
        EXPECT_EQ(visible, QStringList{QStringLiteral(u"关闭(&G)")});
        // The only visible button is found by the name 按钮取消 even though its caption is 关闭(&G).
        dialog->findChild<QPushButton*>(QStringLiteral(u"按钮取消"))->click();
    };
    QTimer::singleShot(0, checkAndClose);
    Find<QToolButton>(window, u"图片疑点说明")->click();
    EXPECT_FALSE(TextDialogIsOpen());
    QTimer::singleShot(0, checkAndClose);
    QTest::mousePress(Find<LinkLabel>(window, u"链接疑点说明"), Qt::LeftButton);
    EXPECT_FALSE(TextDialogIsOpen());
}

TEST_F(MainWindowTest, StartButtonHandsTheWindowToTheRun) {
    // A stand-in run: lets events run until its button is clicked again.
    int runs = 0, stops = 0;
    MainWindowSetup setup = Wiring();
    setup.runQuery = [&](QueryWindow& w) {
        // runQuery is reached again from the nested click: the button text tells a start apart
        // from a stop, and a stop only sets 停止中, which ends the loop below.
        if (w.startButton.Text() != Gbk("开始查询")) {
            ++stops;
            w.startButton.SetText(Gbk("停止中"));
            return;
        }
        ++runs;
        w.startButton.SetText(Gbk("停止查询"));
        // Defaults read at the start of a run: page limit "1", interval "3000".
        EXPECT_EQ(w.options.PageLimitText(), "1");
        EXPECT_EQ(w.options.IntervalText(), "3000");
        EXPECT_TRUE(w.options.Descriptive());
        EXPECT_FALSE(w.options.InclusionOnly());
        w.list.SetCellText(w.list.AppendRow(), kResultColumn, Gbk("正在查询中.."));
        while (w.startButton.Text() != Gbk("停止中"))
            LetEventsRun();
        // Options are read at the moment of the call, so a tick made during the run shows here.
        EXPECT_TRUE(w.options.InclusionOnly()); // ticked while the run was going
        w.startButton.SetText(Gbk("开始查询"));
        w.dialogs.ShowMessage(Gbk("查询完毕！"));
    };
    MainWindow window(std::move(setup));
    window.show();
    QtEventPump pump;
    QPushButton* start = Find<QPushButton>(window, u"按钮开始查询");
    // Fires 20 ms into the run, while it is waiting in LetEventsRun.
    QTimer::singleShot(20, [&] {
        Find<QCheckBox>(window, u"选择框只查询是否收录")->click();
        QTest::mouseClick(start, Qt::LeftButton);
    });
    // Returns only when the run has finished, so the counts and the message below are final.
    QTest::mouseClick(start, Qt::LeftButton);

    EXPECT_EQ(runs, 1);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(start->text(), QStringLiteral(u"开始查询"));
    EXPECT_EQ(window.List().CellText(0, kResultColumn), Gbk("正在查询中.."));
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_EQ(boxes.messages[0].text, Gbk("查询完毕！"));
}

TEST_F(MainWindowTest, ListButtonsRunTheListCommands) {
    QTemporaryDir dir;
    const std::string source = FromQString(dir.filePath(QStringLiteral(u"列表.txt")));
    const std::string exported = FromQString(dir.filePath(QStringLiteral("out.txt")));
    const std::string page = FromQString(dir.filePath(QStringLiteral("nav.htm")));
    WriteFile(source, Gbk("红茶 绿茶,abc\r\nxyz\r\n"));
    MainWindow window(Wiring());
    window.show();
    ResultsList& list = window.List();

    // The fake hands out these paths in order: import source, export target, navigation page.
    boxes.chosenFiles = {source, exported, page};
    Find<QPushButton>(window, u"按钮导入列表")->click();
    ASSERT_EQ(list.RowCount(), 2);
    EXPECT_EQ(list.CellText(0, kKeywordColumn), Gbk("红茶 绿茶"));
    EXPECT_EQ(list.CellText(1, kAddressColumn), "http://xyz");
    Find<QPushButton>(window, u"按钮导出列表")->click();
    // Export writes keyword, address and result separated by commas, with CRLF line ends.
    EXPECT_EQ(ReadFile(exported), Gbk("红茶 绿茶,http://abc,\r\n,http://xyz,\r\n"));
    Find<QCheckBox>(window, u"选择框只未收录")->click(); // empty results count as ranked
    Find<QPushButton>(window, u"按钮生成导航")->click();
    EXPECT_NE(ReadFile(page).find("<a href=\"http://abc\" target=\"_blank\">"), std::string::npos);
    // Importing shows no message; only export and page generation do.
    ASSERT_EQ(boxes.messages.size(), 2u);
    EXPECT_EQ(boxes.messages[0].title, Gbk("导出完毕！"));
    EXPECT_EQ(boxes.messages[1].title, Gbk("已导出成功"));
    ASSERT_EQ(boxes.fileRequests.size(), 3u);
    EXPECT_FALSE(boxes.fileRequests[0].save);
    EXPECT_EQ(boxes.fileRequests[1].proposedPath, source); // the list dialog remembers its last path

    Find<QPushButton>(window, u"按钮清空列表")->click();
    EXPECT_EQ(list.RowCount(), 0);
}

TEST_F(MainWindowTest, ARunOutlivesTheListBeingClearedAndRefilledUnderIt) {
    // The run holds row indexes it took at its start; while it lets events
    // run the list is cleared and a shorter list imported.
    QTemporaryDir dir;
    const std::string source = FromQString(dir.filePath(QStringLiteral("short.txt")));
    WriteFile(source, "new,a.com\r\n");
    MainWindowSetup setup = Wiring();
    // rows is taken once at the start; after the first LetEventsRun the list holds one row, yet
    // the loop still goes on through rows 1 to 9.
    setup.runQuery = [](QueryWindow& w) {
        const int rows = w.list.RowCount();
        for (int row = 0; row < rows; ++row) {
            w.list.SetCellText(row, kResultColumn, Gbk("正在查询中.."));
            w.list.SelectRow(row);
            LetEventsRun();
            w.list.SetCellText(row, kResultColumn, w.list.CellText(row, kKeywordColumn) + "1");
        }
    };
    MainWindow window(std::move(setup));
    window.show();
    QtEventPump pump;
    ResultsList& list = window.List();
    for (int i = 0; i < 10; ++i)
        list.SetCellText(list.AppendRow(), kKeywordColumn, "k" + std::to_string(i));
    boxes.chosenFiles = {source};
    // Fires during the first LetEventsRun, clearing the ten rows and importing one row.
    QTimer::singleShot(0, [&] {
        Find<QPushButton>(window, u"按钮清空列表")->click();
        Find<QPushButton>(window, u"按钮导入列表")->click();
    });
    Find<QPushButton>(window, u"按钮开始查询")->click();

    ASSERT_EQ(list.RowCount(), 1);
    EXPECT_EQ(list.CellText(0, kKeywordColumn), "new");
    // The first pass writes after the events have run, so it reads the imported keyword "new" from
    // row 0.
    EXPECT_EQ(list.CellText(0, kResultColumn), "new1"); // row 0 is the imported row now
    window.Model().AnnouncePendingRows();
    // Writes to rows past the end did not add rows: after announcing, the model still has one row.
    EXPECT_EQ(window.Model().rowCount(), 1);
}

TEST_F(MainWindowTest, TrayClicks) {
    MainWindow window(Wiring());
    QSignalSpy ends(&window, &MainWindow::programEnds);
    window.show();
    EXPECT_EQ(window.Tray().ToolTip(), QStringLiteral(u"栎澜排名通"));

    // A left click toggles the window between hidden and shown.
    window.OnTrayNotify(TrayClick::Left);
    EXPECT_FALSE(window.isVisible());
    window.OnTrayNotify(TrayClick::Left);
    EXPECT_TRUE(window.isVisible());

    // The fake answers the exit question with false; the window stays open and programEnds is not
    // emitted.
    boxes.answers = {false};
    window.OnTrayNotify(TrayClick::Right);
    ASSERT_EQ(boxes.questions.size(), 1u);
    EXPECT_EQ(boxes.questions[0].text, Gbk("是否退出程序？"));
    EXPECT_EQ(boxes.questions[0].title, "");
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(ends.count(), 0);

    // Answering true hides the window and emits programEnds exactly once.
    boxes.answers = {true};
    window.OnTrayNotify(TrayClick::Right);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(ends.count(), 1);
}

} // namespace
} // namespace lilan
