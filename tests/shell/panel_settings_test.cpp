/*
 * Drives the main window offscreen over a settings file in a temporary folder and checks three
 * things: which panel values appear on first start, what bytes a close or save leaves in the file,
 * and what the window says when writing fails. Each test opens a SettingsStore on the path, then
 * Start hands the store, the scripted boxes and the URL recorder to MainWindow. Read snapshots the
 * whole panel by widget object names, so one EXPECT_EQ compares every control. ScriptedDialogs
 * records boxes instead of opening them, so outcomes are read from boxes.messages. A second store
 * opened on a path already held stands for a second copy that cannot write.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "settings/settings_path.h"
#include "settings/settings_store.h"
#include "shell/link_label.h"
#include "shell/main_window.h"
#include "shell/qt_text.h"
#include "shell/tray_icon.h"
#include "shell_test_support.h"
#include "support/fake_events.h"
#include "support/gbk.h"
#include "text/code_page.h"

namespace lilan {
namespace {

using test::Gbk;

// The window over a settings file in a folder of its own, as the program
// sets it up.
class PanelSettingsTest : public ::testing::Test {
protected:
    // OffscreenApp has to run before any widget exists. The settings path is built inside dir from
    // the same product name the window gets, so every test starts without a file.
    void SetUp() override {
        test::OffscreenApp();
        ASSERT_TRUE(dir.isValid());
        path = SettingsPath(dir.path().toStdString(), Gbk("栎澜排名通"));
    }

    // The window is shown and activated, and the test waits for activation, because a window that
    // was never activated keeps the stored values when it saves (see the last test). The window
    // keeps pointers to store, boxes and opener, so all three must outlive it.
    std::unique_ptr<MainWindow> Start(SettingsStore& store) {
        MainWindowSetup setup;
        setup.productName = Gbk("栎澜排名通");
        setup.settings = &store;
        setup.dialogs = &boxes;
        setup.urlOpener = &opener;
        auto window = std::make_unique<MainWindow>(std::move(setup));
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return window;
    }

    std::string FileBytes() const {
        // The path is in the program's text, so it is converted for std::ifstream. A missing file
        // leaves the stream empty and yields "", which the failed-close test compares against.
        std::ifstream in(GbkToUtf8Text(path), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    // Widgets are found by object name, given as UTF-16 literals; a missing name gives null, and
    // callers dereference the result directly.
    template <typename T> static T* Find(QWidget& window, const char16_t* name) {
        return window.findChild<T*>(QString::fromUtf16(name));
    }

    // One field per panel control, plus ipEnabled, which tracks whether the address box accepts
    // input. The defaulted operator== compares every field, so a single mismatch fails the whole
    // comparison.
    struct Panel {
        QString pages, interval, ip;
        bool inclusionOnly, unrankedOnly, newWindow, alwaysAddress, descriptive, proxy, rankedOnly, ipEnabled;
        bool operator==(const Panel&) const = default;
    };

    // The braced list fills Panel in declaration order, so the order of these lookups must match
    // the order of the fields above.
    static Panel Read(QWidget& w) {
        auto ticked = [&](const char16_t* name) { return Find<QCheckBox>(w, name)->isChecked(); };
        return {Find<QLineEdit>(w, u"编辑框查询最多页数")->text(),
                Find<QLineEdit>(w, u"编辑框百度访问间隔")->text(),
                Find<QLineEdit>(w, u"编辑框ip")->text(),
                ticked(u"选择框只查询是否收录"),
                ticked(u"选择框只未收录"),
                ticked(u"选择框锚文本新页面打开"),
                ticked(u"选择框使用网址"),
                ticked(u"选择框显示文字"),
                ticked(u"选择框代理"),
                ticked(u"选择框有排名"),
                Find<QLineEdit>(w, u"编辑框ip")->isEnabled()};
    }

    QTemporaryDir dir;
    std::string path;
    test::ScriptedDialogs boxes;
    test::RecordingUrlOpener opener;
};

TEST_F(PanelSettingsTest, FirstStartShowsTheDefaultsAndCloseKeepsTheChangesForTheNext) {
    {
        // No file exists yet on first start, so the panel shows the built-in defaults: "1" page,
        // interval "3000", an empty address, and the boxes as listed.
        SettingsStore store;
        store.OpenFile(path);
        auto window = Start(store);
        const Panel defaults{
            QStringLiteral("1"), QStringLiteral("3000"), QString(), false, true, true, false, true, false, false, true};
        EXPECT_EQ(Read(*window), defaults);

        Find<QLineEdit>(*window, u"编辑框查询最多页数")->setText(QStringLiteral("abc")); // kept as typed
        Find<QLineEdit>(*window, u"编辑框百度访问间隔")->setText(QStringLiteral("500"));
        Find<QLineEdit>(*window, u"编辑框ip")->setText(QStringLiteral(u"127.0.0.1:8080"));
        Find<QCheckBox>(*window, u"选择框代理")->click();
        Find<QCheckBox>(*window, u"选择框显示文字")->click();
        Find<QCheckBox>(*window, u"选择框使用网址")->click();
        Find<QCheckBox>(*window, u"选择框有排名")->click();
        // Closing saves the panel. The store goes out of scope at the closing brace, before the
        // file is read below.
        window->close();
        EXPECT_TRUE(boxes.messages.empty()); // closing says nothing when the save worked
    }
    // One section header, CRLF between lines and none after the last one, and ticks written as 真
    // or 假. "选择框有排名" has no line, so its click is lost, and the non-numeric "abc" is stored
    // unchanged.
    EXPECT_EQ(FileBytes(), Gbk("[基本配置]\r\n"
                               "ip=127.0.0.1:8080\r\n"
                               "选择框代理=真\r\n"
                               "选择框显示文字=假\r\n"
                               "选择框使用网址=真\r\n"
                               "选择框锚文本新页面打开=真\r\n"
                               "选择框只未收录=真\r\n"
                               "选择框只查询是否收录=假\r\n"
                               "访问间隔=500\r\n"
                               "查询页数=abc"));

    // A fresh store and window over the same file read back what the first run wrote.
    SettingsStore store;
    store.OpenFile(path);
    auto window = Start(store);
    // "只导出有排名的" is not kept; the address box stays enabled until "代理" is clicked.
    const Panel saved{QStringLiteral("abc"),
                      QStringLiteral("500"),
                      QStringLiteral("127.0.0.1:8080"),
                      false,
                      true,
                      true,
                      true,
                      false,
                      true,
                      false,
                      true};
    // Only 代理 and rankedOnly differ from what the first run left on screen: 代理 is read back
    // ticked, while rankedOnly returns to its default false.
    EXPECT_EQ(Read(*window), saved);
}

// The save command may come from the picture button or the link; either way it shows exactly one
// box, and the box tells success from failure.
TEST_F(PanelSettingsTest, SaveCommandReportsWhetherTheFileWasWritten) {
    SettingsStore owner; // holds the file: a second copy may not write it
    ASSERT_TRUE(owner.OpenFile(path));
    SettingsStore readOnly;
    // Opening a path another store holds returns false, but the store can still back a window;
    // that window's saves then fail.
    EXPECT_FALSE(readOnly.OpenFile(path));

    struct Case {
        SettingsStore* store;
        bool useLink;
        std::string message;
        MessageIcon icon;
    };
    // Success shows no icon and failure shows a warning; both use the default title, which reaches
    // ScriptedDialogs as "".
    const Case cases[] = {
        {&owner, false, Gbk("保存完毕！"), MessageIcon::None},
        {&owner, true, Gbk("保存完毕！"), MessageIcon::None},
        {&readOnly, false, Gbk("保存失败！配置文件无法写入，本次的设置没有保存。"), MessageIcon::Warning},
    };
    for (const Case& c : cases) {
        // The window is loop-local, so each case gets a fresh window and the previous one is
        // destroyed at the end of the iteration.
        boxes.messages.clear();
        auto window = Start(*c.store);
        Find<QLineEdit>(*window, u"编辑框百度访问间隔")->setText(QStringLiteral("1234"));
        // A mouse press on the LinkLabel is enough to trigger the save.
        if (c.useLink)
            QTest::mousePress(Find<LinkLabel>(*window, u"链接保存配置"), Qt::LeftButton);
        else
            Find<QToolButton>(*window, u"图片保存配置")->click();
        ASSERT_EQ(boxes.messages.size(), 1u);
        EXPECT_EQ(boxes.messages[0].text, c.message);
        EXPECT_EQ(boxes.messages[0].title, ""); // the default "信息："
        EXPECT_EQ(boxes.messages[0].icon, c.icon);
    }
    // The owner's two saves leave the typed interval in the file.
    EXPECT_NE(FileBytes().find(Gbk("访问间隔=1234")), std::string::npos);
}

// A close whose save fails still hides the window, after one warning box.
TEST_F(PanelSettingsTest, ClosingWithAFailedSaveSaysSo) {
    SettingsStore owner;
    ASSERT_TRUE(owner.OpenFile(path));
    SettingsStore readOnly;
    readOnly.OpenFile(path);
    auto window = Start(readOnly);
    window->close();
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_EQ(boxes.messages[0].text, Gbk("配置保存失败！配置文件无法写入，本次的设置将会丢失。"));
    EXPECT_FALSE(window->isVisible());
    // The owner never saved and the read-only store could not write, so the file holds no bytes.
    EXPECT_EQ(FileBytes(), "");
}

// A right click on the tray asks a yes/no question; the scripted true answer exits, and the exit
// saves the panel before hiding, with no box of its own.
TEST_F(PanelSettingsTest, TrayExitSavesFirst) {
    SettingsStore store;
    store.OpenFile(path);
    auto window = Start(store);
    Find<QLineEdit>(*window, u"编辑框查询最多页数")->setText(QStringLiteral("7"));
    boxes.answers = {true};
    window->OnTrayNotify(TrayClick::Right);
    EXPECT_FALSE(window->isVisible());
    EXPECT_NE(FileBytes().find(Gbk("查询页数=7")), std::string::npos);
    EXPECT_TRUE(boxes.messages.empty());
}

TEST_F(PanelSettingsTest, TheStoreWarnsInTheWindowsBoxesWhileTheWindowLives) {
    // Lines that hold the section's header but not at a line start make the
    // header search long enough to let events run; reloading the file there
    // takes every inserted header away again, so each write gives up.
    std::string file = "[A]\r\n";
    // Each of the 600 lines carries the header text after a key, so a search for the real header
    // passes many false matches.
    for (int i = 0; i < 600; ++i)
        file += "v" + std::to_string(i) + "=x" + Gbk("[基本配置]") + "\r\n";
    {
        std::ofstream out(GbkToUtf8Text(path), std::ios::binary);
        out << file;
    }
    SettingsStore store;
    ASSERT_TRUE(store.OpenFile(path));
    auto window = Start(store);
    boxes.messages.clear();
    test::CountingEventPump pump;
    // Every pump reloads the file, which discards whatever header a write had just inserted, so
    // each write fails in turn.
    pump.onPump = [&](int) {
        store.LoadFile(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(10)); // past the pump's throttle
    };
    // Waiting here lets the first pump inside the save run rather than be throttled.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Find<QToolButton>(*window, u"图片保存配置")->click();
    // The store's own warning comes first, under its own title, and the save's failure message
    // comes last.
    ASSERT_GE(boxes.messages.size(), 3u);
    EXPECT_EQ(boxes.messages.front().title, Gbk("栎澜："));
    EXPECT_EQ(boxes.messages.front().text, Gbk("配置模块出现意外，可能导致无法正常保存！详情请咨询栎澜。"));
    EXPECT_EQ(boxes.messages.front().icon, MessageIcon::Warning);
    EXPECT_EQ(boxes.messages.back().text, Gbk("保存失败！配置文件无法写入，本次的设置没有保存。"));

    // Once the window is destroyed, store failures no longer show boxes through it, so the failing
    // WriteText below leaves messages empty.
    window.reset(); // its boxes go with it
    boxes.messages.clear();
    store.SetSection(Gbk("基本配置"));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(store.WriteText("k", "1"));
    EXPECT_TRUE(boxes.messages.empty());
}

// A window built but never shown saves what it loaded on construction, so the stored 9 survives
// and also shows in its box.
TEST_F(PanelSettingsTest, AWindowNeverActivatedDoesNotOverwriteTheStoredValues) {
    {
        SettingsStore store;
        store.OpenFile(path);
        store.SetSection(Gbk("基本配置"));
        store.WriteText(Gbk("查询页数"), "9");
    }
    SettingsStore store;
    store.OpenFile(path);
    MainWindowSetup setup;
    setup.settings = &store;
    setup.dialogs = &boxes;
    MainWindow window(std::move(setup)); // never shown
    EXPECT_TRUE(window.SaveSettings());
    EXPECT_NE(FileBytes().find(Gbk("查询页数=9")), std::string::npos);
    EXPECT_EQ(Find<QLineEdit>(window, u"编辑框查询最多页数")->text(), QStringLiteral("9"));
}

} // namespace
} // namespace lilan
