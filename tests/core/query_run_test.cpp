/*
 * Tests RunQuery end to end against the search simulator. It covers how results are read from
 * several page styles and written to the list, inclusion answers, skipped rows, page-count checks,
 * the timing of pauses between requests, and failures told apart from absence. It also covers the
 * stop button during paging, during a hanging request and during a long pause. RhythmSleeper
 * replaces the sleeper, recording each sleep with the simulator's request count without waiting,
 * and TestRecorder logs the recorder callbacks in order. The fixture fills config, Start builds
 * the server and sleeper, Run calls RunQuery with fake window parts, and ClickStop calls it again
 * from inside a pump callback.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "core/deployment.h"
#include "core/query_run.h"
#include "core/result_page_reader.h"
#include "search_simulator.h"
#include "support/fake_events.h"
#include "support/fake_window.h"
#include "support/gbk.h"
#include "window/event_pump.h"

namespace lilan {
namespace {

using sim::Fault;
using sim::RankedSite;
using sim::ShowAs;
using test::Gbk;
using test::Utf8;

using TestCaption = test::RecordingCaption;

// Records each sleep together with how many requests the simulator had seen.
class RhythmSleeper final : public Sleeper {
public:
    // Installs itself on construction and restores the previous sleeper on destruction; it holds a
    // reference to the server it reads.
    explicit RhythmSleeper(const sim::SearchSimulator& server) : server_(server), previous_(InstallSleeper(this)) {}
    ~RhythmSleeper() override { InstallSleeper(previous_); }
    // Records instead of sleeping, so the run goes on at once.
    void SleepMs(int ms) override { sleeps.emplace_back(server_.RequestCount(), ms); }

    // Pause time slept before each search request (and, last, after the
    // final one), counting only "/s?" requests.
    std::vector<long long> BeforeSearches(const std::vector<std::string>& log) const {
        // searchesBefore[i] counts "/s?" requests among the first i logged. A sleep taken after
        // "seen" requests is charged to the next search, and the last slot takes sleeps after the
        // final search. For a log of search, link, search: 0,1,1,2, so a sleep at seen = 2 falls
        // to out[1].
        std::vector<int> searchesBefore(log.size() + 1, 0);
        for (std::size_t i = 0; i < log.size(); ++i)
            searchesBefore[i + 1] = searchesBefore[i] + (log[i].find("/s?") != std::string::npos ? 1 : 0);
        std::vector<long long> out(static_cast<std::size_t>(searchesBefore.back()) + 1, 0);
        for (const auto& [seen, ms] : sleeps)
            out[static_cast<std::size_t>(searchesBefore[static_cast<std::size_t>(seen)])] += ms;
        return out;
    }
    // Each pair is the request count when the sleep began and its length in ms.
    std::vector<std::pair<int, int>> sleeps;

private:
    const sim::SearchSimulator& server_;
    Sleeper* previous_;
};

// What the run handed to its recorder, in order.
class TestRecorder final : public RunRecorder {
public:
    void RunStarted(const RunInfo&) override { events.push_back("started"); }
    void RowFinished(const RowCheck& row) override { events.push_back("row " + std::to_string(row.row)); }
    void RunEnded(bool stopped) override { events.push_back(stopped ? "stopped" : "ended"); }
    std::vector<std::string> events;
};

constexpr const char* kSite = "http://site-a.example";

class QueryRunTest : public ::testing::Test {
protected:
    void Start() {
        // The old sleeper refers to the old server, so it is removed before that server is
        // replaced.
        sleeper.reset();
        server = std::make_unique<sim::SearchSimulator>(config);
        const int port = server->Start();
        ASSERT_GT(port, 0);
        app.deployment.searchHost = "127.0.0.1:" + std::to_string(port);
        app.deployment.intervalJitterPercent = 0; // the rhythm to the millisecond
        caption.text = Gbk("开始查询");
        sleeper = std::make_unique<RhythmSleeper>(*server);
    }

    // Every row's inclusion search (the address itself) finds the site first.
    void Indexed(const std::string& address = kSite) {
        config.rankings[address].push_back(RankedSite{1, "site-a.example", ShowAs::Shown, ""});
    }
    // Puts site-a.example at the given position for the word, shown the given way.
    void Rank(const std::string& word, int position, ShowAs how = ShowAs::Shown, const std::string& title = "") {
        config.rankings[word].push_back(RankedSite{position, "site-a.example", how, title});
    }

    void Run() {
        QueryWindow window{list, options, caption, dialogs, &recorder};
        RunQuery(app, window);
    }

    // The stop button, pressed from inside the run.
    void ClickStop() {
        QueryWindow window{list, options, caption, dialogs};
        RunQuery(app, window);
    }

    // Counts logged requests containing part, such as "word=beta&pn=20".
    int RequestsMatching(const std::string& part) const {
        const auto log = server->RequestLog();
        return static_cast<int>(
            std::count_if(log.begin(), log.end(), [&](const std::string& r) { return r.find(part) != r.npos; }));
    }

    // The row's result column, converted to UTF-8.
    std::string Result(int row = 0) const { return Utf8(list.rows[static_cast<std::size_t>(row)][2]); }

    sim::SimConfig config;
    std::unique_ptr<sim::SearchSimulator> server;
    AppState app;
    test::FakeResultsList list;
    test::FakeOptions options;
    TestCaption caption;
    test::FakeDialogs dialogs;
    test::CountingEventPump pump;
    std::unique_ptr<RhythmSleeper> sleeper;
    TestRecorder recorder;
};

TEST_F(QueryRunTest, PositionsAndForms) {
    struct Case {
        const char* name;
        sim::MarkupStyle style;
        ShowAs how;
        bool descriptive;
        const char* expected;
    };
    // alpha is on page 1 at 3 and beta on page 2 at 25; gamma is never found, so it is out of
    // range within two pages, -1 in numeric form. Each entry style must still yield these
    // positions.
    const Case cases[] = {
        {"modern shown", sim::MarkupStyle::Modern, ShowAs::Shown, true, "(alpha)第3位 (beta)第25位 (gamma)超出范围"},
        {"modern numeric", sim::MarkupStyle::Modern, ShowAs::Shown, false, "3 25 -1"},
        {"classic shown", sim::MarkupStyle::Classic, ShowAs::Shown, true, "(alpha)第3位 (beta)第25位 (gamma)超出范围"},
        {"trailing slash", sim::MarkupStyle::Classic, ShowAs::ShownSlash, false, "3 25 -1"},
        {"table fallback", sim::MarkupStyle::Table, ShowAs::Shown, false, "3 25 -1"},
        {"mu only", sim::MarkupStyle::Modern, ShowAs::MuOnly, false, "3 25 -1"},
        {"redirect only", sim::MarkupStyle::Classic, ShowAs::RedirectOnly, false, "3 25 -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // config is cleared each case, and rankings must be added before Start copies them into
        // the server.
        config = {};
        config.style = c.style;
        Indexed();
        Rank("alpha", 3, c.how);
        Rank("beta", 25, c.how);
        Start();
        list.rows = {{Gbk("alpha beta gamma"), kSite, Gbk("旧")}};
        options.descriptive = c.descriptive;
        options.pageLimitText = "2";
        Run();
        EXPECT_EQ(Result(), c.expected);
        // pn is a result offset: page 2 is pn=20 and page 3 is pn=40, so gamma's pn=40 would be
        // past the two-page limit.
        EXPECT_EQ(RequestsMatching("word=alpha&pn=20"), 0); // found on page 1: page 2 not asked
        EXPECT_EQ(RequestsMatching("word=beta&pn=20"), 1);
        EXPECT_EQ(RequestsMatching("word=gamma&pn=40"), 0);
        EXPECT_EQ(Utf8(caption.text), "开始查询");
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(Utf8(dialogs.messages[0].text), "查询完毕！");
        EXPECT_EQ(Utf8(list.columnTitles[0]), "关键词");
        EXPECT_EQ(Utf8(list.columnTitles[1]), "网址");
        // The list, dialogs and server are reset so the next case starts clean.
        list = {};
        dialogs = {};
        server.reset();
    }
}

TEST_F(QueryRunTest, RealAddressOnTheEntrySavesLinkRequests) {
    // The address's inclusion entry and alpha's entry both show the site only through mu, and a
    // match on it needs no /link request.
    config.rankings[kSite].push_back(RankedSite{1, "site-a.example", ShowAs::MuOnly, ""});
    Rank("alpha", 7, ShowAs::MuOnly);
    Start();
    list.rows = {{"alpha", kSite, ""}};
    Run();
    EXPECT_EQ(Result(), "(alpha)第7位");
    EXPECT_EQ(RequestsMatching("/link"), 0);

    // Without mu (older pages) the same entries need the second pass.
    config.withMu = false;
    server.reset();
    list.rows = {{"alpha", kSite, ""}};
    Start();
    Run();
    EXPECT_EQ(Result(), "未收录"); // mu-only entries show nothing else, and their links give no Location
}

TEST_F(QueryRunTest, InclusionAnswers) {
    struct Case {
        const char* name;
        bool indexed, inclusionOnly, descriptive;
        const char* keywords;
        const char* expected;
    };
    const Case cases[] = {
        {"not indexed", false, false, true, "alpha", "未收录"},
        {"not indexed numeric", false, false, false, "alpha", "0"},
        {"inclusion only", true, true, true, "alpha", "已收录"},
        {"inclusion only numeric", true, true, false, "", "1"},
        {"inclusion only, not indexed", false, true, false, "", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config = {};
        // Not indexed means the address search returns an empty page. In every case no keyword is
        // searched: an unindexed row stops after inclusion, and inclusion-only never goes further.
        if (c.indexed)
            Indexed();
        else
            config.emptyWords.insert(kSite);
        Start();
        list.rows = {{Gbk(c.keywords), kSite, ""}};
        options.inclusionOnly = c.inclusionOnly;
        options.descriptive = c.descriptive;
        Run();
        EXPECT_EQ(Result(), c.expected);
        EXPECT_EQ(RequestsMatching("word=alpha"), 0);
        list = {};
        server.reset();
    }
}

TEST_F(QueryRunTest, SkippedRowsKeepTheirText) {
    Indexed();
    Start();
    // A row missing its keyword or its address, or holding only spaces, is skipped without any
    // request and keeps its old text.
    list.rows = {{"alpha", "", Gbk("旧一")}, {"", kSite, Gbk("旧二")}, {"  ", "  ", Gbk("旧三")}};
    Run();
    EXPECT_EQ(Result(0), "旧一");
    EXPECT_EQ(Result(1), "旧二");
    EXPECT_EQ(Result(2), "旧三");
    EXPECT_EQ(server->RequestCount(), 0);
    EXPECT_EQ(Utf8(dialogs.messages.at(0).text), "查询完毕！");
}

TEST_F(QueryRunTest, EmptyListStillEndsTheRun) {
    Start();
    Run();
    // Even with no rows the caption switches to the stop text and back, and the done dialog shows.
    EXPECT_EQ(Utf8(caption.history.at(0)), "停止查询");
    EXPECT_EQ(Utf8(caption.text), "开始查询");
    EXPECT_EQ(Utf8(list.columnTitles[0]), "关键词");
    EXPECT_EQ(Utf8(dialogs.messages.at(0).text), "查询完毕！");
}

TEST_F(QueryRunTest, DoubledSpaceSearchesTheAddress) {
    Indexed();
    Rank("alpha", 3);
    Rank("beta", 4);
    Start();
    list.rows = {{"alpha  beta", kSite, ""}};
    Run();
    // The empty word between the two spaces is searched as the site's address, which Indexed ranks
    // first.
    EXPECT_EQ(Result(), std::string("(alpha)第3位 (") + kSite + ")第1位 (beta)第4位");
}

TEST_F(QueryRunTest, PageCountBelowOneDoesNotStart) {
    Indexed();
    Rank("alpha", 3);
    Start();
    for (const char* pages : {"abc", "0", "-3", ""}) {
        SCOPED_TRACE(pages);
        list.rows = {{"alpha", kSite, Gbk("旧")}};
        options.pageLimitText = pages;
        dialogs = {};
        Run();
        ASSERT_EQ(dialogs.messages.size(), 1u);
        // A bad count is rejected before the run starts: one dialog, no caption change, no
        // request, no recorder call.
        EXPECT_EQ(Utf8(dialogs.messages[0].text), "查询最多页数须为 1 或更大的数字。");
        EXPECT_TRUE(caption.history.empty()); // never "停止查询"
        EXPECT_EQ(Result(), "旧");
        EXPECT_EQ(server->RequestCount(), 0);
        EXPECT_TRUE(recorder.events.empty());
    }
    // Inclusion only asks no keyword pages: the count does not matter.
    options.inclusionOnly = true;
    dialogs = {};
    Run();
    EXPECT_EQ(Result(), "已收录");
    EXPECT_EQ(Utf8(dialogs.messages.at(0).text), "查询完毕！");
}

TEST_F(QueryRunTest, RequestRhythm) {
    Indexed();
    Rank("alpha", 25);
    Rank("beta", 2);
    Start();
    list.rows = {{"alpha beta", kSite, ""}};
    options.pageLimitText = "2";
    options.intervalText = "3000";
    Run();
    EXPECT_EQ(Result(), "(alpha)第25位 (beta)第2位");
    // Inclusion, then the interval after the split; alpha page 1, its
    // interval and 50 ms; alpha page 2 (found), beta page 1 right after it,
    // then beta's interval.
    const std::vector<long long> expected = {0, 3000, 3050, 0, 3000};
    EXPECT_EQ(sleeper->BeforeSearches(server->RequestLog()), expected);
}

TEST_F(QueryRunTest, NoPauseAfterTheLastPageOfAKeyword) {
    Indexed();
    Start();
    list.rows = {{"gamma delta", kSite, ""}};
    options.pageLimitText = "2";
    options.intervalText = "3000";
    Run();
    EXPECT_EQ(Result(), "(gamma)超出范围 (delta)超出范围");
    // 50 ms only between two pages of one keyword.
    const std::vector<long long> expected = {0, 3000, 3050, 0, 3050, 0};
    EXPECT_EQ(sleeper->BeforeSearches(server->RequestLog()), expected);
}

TEST_F(QueryRunTest, ResultColumnTitleShowsTheRowCount) {
    Indexed();
    Start();
    list.rows = {{"alpha", kSite, ""}, {"", "", ""}, {"beta", kSite, ""}};
    options.intervalText = "0";
    std::set<std::string> titles;
    pump.onPump = [&](int) { titles.insert(Utf8(list.columnTitles[2])); };
    Run();
    // The title shows the row's number over the total; the skipped row 2 never shows "2/3", and
    // the plain title returns at the end.
    EXPECT_EQ(titles, (std::set<std::string>{"排名 1/3", "排名 3/3"}));
    EXPECT_EQ(Utf8(list.columnTitles[2]), "排名");
    EXPECT_EQ(Utf8(caption.text), "开始查询");
}

TEST_F(QueryRunTest, TitleRowOnTheEnginesOwnDomain) {
    // The row's own page is a result page of the simulator, so its title is
    // "zzz_百度搜索"; entries carrying that title match without any link.
    const std::string title = "zzz_百度搜索";
    config.rankings[title].push_back(RankedSite{2, "other.example", ShowAs::TitleOnly, title});
    config.rankings["alpha"].push_back(RankedSite{4, "other.example", ShowAs::TitleOnly, title});
    Start();
    // The simulator's host counts as the engine's own domain, so the row's page title, not a link,
    // is matched against entries.
    app.deployment.ownDomain = "127.0.0.1";
    const std::string address = "http://" + app.deployment.searchHost + "/s?rn=20&word=zzz&pn=0";
    list.rows = {{"alpha beta", address, ""}};
    Run();
    EXPECT_EQ(Result(), "(alpha)第4位 (beta)超出范围");
    EXPECT_EQ(RequestsMatching("/link"), 0);
    EXPECT_EQ(Utf8(app.echoedTitle), title);
    // The title the run read is kept in app.echoedTitle, and the row's address is left as it was.
    EXPECT_EQ(list.rows[0][1], address);
}

TEST_F(QueryRunTest, UnreadablePagesAreFailuresNotAbsence) {
    struct Case {
        const char* fault;
        bool onInclusion;
        bool descriptive;
        const char* expected;
    };
    // A fault on the inclusion search fails the whole row ("-2" in numeric form); a fault on one
    // keyword fails only that keyword while alpha is still found.
    const Case cases[] = {
        {"verify", true, true, "查询失败"},     {"500", true, false, "-2"},
        {"empty", true, true, "查询失败"},      {"reset", true, true, "查询失败"},
        {"stall-body", true, true, "查询失败"}, {"verify", false, true, "(fault-verify-k)查询失败 (alpha)第3位"},
        {"500", false, false, "-2 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        config = {};
        config.stallMs = 300; // a stall drops the connection quickly
        const std::string word = std::string("fault-") + c.fault + "-k";
        if (c.onInclusion)
            config.wordFaults[kSite] = *sim::ParseFault(c.fault);
        else
            Indexed();
        Rank("alpha", 3);
        Start();
        list.rows = {{c.onInclusion ? "alpha" : word + " alpha", kSite, ""}};
        options.descriptive = c.descriptive;
        options.pageLimitText = "3";
        Run();
        EXPECT_EQ(Result(), c.expected);
        if (!c.onInclusion) {
            // Three attempts; a verification page is asked again after each cool-down.
            const int asked = std::string(c.fault) == "verify" ? app.deployment.cooldowns + 1 : 3;
            EXPECT_EQ(RequestsMatching("word=" + word + "&pn=0"), asked);
            EXPECT_EQ(RequestsMatching("word=" + word + "&pn=20"), 0); // then no more paging
        }
        list = {};
        server.reset();
    }
}

TEST_F(QueryRunTest, StopDuringPagingKeepsTheRowsEarlierResult) {
    Indexed();
    Rank("gamma", 2);
    Start();
    list.rows = {
        {"gamma", kSite, Gbk("旧零")}, {"alpha beta", kSite, Gbk("(alpha)第9位 (beta)第4位")}, {"delta", kSite, ""}};
    options.pageLimitText = "3";
    bool clicked = false;
    pump.onPump = [&](int) {
        // rfind at 0 is a starts-with test; the caption starts with the keyword while it is paged.
        if (!clicked && Utf8(caption.text).rfind("alpha(", 0) == 0) {
            clicked = true;
            ClickStop();
        }
    };
    Run();
    EXPECT_TRUE(clicked);
    EXPECT_NE(std::find(caption.history.begin(), caption.history.end(), Gbk("停止中")), caption.history.end());
    EXPECT_EQ(Result(0), "(gamma)第2位");
    // Row 1 was stopped mid-row, so its old text stays; row 2 is never reached, and the recorder
    // sees only row 0.
    EXPECT_EQ(Result(1), "(alpha)第9位 (beta)第4位");   // not overwritten with a partial result
    EXPECT_EQ(RequestsMatching("word=alpha&pn=20"), 0); // no page after the stop
    EXPECT_EQ(RequestsMatching("word=beta"), 0);
    EXPECT_EQ(list.rows[2][2], "");
    EXPECT_EQ(Utf8(caption.text), "开始查询");
    EXPECT_EQ(Utf8(list.columnTitles[2]), "排名");
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"started", "row 0", "stopped"}));
}

// A host that accepts and never answers holds each request for minutes; the
// stop must end the run at once, with the finished rows kept.
TEST_F(QueryRunTest, StopAbandonsARequestThatNeverEnds) {
    Indexed();
    Rank("alpha", 3);
    config.wordFaults["beta"] = Fault::Stall;
    config.stallMs = 600000;
    Start();
    list.rows = {{"alpha", kSite, ""}, {"beta", kSite, Gbk("旧")}};
    options.intervalText = "0";
    std::chrono::steady_clock::time_point clickedAt{};
    pump.onPump = [&](int) {
        // Clicks once, as soon as beta's stalled request is logged; stallMs holds that request for
        // ten minutes.
        if (clickedAt == std::chrono::steady_clock::time_point{} && RequestsMatching("word=beta") > 0) {
            clickedAt = std::chrono::steady_clock::now();
            ClickStop();
        }
    };
    Run();
    ASSERT_NE(clickedAt, std::chrono::steady_clock::time_point{});
    // The stop must end the run well within real time, not wait out the request.
    EXPECT_LT(std::chrono::steady_clock::now() - clickedAt, std::chrono::seconds(5));
    EXPECT_EQ(RequestsMatching("word=beta"), 1); // no second attempt
    EXPECT_EQ(Result(0), "(alpha)第3位");
    EXPECT_EQ(Result(1), "旧");
    EXPECT_EQ(Utf8(dialogs.messages.at(0).text), "查询完毕！");
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"started", "row 0", "stopped"}));
}

TEST_F(QueryRunTest, StopEndsALongPause) {
    Indexed();
    Rank("alpha", 3);
    Start();
    list.rows = {{"alpha", kSite, Gbk("旧")}};
    options.intervalText = "600000";
    std::size_t sleepsAtClick = 0;
    pump.onPump = [&](int) {
        // The hundredth sleep step falls inside the 600000 ms pause before alpha, so alpha is
        // never searched.
        if (sleepsAtClick == 0 && sleeper->sleeps.size() == 100) {
            sleepsAtClick = sleeper->sleeps.size();
            ClickStop();
        }
    };
    Run();
    ASSERT_EQ(sleepsAtClick, 100u);
    EXPECT_LE(sleeper->sleeps.size(), sleepsAtClick + 1); // at most one more 10 ms step
    EXPECT_EQ(RequestsMatching("word=alpha"), 0);
    EXPECT_EQ(Result(), "旧");
    EXPECT_EQ(Utf8(dialogs.messages.at(0).text), "查询完毕！");
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"started", "stopped"}));
}

TEST_F(QueryRunTest, FinishedRowsGoToTheRecorder) {
    Indexed();
    Rank("alpha", 3);
    Start();
    list.rows = {{"alpha", kSite, ""}, {"", "", ""}, {"beta", kSite, ""}};
    options.intervalText = "0";
    Run();
    // Rows are reported by index, and the skipped row 1 is never reported.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"started", "row 0", "row 2", "ended"}));
}

TEST(ReadResultPage, SearchUrl) {
    EXPECT_EQ(SearchUrl("h", Gbk("关键词"), 1), "http://h/s?rn=20&word=%E5%85%B3%E9%94%AE%E8%AF%8D&pn=0");
    EXPECT_EQ(SearchUrl("https://h:8443", "x", 2), "https://h:8443/s?rn=20&word=x&pn=20");
    EXPECT_EQ(SearchUrl("http://h", "x", 1), "http://h/s?rn=20&word=x&pn=0");
    EXPECT_EQ(SearchUrl("h", "a b", 3), "http://h/s?rn=20&word=a%20b&pn=40");
    EXPECT_EQ(SearchUrl("h", "x", 0), "http://h/s?rn=20&word=x&pn=0");
    EXPECT_EQ(SearchUrl("h", "x", -4), "http://h/s?rn=20&word=x&pn=0");
}

TEST(Deployment, SearchHostFrom) {
    struct Case {
        const char* given;
        std::optional<std::string> host;
    };
    // Accepted: a host or host:port, with an optional http or https scheme that is lower-cased and
    // a trailing slash dropped. Rejected: empty, other or doubled schemes, paths, empty, zero,
    // out-of-range or non-numeric ports, spaces, and an unclosed IPv6 bracket.
    const Case cases[] = {
        {"www.baidu.com", "www.baidu.com"},
        {"127.0.0.1:8080", "127.0.0.1:8080"},
        {"https://127.0.0.1:8443", "https://127.0.0.1:8443"},
        {"HTTP://Example.com/", "http://Example.com"},
        {"[::1]:80", "[::1]:80"},
        {"", std::nullopt},
        {"https://", std::nullopt},
        {"ftp://example.com", std::nullopt},
        {"http://https://example.com", std::nullopt},
        {"example.com/s", std::nullopt},
        {"example.com:", std::nullopt},
        {"example.com:0", std::nullopt},
        {"example.com:65536", std::nullopt},
        {"example.com:80x", std::nullopt},
        {"exa mple.com", std::nullopt},
        {"[::1", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SearchHostFrom(c.given), c.host) << c.given;
}

} // namespace
} // namespace lilan
