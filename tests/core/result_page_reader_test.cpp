/*
 * Tests ReadResultPage against local HTTP servers that take the place of the search host. Each rig
 * binds a server to a free loopback port, writes that port into app.deployment.searchHost, and
 * builds a ReaderContext from the AppState, fake options and a memory caption. PageServer serves
 * one page and counts searches. SimRig drives the search simulator and counts logged requests by
 * path fragment. RouteServer lets a test script the answers and records each result-link request.
 * The tests check the position returned (or 0, or kPageUnreadable), the caption, the PageReading
 * fields, the request counts and the total wait the fake sleeper collected.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "core/app_state.h"
#include "core/result_page_reader.h"
#include "search_simulator.h"
#include "support/fake_events.h"
#include "support/fake_window.h"
#include "support/gbk.h"

namespace lilan {
namespace {

using TestCaption = MemoryCaption;

// Serves one fixed page for every search.
class PageServer {
public:
    // The /s route is registered before binding, and listening starts on a background thread only
    // after bind_to_any_port has chosen the port, so port is usable as soon as construction ends.
    explicit PageServer(std::string page, std::string type = "text/html; charset=utf-8")
        : page_(std::move(page)), type_(std::move(type)) {
        server_.Get("/s", [this](const httplib::Request&, httplib::Response& res) {
            ++searches;
            res.set_content(page_, type_);
        });
        port = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    // stop() makes listen_after_bind return, so join does not wait forever; both must finish
    // before the members the handler reads through this are destroyed.
    ~PageServer() {
        server_.stop();
        thread_.join();
    }
    // Stays -1 only if bind_to_any_port failed, which it reports by returning -1.
    int port = -1;
    // Incremented on the server's thread and read by the test thread, hence atomic.
    std::atomic<int> searches{0};

private:
    std::string page_;
    std::string type_;
    httplib::Server server_;
    std::thread thread_;
};

// A reader pointed at a server of one fixed page.
struct ReaderRig {
    // The server member is declared first, so it is built and bound before the body copies its
    // port into searchHost.
    explicit ReaderRig(std::string page, std::string type = "text/html; charset=utf-8")
        : server(std::move(page), std::move(type)) {
        app.deployment.searchHost = "127.0.0.1:" + std::to_string(server.port);
    }
    PageServer server;
    AppState app;
    test::FakeOptions options;
    TestCaption caption;
    // Declared last because members are built in declaration order, and it takes references to
    // app, options and caption.
    ReaderContext context{app, options, caption};
};

// The saved real result page: entries are found by one of several class
// names, shown addresses hold <b> highlights and style blocks, today's
// entries carry their real address in "mu".
TEST(ReadResultPage, RealResultPage) {
    // An empty read means the saved page is absent, so the test is skipped rather than failed.
    const std::string page = test::ReadSharedFixture("result-page-python.html");
    if (page.empty())
        GTEST_SKIP() << "shared result page not present";
    ReaderRig rig(page);
    ASSERT_GT(rig.server.port, 0);
    // The binding names follow the rig's member order: server, app, options, caption, context.
    auto& [server, app, options, caption, context] = rig;
    test::CountingEventPump pump;

    struct Case {
        const char* address;
        int position;
    };
    // Each address is found in the first pass, so no result link (on the
    // real engine's host) is ever followed.
    for (const Case& c :
         {Case{"www.python.org", 2}, Case{"http://www.python.org/getit/", 3}, Case{"c.biancheng.net/python/", 9},
          Case{"https://baike.baidu.com/item/Python/407313", 1}, Case{"http://3108.lightapp.baidu.com/Python", 10}}) {
        std::string keyword = "python";
        // Each call makes its own search, so the server count rises by one per case; the caption
        // is the keyword followed by the position in brackets, e.g. python(9).
        EXPECT_EQ(ReadResultPage(context, keyword, 1, c.address, "", kModeAddress), c.position) << c.address;
        EXPECT_EQ(caption.text, "python(" + std::to_string(c.position) + ")");
    }
    EXPECT_EQ(server.searches.load(), 5); // one request each: entries were there at once

    // A title row matches by the entry's title and never follows links.
    std::string keyword;
    // The keyword starts empty and must come back holding this GBK title. echoedTitle is converted
    // to UTF-8 only for the comparison.
    const std::string title = test::Gbk("Python 基础教程 | 菜鸟教程");
    EXPECT_EQ(ReadResultPage(context, keyword, 1, "x.example", title, kModeTitleInclusion), 4);
    EXPECT_EQ(keyword, title);
    EXPECT_EQ(test::Utf8(app.echoedTitle), "Python");
    // Setting inclusionOnly changes the result for the same address from 9 to 1.
    options.inclusionOnly = true;
    keyword = "python";
    EXPECT_EQ(ReadResultPage(context, keyword, 1, "c.biancheng.net/python/", "", kModeAddress), 1);
}

// A UTF-8 page is read as it came and a GBK page as program text: both give
// the same readings. 要 (E8 A6 81) stands right before tags, where a code page
// 936 search of the UTF-8 bytes would miss the "<".
TEST(ReadResultPage, Utf8AndGbkPagesReadAlike) {
    // The entry's id 4 is the expected position. Its h3 holds the title that the second read
    // matches.
    const std::string page = "<title>词_百度搜索</title><div id=\"content_left\">要<div class=\"c-container\" "
                             "id=\"4\">要<h3>中文标题</h3>要<span class=\"g\">a.example/ 2020</span></div>要</div>";
    struct Case {
        const char* name;
        std::string body, type;
    };
    // The GBK body is served without a charset, while the UTF-8 body declares one; the readings
    // must still agree.
    for (const Case& c : {Case{"UTF-8", page, "text/html; charset=utf-8"}, Case{"GBK", test::Gbk(page), "text/html"}}) {
        ReaderRig rig(c.body, c.type);
        auto& [server, app, options, caption, context] = rig;
        std::string keyword = "k";
        EXPECT_EQ(ReadResultPage(context, keyword, 1, "a.example", "", kModeAddress), 4) << c.name;
        EXPECT_EQ(caption.text, "k(4)") << c.name;
        // Cleared so that the title read fills the keyword itself.
        keyword.clear();
        EXPECT_EQ(ReadResultPage(context, keyword, 1, "b.example", test::Gbk("中文标题"), kModeTitleInclusion), 4)
            << c.name;
        // 词 is the part of the page title before the underscore.
        EXPECT_EQ(test::Utf8(app.echoedTitle), "词") << c.name;
    }
}

TEST(ReadResultPage, PagesWithoutEntries) {
    struct Case {
        const char* name;
        std::string page;
        int expected;
        int attempts;
    };
    // Pages with no usable reading are requested three times. A page whose entries exist but all
    // have ids below 1 is read only once and gives 0.
    const Case cases[] = {
        {"echoed title, no entries", "<html><title>x_百度搜索</title><body>nothing</body></html>", 0, 3},
        {"verification page", "<html><title>百度安全验证</title><body>captcha</body></html>", kPageUnreadable, 3},
        {"empty body", "", kPageUnreadable, 3},
        // An entry whose id is missing or 0 is skipped even when it shows the address.
        {"ids below 1",
         "<title>x_百度搜索</title><div class=\"result c-container \"><span class=\"g\">a.com</span></div>"
         "<div class=\"c-container\" id=\"0\"><span class=\"g\">a.com</span></div>",
         0, 1},
    };
    for (const Case& c : cases) {
        ReaderRig rig(c.page);
        auto& [server, app, options, caption, context] = rig;
        // Collects the waits the reader asks for in totalMs, so the test can bound the delay
        // between attempts.
        test::FakeSleeper sleeper;
        std::string keyword = "k";
        EXPECT_EQ(ReadResultPage(context, keyword, 1, "a.com", "", kModeAddress), c.expected) << c.name;
        EXPECT_EQ(server.searches.load(), c.attempts) << c.name;
        if (c.attempts == 3) { // 1 to 2 s after each attempt without entries
            // Three waits of 1000 to 2000 ms give 3000 to 6000 ms; the upper bound allows 30 ms
            // more.
            EXPECT_GE(sleeper.totalMs, 3000) << c.name;
            EXPECT_LE(sleeper.totalMs, 6030) << c.name;
        }
    }
}

// A rig on the search simulator, for pages with links to follow.
struct SimRig {
    explicit SimRig(sim::SimConfig config) : server(std::move(config)) {
        // Start() runs the simulator and returns its port, which becomes the search host.
        app.deployment.searchHost = "127.0.0.1:" + std::to_string(server.Start());
    }
    // Counts the logged requests that contain part anywhere, so "/s?" counts searches and "/link"
    // counts followed result links.
    int Requests(std::string_view part) const {
        int n = 0;
        for (const std::string& line : server.RequestLog())
            n += line.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
    sim::SearchSimulator server;
    AppState app;
    test::FakeOptions options;
    TestCaption caption;
    ReaderContext context{app, options, caption};
    test::FakeSleeper sleeper;
};

TEST(ReadResultPage, OnlyEntriesWithoutMuAreFollowed) {
    struct Case {
        const char* name;
        sim::MarkupStyle style;
        bool withMu;
        sim::ShowAs how; // of the site on the page; position 0: absent
        int position;
        int expected;
        int links;
        MatchKind kind;
    };
    // The link counts show when following happens. With mu on every entry, only the site's own
    // redirect-only entry is followed (1 link). A classic page without mu follows 9 links to reach
    // the site at 9. With the site absent and no mu, 20 links are followed, one per entry.
    const Case cases[] = {
        {"site absent, every entry names its address", sim::MarkupStyle::Modern, true, sim::ShowAs::Shown, 0, 0, 0,
         MatchKind::None},
        {"site absent, no mu: every entry followed", sim::MarkupStyle::Modern, false, sim::ShowAs::Shown, 0, 0, 20,
         MatchKind::None},
        {"site by mu", sim::MarkupStyle::Modern, true, sim::ShowAs::MuOnly, 9, 9, 0, MatchKind::Mu},
        {"site by its link, others name theirs", sim::MarkupStyle::Modern, true, sim::ShowAs::RedirectOnly, 9, 9, 1,
         MatchKind::Redirect},
        {"site by its link, classic page", sim::MarkupStyle::Classic, false, sim::ShowAs::RedirectOnly, 9, 9, 9,
         MatchKind::Redirect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimConfig config;
        config.style = c.style;
        config.withMu = c.withMu;
        // Position 0 leaves the rankings empty, so the site is on no entry.
        if (c.position > 0)
            config.rankings["alpha"].push_back(sim::RankedSite{c.position, "http://site-a.example", c.how, ""});
        SimRig rig(config);
        std::string keyword = "alpha";
        PageReading reading;
        EXPECT_EQ(ReadResultPage(rig.context, keyword, 1, "site-a.example", "", kModeAddress, &reading), c.expected);
        EXPECT_EQ(rig.Requests("/link"), c.links);
        // Exactly one search in every case: the page is never asked for again, even when the site
        // is absent.
        EXPECT_EQ(rig.Requests("/s?"), 1);
        EXPECT_EQ(reading.how, c.kind);
        EXPECT_EQ(reading.cause, FailureCause::None);
        EXPECT_EQ(reading.page, 1);
        // entryAddress holds the site's address only when a match was found, and is empty
        // otherwise.
        EXPECT_EQ(reading.entryAddress, c.kind == MatchKind::None ? "" : "http://site-a.example");
    }
}

// The site stands on the page but only its link would tell: a link that
// cannot be followed leaves the page unanswered, not "not on the page".
TEST(ReadResultPage, FailedLinkRequestMakesThePageUnreadable) {
    struct Case {
        const char* fault;
        FailureCause cause;
        int status;
    };
    // Each row pairs a simulator fault with the cause and HTTP status the reader must report: a
    // server error gives its status, a dropped link connection gives Connection with status 0, and
    // an unusable redirect target gives Unrecognised.
    const Case cases[] = {
        {"link-500", FailureCause::HttpStatus, 500},
        {"link-reset", FailureCause::Connection, 0},
        {"bad-location", FailureCause::Unrecognised, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        sim::SimConfig config;
        config.style = sim::MarkupStyle::Classic;
        config.withMu = false;
        config.pagesPerWord = 1;
        config.rankings["alpha"].push_back(sim::RankedSite{4, "http://site-a.example", sim::ShowAs::RedirectOnly, ""});
        // ParseFault's result is dereferenced without a check, so every fault name in the table
        // must be one it accepts.
        config.wordFaults["alpha"] = *sim::ParseFault(c.fault);
        SimRig rig(config);
        std::string keyword = "alpha";
        PageReading reading;
        EXPECT_EQ(ReadResultPage(rig.context, keyword, 1, "site-a.example", "", kModeAddress, &reading),
                  kPageUnreadable);
        EXPECT_EQ(reading.cause, c.cause);
        EXPECT_EQ(reading.httpStatus, c.status);
        // No match is reported although the site stands at position 4, because its link gave no
        // usable answer.
        EXPECT_EQ(reading.how, MatchKind::None);
    }
}

// Serves every path through one handler and notes the client port of each
// result-link request.
class RouteServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    explicit RouteServer(Handler handler) : handler_(std::move(handler)) {
        // Every path goes through one wrapper, which records link requests before handing each
        // request to the test's handler. mutex_ guards the records because httplib may run
        // handlers on worker threads.
        server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            if (req.path == "/link") {
                std::lock_guard lock(mutex_);
                // The client port identifies the connection: requests sent over one kept-alive
                // connection share a port, so the set's size counts connections.
                linkPorts.insert(req.remote_port);
                ++links;
                agents.insert(req.get_header_value("User-Agent"));
            }
            handler_(req, res);
        });
        port = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~RouteServer() {
        server_.stop();
        thread_.join();
    }
    std::string Origin() const { return "http://127.0.0.1:" + std::to_string(port); }
    int port = -1;
    std::set<int> linkPorts;
    std::set<std::string> agents;
    int links = 0;

private:
    Handler handler_;
    std::mutex mutex_;
    httplib::Server server_;
    std::thread thread_;
};

TEST(ReadResultPage, LinksOfAPageShareOneConnection) {
    // The page starts with only a title; the three entries are appended once the server's origin
    // is known.
    std::string page = "<title>k_\xe7\x99\xbe\xe5\xba\xa6\xe6\x90\x9c\xe7\xb4\xa2</title>";
    // page and server are captured by reference. page is completed after the server starts but
    // before any search, so the /s request already sees every entry.
    RouteServer server([&](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/s") {
            res.set_content(page, "text/html; charset=utf-8");
        } else if (req.get_param_value("n") == "3") {
            res.status = 302;
            res.set_header("Location", "http://site-a.example/");
        } else {
            res.status = 302; // followed, it would ask /elsewhere
            res.set_header("Location", server.Origin() + "/elsewhere");
        }
    });
    // Entry ids run from 1 to 3, and each entry links to /link?n=<id> on this server.
    for (int n = 1; n <= 3; ++n)
        page += "<div class=\"c-container\" id=\"" + std::to_string(n) + "\"><h3><a href=\"" + server.Origin() +
                "/link?n=" + std::to_string(n) + "\">t</a></h3></div>";
    AppState app;
    app.deployment.searchHost = "127.0.0.1:" + std::to_string(server.port);
    test::FakeOptions options;
    TestCaption caption;
    ReaderContext context{app, options, caption};
    std::string keyword = "k";
    PageReading reading;
    EXPECT_EQ(ReadResultPage(context, keyword, 1, "site-a.example", "", kModeAddress, &reading), 3);
    EXPECT_EQ(reading.how, MatchKind::Redirect);
    EXPECT_EQ(reading.entryAddress, "http://site-a.example/");
    EXPECT_EQ(server.links, 3);
    EXPECT_EQ(server.linkPorts.size(), 1u); // one connection
    // agents is a set, so this also shows that no link request used any other User-Agent.
    EXPECT_EQ(server.agents, std::set<std::string>{"Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)"});
}

TEST(ReadResultPage, CausesOfAnUnreadablePage) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string location; // a redirect of the search request
        FailureCause cause;
        int httpStatus;
    };
    // A verification page is recognised by its title, by the passMod dialog marker, or by a search
    // redirect to a wappass or captcha address, the latter even when nothing answers there. Other
    // error statuses give HttpStatus with their code, and an empty or unrecognised 200 page gives
    // Unrecognised.
    const Case cases[] = {
        {"verification title", 200,
         "<html><title>\xe7\x99\xbe\xe5\xba\xa6\xe5\xae\x89\xe5\x85\xa8"
         "\xe9\xaa\x8c\xe8\xaf\x81</title></html>",
         "", FailureCause::Verification, 0},
        {"today's verification markers", 200, "<div class=\"passMod_dialog-wrapper\">x</div>", "",
         FailureCause::Verification, 0},
        {"redirect to wappass", 302, "", "/wappass/static?x=1", FailureCause::Verification, 0},
        {"redirect to a captcha address that does not answer", 302, "", "http://127.0.0.1:1/captcha/",
         FailureCause::Verification, 0},
        {"server error", 500, "<html>error</html>", "", FailureCause::HttpStatus, 500},
        {"forbidden", 403, "", "", FailureCause::HttpStatus, 403},
        {"empty page", 200, "", "", FailureCause::Unrecognised, 0},
        {"unrecognised page", 200, "<html><body>hello</body></html>", "", FailureCause::Unrecognised, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RouteServer server([&](const httplib::Request& req, httplib::Response& res) {
            if (req.path == "/s") {
                res.status = c.status;
                if (!c.location.empty())
                    res.set_header("Location", c.location);
            }
            // Any path other than /s, including a followed redirect on this server, gets an empty
            // html page.
            res.set_content(req.path == "/s" ? c.body : std::string("<html></html>"), "text/html");
        });
        AppState app;
        app.deployment.searchHost = "127.0.0.1:" + std::to_string(server.port);
        test::FakeOptions options;
        TestCaption caption;
        ReaderContext context{app, options, caption};
        test::FakeSleeper sleeper;
        std::string keyword = "k";
        PageReading reading;
        EXPECT_EQ(ReadResultPage(context, keyword, 1, "a.com", "", kModeAddress, &reading), kPageUnreadable);
        EXPECT_EQ(reading.cause, c.cause);
        EXPECT_EQ(reading.httpStatus, c.httpStatus);
    }

    // Nothing listening, and a connection dropped without an answer.
    for (const char* word : {"", "fault-reset-k"}) {
        SCOPED_TRACE(word);
        sim::SimConfig config;
        SimRig rig(config);
        // True only for the empty string.
        if (*word == 0)
            rig.app.deployment.searchHost = "127.0.0.1:1";
        std::string keyword = word;
        PageReading reading;
        EXPECT_EQ(ReadResultPage(rig.context, keyword, 1, "a.com", "", kModeAddress, &reading), kPageUnreadable);
        EXPECT_EQ(reading.cause, FailureCause::Connection);
        EXPECT_EQ(reading.httpStatus, 0);
    }
}

} // namespace
} // namespace lilan
