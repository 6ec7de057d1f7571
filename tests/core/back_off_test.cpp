/*
 * Tests how a query run backs off when the simulated engine refuses or fails. It covers each
 * failure's recorded cause and final message, cool-downs that end with a throttle's penalty,
 * cool-downs used up before a row fails, a stop during a cool-down, and a proxy pool that rests a
 * blocked proxy while the others go on. FakeTime replaces the sleeper and the run clock, and the
 * simulator gets the same clock, so waits of minutes pass at once and the throttle window sees the
 * same time. BackOffTest wires an AppState, fake window parts and a recorder into RunQuery. The
 * last two tests call ProxyPool and JitteredMs directly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "core/app_state.h"
#include "core/proxy_pool.h"
#include "core/query_run.h"
#include "search_simulator.h"
#include "support/fake_events.h"
#include "support/fake_window.h"
#include "support/gbk.h"

namespace lilan {
namespace {

using sim::RankedSite;
using sim::ShowAs;
using test::Gbk;
using test::Utf8;

// One fake time for the simulator's limit and the run's cool-downs; every
// sleep of the run moves it on, so minutes of waiting take no time.
class FakeTime final : public Sleeper {
public:
    // Installs itself as the sleeper and a clock reading the shared counter, keeping the previous
    // ones for the destructor to restore; nested FakeTime objects must therefore end in reverse
    // order of creation.
    FakeTime() : previousSleeper_(InstallSleeper(this)) {
        previousClock_ = InstallRunClock([now = now_] { return std::chrono::milliseconds(now->load()); });
    }
    ~FakeTime() override {
        InstallSleeper(previousSleeper_);
        InstallRunClock(previousClock_);
    }
    // Nothing waits: a sleep only moves the shared clock on and adds to the total slept.
    void SleepMs(int ms) override {
        *now_ += ms;
        slept += ms;
    }
    // The lambda holds the shared_ptr, so the clock stays valid in whoever keeps it.
    std::function<std::chrono::milliseconds()> Clock() const {
        return [now = now_] { return std::chrono::milliseconds(now->load()); };
    }
    long long Now() const { return now_->load(); }

    long long slept = 0;

private:
    // Atomic because the clock can be read from threads other than the one that sleeps.
    std::shared_ptr<std::atomic<long long>> now_ = std::make_shared<std::atomic<long long>>(0);
    Sleeper* previousSleeper_;
    RunClock previousClock_;
};

// Every row's keywords are found; what differs is how the engine pushes back.
class BackOffTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* site : {"http://a.example", "http://b.example"})
            config.rankings[site].push_back(RankedSite{1, site + 7, ShowAs::Shown, ""});
        config.rankings["alpha"].push_back(RankedSite{3, "a.example", ShowAs::Shown, ""});
        config.rankings["beta"].push_back(RankedSite{4, "b.example", ShowAs::Shown, ""});
        config.clock = time.Clock();
        caption.text = Gbk("开始查询");
        options.intervalText = "0";
        app.deployment.intervalJitterPercent = 0;
        app.deployment.requestTimeoutSeconds = 1;
    }
    // The server is built from config as it stands, so every change to config has to come before
    // this call.
    void Start() {
        server = std::make_unique<sim::SearchSimulator>(config);
        const int port = server->Start();
        ASSERT_GT(port, 0);
        app.deployment.searchHost = "127.0.0.1:" + std::to_string(port);
    }
    // Run passes the recorder and pool-state caption. ClickStop's second RunQuery, with neither,
    // acts as the stop button while a run is under way.
    void Run() {
        QueryWindow window{list, options, caption, dialogs, &recorder};
        window.poolState = &poolState;
        RunQuery(app, window);
    }
    void ClickStop() {
        QueryWindow window{list, options, caption, dialogs};
        RunQuery(app, window);
    }
    // Address of the simulator's nth proxy port.
    std::string Proxy(int n) const { return "127.0.0.1:" + std::to_string(server->ProxyPorts()[n]); }

    // Keeps each finished row so a test can inspect its checks' outcome and failure cause.
    class Recorder final : public RunRecorder {
    public:
        void RunStarted(const RunInfo&) override {}
        void RowFinished(const RowCheck& row) override { rows.push_back(row); }
        void RunEnded(bool) override {}
        std::vector<RowCheck> rows;
    };

    FakeTime time;
    sim::SimConfig config;
    std::unique_ptr<sim::SearchSimulator> server;
    AppState app;
    test::FakeResultsList list;
    test::FakeOptions options;
    test::RecordingCaption caption;
    MemoryCaption poolState;
    test::FakeDialogs dialogs;
    test::CountingEventPump pump;
    Recorder recorder;
};

TEST_F(BackOffTest, EachFailureIsRecordedWithItsCause) {
    struct Case {
        const char* name;
        const char* fault;   // on every search; empty: the limit refuses
        sim::BlockForm form; // with the limit
        FailureCause cause;
        const char* endLine;
    };
    const Case cases[] = {
        {"verification page", "verify", sim::BlockForm::Page, FailureCause::Verification,
         "1 行查询失败：搜索引擎要求验证。请加大访问间隔或使用代理。"},
        {"redirect to the captcha", "", sim::BlockForm::Redirect, FailureCause::Verification,
         "1 行查询失败：搜索引擎要求验证。请加大访问间隔或使用代理。"},
        {"verification page for too many searches", "", sim::BlockForm::Page, FailureCause::Verification,
         "1 行查询失败：搜索引擎要求验证。请加大访问间隔或使用代理。"},
        {"server error", "500", sim::BlockForm::Page, FailureCause::HttpStatus,
         "1 行查询失败：搜索引擎返回了错误状态。请稍后再试。"},
        {"reset", "reset", sim::BlockForm::Page, FailureCause::Connection,
         "1 行查询失败：连接失败或超时。请检查网络和代理。"},
        {"stall", "stall", sim::BlockForm::Page, FailureCause::Connection,
         "1 行查询失败：连接失败或超时。请检查网络和代理。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A named fault hits every search, inclusion included, so both rows fail; under the
        // throttle alone the first row can pass within its two searches, hence failedRows below.
        if (*c.fault)
            config.fault = *sim::ParseFault(c.fault);
        else
            config.throttle = {.searches = 2, .windowSeconds = 60, .penaltySeconds = 100000, .form = c.form};
        // 3000 ms is past the 1 s request timeout, so a stall ends as a connection failure.
        config.stallMs = 3000;
        Start();
        // The first row may get through before the limit; the second cannot.
        list.rows = {{"alpha", "http://a.example", ""}, {"beta", "http://b.example", ""}};
        recorder.rows.clear();
        dialogs.messages.clear();
        Run();
        EXPECT_EQ(Utf8(list.rows[1][2]), "查询失败");
        ASSERT_EQ(recorder.rows.size(), 2u);
        // The second row's first check; the throttled or faulty page must be unreadable, not a
        // ranking.
        const KeywordCheck& failed = recorder.rows[1].checks.front();
        EXPECT_EQ(failed.outcome, kPageUnreadable);
        EXPECT_EQ(failed.reading.cause, c.cause);
        const int failedRows = *c.fault ? 2 : 1;
        std::string expected = std::string(c.endLine);
        // The message starts with the failed-row count, so replacing its first character turns "1
        // ..." into "2 ..." for the fault cases.
        expected.replace(0, 1, std::to_string(failedRows));
        EXPECT_EQ(Utf8(dialogs.messages.at(0).text), "查询完毕！\n" + expected);
        // Drops the server and resets config; the next case's Start builds a fresh server.
        server.reset();
        config.fault = sim::Fault::None;
        config.throttle = {};
    }
}

TEST_F(BackOffTest, CoolDownsEndWhenThePenaltyEnds) {
    config.throttle = {.searches = 2, .windowSeconds = 60, .penaltySeconds = 150, .form = sim::BlockForm::Page};
    Start();
    list.rows = {{"alpha", "http://a.example", ""}, {"beta", "http://b.example", ""}};
    Run();
    EXPECT_EQ(Utf8(list.rows[0][2]), "(alpha)第3位");
    EXPECT_EQ(Utf8(list.rows[1][2]), "(beta)第4位");
    // Refused at 0 s, again after 60 s, answered after 60 + 120 s: no
    // cool-down beyond the penalty's end but the one that spans it.
    EXPECT_EQ(server->Stats().front().blocked, 2);
    // Not answered before the 150 s penalty ends, and done within one default 60 s cool-down after
    // 181 s.
    EXPECT_GE(time.Now(), 150000);
    EXPECT_LT(time.Now(), 181000 + 60000);
    // The caption counted the wait down, second by second.
    const auto& shown = caption.history;
    // Both ends of the countdown must have been shown.
    EXPECT_NE(std::find(shown.begin(), shown.end(), Gbk("等待验证解除 60 秒")), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), Gbk("等待验证解除 1 秒")), shown.end());
    EXPECT_EQ(dialogs.messages.at(0).text, Gbk("查询完毕！"));
}

TEST_F(BackOffTest, CoolDownsAreSpentThenTheRowFails) {
    config.throttle = {.searches = 1, .windowSeconds = 60, .penaltySeconds = 100000, .form = sim::BlockForm::Page};
    app.deployment.cooldowns = 3;
    app.deployment.cooldownSeconds = 10;
    app.deployment.cooldownMaxSeconds = 25;
    Start();
    list.rows = {{"alpha", "http://a.example", ""}};
    Run();
    EXPECT_EQ(Utf8(list.rows[0][2]), "(alpha)查询失败");
    // The keyword after the inclusion request: four refusals, three waits of
    // 10, 20 and (at most) 25 s between them; the first half a second longer,
    // as one answer per cool-down is the pace the engine allowed.
    EXPECT_EQ(server->Stats().front().blocked, 4);
    // 55500 = 10500 + 20000 + 25000: the waits double from 10 s, the third is capped at 25 s, and
    // the first carries the extra 500 ms.
    EXPECT_EQ(time.slept, 55500);
}

TEST_F(BackOffTest, StopEndsACoolDownAtOnce) {
    config.throttle = {.searches = 1, .windowSeconds = 60, .penaltySeconds = 100000, .form = sim::BlockForm::Page};
    Start();
    list.rows = {{"alpha", "http://a.example", Gbk("旧")}};
    long long sleptAtClick = -1;
    // Called on every pump of events during the run; sleptAtClick makes the stop happen once, when
    // 55 s of the cool-down remain.
    pump.onPump = [&](int) {
        if (sleptAtClick < 0 && caption.text == Gbk("等待验证解除 55 秒")) {
            sleptAtClick = time.slept;
            ClickStop();
        }
    };
    Run();
    ASSERT_GE(sleptAtClick, 0);
    EXPECT_LE(time.slept - sleptAtClick, 10); // at most one more 10 ms step
    // A stop mid-row leaves the row's old text and restores the start caption; only the one
    // refusal reached the server.
    EXPECT_EQ(Utf8(list.rows[0][2]), "旧");
    EXPECT_EQ(caption.text, Gbk("开始查询"));
    EXPECT_EQ(server->Stats().front().blocked, 1);
}

TEST_F(BackOffTest, ThePoolGoesOnWhenOneProxyIsBlocked) {
    config.throttle = {.searches = 3, .windowSeconds = 60, .penaltySeconds = 100000, .form = sim::BlockForm::Page};
    config.proxyPorts = 3;
    Start();
    // proxy1 has asked too often already.
    list.rows = {{"", "http://a.example", ""}};
    options.inclusionOnly = true;
    options.useProxy = true;
    options.proxyText = Proxy(0);
    app.deployment.cooldowns = 0;
    // Four inclusion-only runs through the first proxy alone, with no cool-downs, exhaust its
    // three searches per 60 s, so the fourth is refused. Stats index 0 counts direct requests, so
    // proxy n is Stats()[n + 1].
    for (int i = 0; i < 4; ++i)
        Run();
    ASSERT_EQ(server->Stats()[1].blocked, 1);
    options.inclusionOnly = false;
    app.deployment.cooldowns = 4;

    // Three proxies; the second carries a user and password, and the list's spacing varies, as the
    // parser has to accept.
    options.proxyText = Proxy(0) + ";" + Proxy(1) + ",user,secret; " + Proxy(2);
    list.rows = {{"alpha", "http://a.example", ""}, {"beta", "http://b.example", ""}};
    Run();
    EXPECT_EQ(Utf8(list.rows[0][2]), "(alpha)第3位");
    EXPECT_EQ(Utf8(list.rows[1][2]), "(beta)第4位");
    const auto stats = server->Stats();
    EXPECT_EQ(stats[0].searches, 0); // nothing went around the pool
    EXPECT_EQ(stats[1].blocked, 2);  // refused once, then left to rest
    // The two rows' four searches all went through the other two proxies, and none of them was
    // refused.
    EXPECT_EQ(stats[2].searches + stats[3].searches, 4);
    EXPECT_EQ(stats[2].blocked + stats[3].blocked, 0);
    EXPECT_LT(time.Now(), 60000); // nobody waited for proxy1
    // The pool's state names the servers, never the password.
    const std::string state = Utf8(poolState.text);
    EXPECT_NE(state.find(Proxy(0) + " 休息至 "), std::string::npos) << state;
    EXPECT_NE(state.find("失败 1 次"), std::string::npos) << state;
    EXPECT_EQ(state.find("secret"), std::string::npos) << state;
}

TEST(ProxyPool, PausesBelongToEachProxy) {
    FakeTime time;
    Deployment deployment;
    deployment.intervalJitterPercent = 0;
    MemoryCaption caption;
    const int stop = 0;
    // Each member keeps its own pause: TakeTurn hands out the next member, waiting only if that
    // member is still pausing, and Pace starts the pause of the member just used. stop of 0 means
    // never stopped.
    ProxyPool pool(true, "p1;p2;p3", deployment);
    // Three proxies with a 3 s pause each: three requests at once, the fourth
    // after 3 s.
    for (int n = 0; n < 6; ++n) {
        const int member = pool.TakeTurn(caption, stop);
        EXPECT_EQ(pool.Proxy(member), "p" + std::to_string(n % 3 + 1));
        EXPECT_EQ(time.Now(), n < 3 ? 0 : 3000) << n;
        pool.Pace(3000, stop);
    }
    ProxyPool direct(false, "p1", deployment);
    // A pool built with proxies off hands out "-1" whatever its list holds.
    EXPECT_EQ(direct.Proxy(direct.TakeTurn(caption, stop)), "-1");
}

TEST(ProxyPool, JitterKeepsTheMean) {
    long long sum = 0;
    int low = 1 << 30, high = 0;
    for (int i = 0; i < 20000; ++i) {
        // 20000 draws at 30 % must stay within 700..1300, average 1000 within 10, and come within
        // 20 of both ends; 0 % must return the base unchanged.
        const int ms = JitteredMs(1000, 30);
        sum += ms;
        low = std::min(low, ms);
        high = std::max(high, ms);
    }
    EXPECT_NEAR(static_cast<double>(sum) / 20000, 1000, 10);
    EXPECT_GE(low, 700);
    EXPECT_LE(high, 1300);
    EXPECT_LT(low, 720);
    EXPECT_GT(high, 1280);
    EXPECT_EQ(JitteredMs(1000, 0), 1000);
}

} // namespace
} // namespace lilan
