/*
 * Checks SearchSimulator, an in-process HTTP server that imitates a search engine's result pages,
 * result links, faults and per-client throttling, by reading its answers the way a page reader
 * would. The free helpers take a page apart: EntriesOf finds result entries through AttributeOf
 * and HasClass, ShownOf and FirstHref pull the displayed address and the link out of one entry,
 * and Inflate unpacks gzip bodies. The SearchSimTest fixture owns one simulator at a time, each
 * Start replaces it, and Get and GetLink send requests to its port with decompression turned off.
 * Throttled runs take their time from a FakeClock that the test sets by hand.
 */
#include <gtest/gtest.h>

#include <httplib.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "result_page.h"
#include "search_simulator.h"
#include "support/gbk.h"

namespace lilan::sim {
namespace {

// Builds a search path with 20 results per page and pn as the offset of the first result. extra is
// appended unchanged and must start with &, as in SearchPath("python", 0, "&simsize=370").
std::string SearchPath(std::string_view word, int pn, std::string_view extra = {}) {
    return "/s?rn=20&word=" + PercentEncode(word) + "&pn=" + std::to_string(pn) + std::string(extra);
}

// Returns the double-quoted value of attribute name in one start tag, or empty when there is none.
// An occurrence counts only when whitespace or the start of the tag comes before it, so data-class
// is never taken for class. Spaces or line breaks may stand around the =, which the page's href =
// " form needs.
std::string AttributeOf(std::string_view startTag, std::string_view name) {
    for (size_t at = startTag.find(name); at != std::string_view::npos; at = startTag.find(name, at + 1)) {
        const char before = at > 0 ? startTag[at - 1] : ' ';
        if (before != ' ' && before != '\n' && before != '\t')
            continue;
        size_t p = at + name.size();
        while (p < startTag.size() && (startTag[p] == ' ' || startTag[p] == '\n' || startTag[p] == '\t'))
            ++p;
        if (p >= startTag.size() || startTag[p] != '=')
            continue;
        p = startTag.find('"', p);
        const size_t end = startTag.find('"', p + 1);
        return std::string(startTag.substr(p + 1, end - p - 1));
    }
    return {};
}

// Splits the class list at single spaces only. The empty piece after a trailing space never equals
// a name, so "result c-container " still holds c-container. Tabs or line breaks, however, would
// join neighbouring classes into one piece.
bool HasClass(std::string_view classes, std::string_view name) {
    size_t p = 0;
    while (p < classes.size()) {
        const size_t end = std::min(classes.find(' ', p), classes.size());
        if (classes.substr(p, end - p) == name)
            return true;
        p = end + 1;
    }
    return false;
}

// One result entry; id is the numeric id attribute, and it stays 0 when the attribute is missing
// or not a number.
struct Entry {
    int id = 0;
    std::string startTag;
    std::string markup; // up to the next entry
};

// Entries the way the reader finds them: div elements with class c-container,
// else table elements with class result.
std::vector<Entry> EntriesOf(const std::string& page) {
    std::vector<Entry> found;
    for (const char* tag : {"<div", "<table"}) {
        // The div search runs first, and the table search runs only when no div entry was found,
        // so a page is read in one style or the other.
        for (size_t at = page.find(tag); at != std::string::npos; at = page.find(tag, at + 1)) {
            const size_t end = page.find('>', at);
            const std::string startTag = page.substr(at, end - at + 1);
            const std::string classes = AttributeOf(startTag, "class");
            if (!HasClass(classes, std::string(tag) == "<div" ? "c-container" : "result"))
                continue;
            Entry entry;
            entry.startTag = startTag;
            entry.id = std::atoi(AttributeOf(startTag, "id").c_str());
            // Each entry first takes the rest of the page. Entries are found in page order, so the
            // next entry's markup is a suffix of this one.
            entry.markup = page.substr(at);
            found.push_back(entry);
        }
        if (!found.empty())
            break;
    }
    // Cutting off the length of the next entry's markup makes each entry end where the next one
    // starts. With entries at offsets 100 and 400 in a 1000-byte page, the first keeps 900 - 600 =
    // 300 bytes, and the last keeps everything to the end.
    for (size_t i = 0; i + 1 < found.size(); ++i)
        found[i].markup.resize(found[i].markup.size() - found[i + 1].markup.size());
    return found;
}

std::string StripTags(std::string text) {
    // After an erase, the search restarts at the same offset, because the following text has moved
    // there; this also removes tags that follow each other directly.
    for (size_t lt = text.find('<'); lt != std::string::npos; lt = text.find('<', lt))
        text.erase(lt, text.find('>', lt) - lt + 1);
    return text;
}

// The first shown address of an entry: span.g, span.c-showurl or a.c-showurl,
// without tags, cut at the first blank.
std::string ShownOf(const std::string& markup) {
    // Spans are searched across the whole markup before any anchor, so a matching span wins even
    // when an anchor stands earlier. Each &nbsp; becomes a space, leading spaces go, and the text
    // is cut at the next space, so " a.example/&nbsp;cached" gives "a.example/".
    for (const char* open : {"<span", "<a"}) {
        for (size_t at = markup.find(open); at != std::string::npos; at = markup.find(open, at + 1)) {
            const size_t end = markup.find('>', at);
            const std::string classes = AttributeOf(markup.substr(at, end - at + 1), "class");
            const bool wanted = std::string(open) == "<a" ? HasClass(classes, "c-showurl")
                                                          : HasClass(classes, "g") || HasClass(classes, "c-showurl");
            if (!wanted)
                continue;
            // The text runs from the end of the start tag to the first closing tag of the same
            // kind after it.
            const size_t close = markup.find(std::string(open) == "<a" ? "</a>" : "</span>", end);
            std::string text = StripTags(markup.substr(end + 1, close - end - 1));
            for (size_t nb = text.find("&nbsp;"); nb != std::string::npos; nb = text.find("&nbsp;"))
                text.replace(nb, 6, " ");
            text.erase(0, text.find_first_not_of(' '));
            return text.substr(0, text.find(' '));
        }
    }
    return {};
}

// The markup must contain "<a"; otherwise substr is handed npos and throws std::out_of_range.
std::string FirstHref(const std::string& markup) {
    const size_t a = markup.find("<a");
    return AttributeOf(markup.substr(a, markup.find('>', a) - a + 1), "href");
}

// Unpacks a gzip stream; windowBits 15 + 16 makes zlib expect the gzip wrapper. When stopAfter is
// given, output is only counted, never kept, so a bomb can be measured without holding its output
// in memory.
std::string Inflate(const std::string& gz, size_t stopAfter = std::string::npos, size_t* total = nullptr) {
    z_stream zs{};
    inflateInit2(&zs, 15 + 16);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
    zs.avail_in = static_cast<uInt>(gz.size());
    std::string out;
    size_t count = 0;
    char buffer[1 << 16];
    int rc = Z_OK;
    // The loop ends at Z_STREAM_END, at any zlib error, or once count reaches stopAfter. Each
    // round yields at most 64 KiB, so the count can pass stopAfter by up to that much.
    while (rc == Z_OK && count < stopAfter) {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        rc = inflate(&zs, Z_NO_FLUSH);
        const size_t made = sizeof buffer - zs.avail_out;
        count += made;
        if (stopAfter == std::string::npos)
            out.append(buffer, made);
    }
    inflateEnd(&zs);
    if (total)
        *total = count;
    return out;
}

class SearchSimTest : public ::testing::Test {
protected:
    // Builds and starts a simulator, destroying any previous one. The returned port is used for
    // every later request, and -1 means the server could not start.
    void Start(SimConfig config) {
        sim_ = std::make_unique<SearchSimulator>(std::move(config));
        port_ = sim_->Start();
        ASSERT_GT(port_, 0);
    }
    // Decompression is off so that gzip bodies arrive as sent. The timeout is split into seconds
    // and microseconds: 400 ms gives 0 s and 400000 us, and 10000 ms gives 10 s and 0 us.
    httplib::Result Get(const std::string& path, const httplib::Headers& headers = {}, int timeoutMs = 3000) {
        httplib::Client client("127.0.0.1", port_);
        client.set_decompress(false);
        client.set_read_timeout(timeoutMs / 1000, (timeoutMs % 1000) * 1000);
        return client.Get(path, headers);
    }
    // Follows a result link as the reader does: one request, no redirects followed.
    httplib::Result GetLink(std::string link) {
        // A protocol-relative link gets the http scheme. The link must point at this server's
        // /link path, and only its path and query are requested.
        if (link.starts_with("//"))
            link = "http:" + link;
        const std::string origin = "http://127.0.0.1:" + std::to_string(port_);
        EXPECT_TRUE(link.starts_with(origin + "/link?url=")) << link;
        return Get(link.substr(origin.size()));
    }

    std::unique_ptr<SearchSimulator> sim_;
    int port_ = -1;
};

// Rankings are tab-separated lines of word, position and address, with an optional fourth field
// for how the address is shown. The python positions 3, 22 and 41 land on the pages at pn 0, 20
// and 40, at entry indexes 2, 1 and 0. 中文 at position 45 lands on the page at pn 40, at index 4.
SimConfig RankedConfig() {
    SimConfig config;
    std::string error;
    EXPECT_TRUE(ParseRankings("python\t3\thttps://www.python.org/getit/\n"
                              "python\t22\twww.example.com\tslash\n"
                              "python\t41\thttp://cn.example.org/\n"
                              "中文\t45\thttp://zh.example.net/a.html\n",
                              config, error))
        << error;
    return config;
}

TEST_F(SearchSimTest, ConfiguredSitesStandAtTheirPositionsInEveryStyle) {
    struct Case {
        const char* word;
        int position;
        int pn;
        const char* shown;
        const char* location;
    };
    const Case cases[] = {
        {"python", 3, 0, "www.python.org/getit/", "https://www.python.org/getit/"},
        {"python", 22, 20, "www.example.com/", "http://www.example.com"},
        {"python", 41, 40, "cn.example.org/", "http://cn.example.org/"},
        {"中文", 45, 40, "zh.example.net/a.html", "http://zh.example.net/a.html"},
    };
    Start(RankedConfig());
    for (const char* style : {"modern", "classic", "table"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(style) + " " + c.word + " " + std::to_string(c.position));
            const auto res = Get(SearchPath(c.word, c.pn, std::string("&simstyle=") + style));
            ASSERT_TRUE(res);
            ASSERT_EQ(res->status, 200);
            EXPECT_NE(res->body.find("<title>" + HtmlEscape(c.word) + "_百度搜索</title>"), std::string::npos);
            const std::vector<Entry> entries = EntriesOf(res->body);
            ASSERT_EQ(entries.size(), 20u);
            for (size_t i = 0; i < entries.size(); ++i)
                EXPECT_EQ(entries[i].id, c.pn + 1 + static_cast<int>(i));
            // position - pn - 1 turns a position into an index on its page; for example, 22 - 20 -
            // 1 = 1.
            const Entry& hit = entries[static_cast<size_t>(c.position - c.pn - 1)];
            EXPECT_EQ(ShownOf(hit.markup), c.shown);
            const auto link = GetLink(FirstHref(hit.markup));
            ASSERT_TRUE(link);
            EXPECT_EQ(link->status, 302);
            EXPECT_EQ(link->get_header_value("Location"), c.location);
        }
    }
}

TEST_F(SearchSimTest, ModernMarkupHasTheRealPageShape) {
    SimConfig config = RankedConfig();
    std::string error;
    // Position 5 gets an address long enough to show how the displayed address is shortened.
    ASSERT_TRUE(
        ParseRankings("python\t5\thttp://www.example.com/a/very/long/path/to/some/article-page.html\n", config, error));
    Start(config);
    const auto res = Get(SearchPath("python", 0));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
    const std::string& page = res->body;

    // Shapes the real page shows, where it is at hand, and the simulator must show too.
    const std::string real = test::ReadSharedFixture("result-page-python.html");
    for (const char* marker : {"class=\"result c-container \"", "class=\"result-op c-container xpath-log\"",
                               "href = \"", "class=\"c-showurl ", "_百度搜索</title>", "srcid=\"1599\"",
                               "tpl=\"se_com_default\"", "<!--STATUS OK-->", "www.<b>python</b>.org/"}) {
        SCOPED_TRACE(marker);
        // An empty read means the real page is not at hand, and then only the simulator's page is
        // checked for each marker.
        if (!real.empty()) {
            EXPECT_NE(real.find(marker), std::string::npos);
        }
        EXPECT_NE(page.find(marker), std::string::npos);
    }

    const std::vector<Entry> entries = EntriesOf(page);
    ASSERT_EQ(entries.size(), 20u);
    size_t manyClasses = 0, withBreaks = 0, withMu = 0;
    for (const Entry& e : entries) {
        manyClasses += AttributeOf(e.startTag, "class").find(' ') != std::string::npos;
        withBreaks += e.startTag.find('\n') != std::string::npos;
        withMu += e.startTag.find(" mu=\"") != std::string::npos;
    }
    // Every entry's class list holds more than one class, at least one start tag breaks across
    // lines, and more than half of the entries carry a mu attribute.
    EXPECT_EQ(manyClasses, entries.size());
    EXPECT_GT(withBreaks, 0u);
    EXPECT_GT(withMu, entries.size() / 2); // redirect-only fillers have none
    // Entry index 2 is the position-3 ranking: its mu carries its address, and its shown address
    // bolds the query word.
    EXPECT_EQ(AttributeOf(entries[2].startTag, "mu"), "https://www.python.org/getit/");
    EXPECT_NE(entries[2].markup.find("www.<b>python</b>.org/getit/</a>"), std::string::npos);
    EXPECT_EQ(ShownOf(entries[4].markup), "www.example.com/a/very/long/pa...");

    // simmu=0 drops the mu attribute from every entry on that page.
    const auto noMu = Get(SearchPath("python", 0, "&simmu=0"));
    ASSERT_TRUE(noMu);
    EXPECT_EQ(noMu->body.find(" mu=\""), std::string::npos);
}

TEST_F(SearchSimTest, EachWayOfShowingTheAddress) {
    struct Case {
        const char* how;
        bool shown;
        bool mu;
        int linkStatus;
        bool location;
    };
    // Each case names one way of showing an address and lists the expected results. These are
    // whether the entry shows the address, whether mu holds it, the status the result link answers
    // with, and whether that answer names the address in Location.
    const Case cases[] = {
        {"shown", true, true, 302, true},      {"slash", true, true, 302, true},    {"mu", false, true, 200, false},
        {"redirect", false, false, 302, true}, {"title", false, false, 200, false},
    };
    SimConfig config;
    std::string rankings;
    // Every word ranks the same address at position 2, so entries[1] is the configured entry. Its
    // title carries & and < to check that the page escapes them.
    for (const Case& c : cases)
        rankings += std::string("w-") + c.how + "\t2\thttp://site.example/\t" + c.how + "\t站点 & 标题<1>\n";
    std::string error;
    ASSERT_TRUE(ParseRankings(rankings, config, error)) << error;
    Start(config);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const auto res = Get(SearchPath(std::string("w-") + c.how, 0));
        ASSERT_TRUE(res);
        const std::vector<Entry> entries = EntriesOf(res->body);
        ASSERT_GE(entries.size(), 2u);
        const Entry& e = entries[1];
        EXPECT_EQ(ShownOf(e.markup).empty(), !c.shown);
        EXPECT_EQ(AttributeOf(e.startTag, "mu") == "http://site.example/", c.mu);
        EXPECT_NE(e.markup.find("站点 &amp; 标题&lt;1&gt;"), std::string::npos);
        const auto link = GetLink(FirstHref(e.markup));
        ASSERT_TRUE(link);
        EXPECT_EQ(link->status, c.linkStatus);
        EXPECT_EQ(link->get_header_value("Location"), c.location ? "http://site.example/" : "");
        // Whatever the link answers, its body never spells out the address.
        EXPECT_EQ(link->body.find("site.example"), std::string::npos);

        // With simlink=script, the link always answers 200 with no Location header. Its body holds
        // a location.replace call exactly for the ways whose plain link sends a Location.
        const auto script = GetLink(FirstHref(e.markup) + "&simlink=script");
        ASSERT_TRUE(script);
        EXPECT_EQ(script->status, 200);
        EXPECT_FALSE(script->has_header("Location"));
        EXPECT_EQ(script->body.find("location.replace(\"http://site.example/\")") != std::string::npos, c.location);
    }
    // A url token that the simulator cannot read answers 404.
    const auto bad = Get("/link?url=not*a*token");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 404);
}

TEST_F(SearchSimTest, GbkPagesCarryGbkBytes) {
    SimConfig config = RankedConfig();
    // The GBK page names its charset in both the header and a meta tag and carries its title in
    // GBK bytes, so no UTF-8 title suffix may remain.
    config.encoding = PageEncoding::Gbk;
    Start(config);
    const auto res = Get(SearchPath("中文", 40));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=gbk");
    EXPECT_NE(res->body.find("content=\"text/html;charset=gbk\""), std::string::npos);
    EXPECT_NE(res->body.find(test::Gbk("<title>中文_百度搜索</title>")), std::string::npos);
    EXPECT_EQ(res->body.find("百度"), std::string::npos); // no UTF-8 left
    const std::vector<Entry> entries = EntriesOf(res->body);
    ASSERT_EQ(entries.size(), 20u);
    EXPECT_EQ(ShownOf(entries[4].markup), "zh.example.net/a.html");
    // Position 45 is entry index 4 on the page at pn 40.
    EXPECT_EQ(entries[4].id, 45);

    // The simulator is stopped before the restart, and Start records the port again.
    sim_->Stop();
    // Without charsetInHeader, the Content-Type header is plain text/html.
    config.charsetInHeader = false;
    Start(config);
    const auto bare = Get(SearchPath("中文", 0));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->get_header_value("Content-Type"), "text/html");
}

TEST_F(SearchSimTest, GzipFollowsTheMode) {
    struct Case {
        GzipMode mode;
        bool accepts;
        bool gzipped;
    };
    const Case cases[] = {
        {GzipMode::Off, true, false},
        {GzipMode::Always, false, true},
        {GzipMode::WhenAccepted, true, true},
        {GzipMode::WhenAccepted, false, false},
    };
    // Each case starts its own simulator and stops it at the end of the case.
    for (const Case& c : cases) {
        // Labels the case with its mode and accepts values folded into one number.
        SCOPED_TRACE(static_cast<int>(c.mode) * 10 + c.accepts);
        SimConfig config = RankedConfig();
        config.gzip = c.mode;
        Start(config);
        httplib::Headers headers;
        if (c.accepts)
            headers.emplace("Accept-Encoding", "gzip, deflate");
        const auto res = Get(SearchPath("python", 0), headers);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->get_header_value("Content-Encoding"), c.gzipped ? "gzip" : "");
        // Only gzipped bodies are inflated here, because Get turns off httplib's own
        // decompression.
        const std::string body = c.gzipped ? Inflate(res->body) : res->body;
        ASSERT_GT(body.size(), 1000u);
        EXPECT_EQ(EntriesOf(body).size(), 20u);
        if (c.gzipped) {
            // A gzip stream starts with the bytes 1F 8B.
            EXPECT_EQ(res->body.substr(0, 2), "\x1F\x8B");
        }
        sim_->Stop();
    }
}

TEST_F(SearchSimTest, FaultModes) {
    enum Expect { Verify, Status500, EmptyBody, NoResponse, Truncated, Loop, BadLocation, Bomb, Huge };
    struct Case {
        std::string path;
        Expect expect;
    };
    SimConfig config = RankedConfig();
    // A fault can come from wordFaults, from a fault- prefix in the word, or from the simfault
    // query parameter, and the cases below use all three.
    config.wordFaults["blocked"] = Fault::Verify;
    config.wordFaults["python"] = Fault::BadLocation; // its pages stay readable
    // stallMs 5000 keeps stalled requests silent well past the 400 ms client timeout used for
    // them.
    config.stallMs = 5000;
    Start(config);
    // The link of the position-3 entry, reduced to its path, serves the link fault cases; python's
    // BadLocation fault shows in that link's answer.
    const std::string link = FirstHref(EntriesOf(Get(SearchPath("python", 0))->body)[2].markup);
    const std::string origin = "http://127.0.0.1:" + std::to_string(port_);
    const std::string linkPath = link.substr(origin.size());
    const Case cases[] = {
        {SearchPath("blocked", 0), Verify},
        {SearchPath("fault-verify-x", 0), Verify},
        {SearchPath("x", 0, "&simfault=verify"), Verify},
        {SearchPath("fault-500-x", 0), Status500},
        {SearchPath("fault-empty-x", 0), EmptyBody},
        {SearchPath("fault-reset-x", 0), NoResponse},
        {SearchPath("fault-stall-x", 0), NoResponse},
        {SearchPath("fault-stall-body-x", 0), Truncated},
        {SearchPath("fault-redirect-loop-x", 0), Loop},
        {linkPath, BadLocation},
        {linkPath + "&simfault=link-500", Status500},
        {linkPath + "&simfault=link-reset", NoResponse},
        {linkPath + "&simfault=link-stall", NoResponse},
        {SearchPath("fault-gzip-bomb-x", 0), Bomb},
        {SearchPath("fault-huge-x", 0), Huge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The huge page is received through a content receiver. All 52428800 bytes (50 MiB) are
        // counted, but only about the first 300000 are kept, which is enough to find the 20
        // entries.
        if (c.expect == Huge) {
            httplib::Client client("127.0.0.1", port_);
            size_t received = 0;
            std::string start;
            const auto res = client.Get(c.path, [&](const char* data, size_t size) {
                if (start.size() < 300000)
                    start.append(data, size);
                received += size;
                return true;
            });
            ASSERT_TRUE(res);
            EXPECT_EQ(res->get_header_value("Content-Length"), "52428800");
            EXPECT_EQ(received, 52428800u);
            EXPECT_EQ(EntriesOf(start).size(), 20u);
            continue;
        }
        // Only the silent cases need a short wait; a loaded machine may take
        // longer than that to produce the answered ones (the bomb's body).
        const bool silent = c.expect == NoResponse || c.expect == Truncated;
        const auto res = Get(c.path, {}, silent ? 400 : 10000);
        // A reset, a stall, or a body cut short all leave httplib without a result.
        if (c.expect == NoResponse || c.expect == Truncated) {
            EXPECT_FALSE(res);
            continue;
        }
        ASSERT_TRUE(res);
        switch (c.expect) {
        case Verify:
            EXPECT_EQ(res->status, 200);
            EXPECT_TRUE(EntriesOf(res->body).empty());
            EXPECT_EQ(res->body.find("_百度搜索</title>"), std::string::npos);
            EXPECT_NE(res->body.find("百度安全验证"), std::string::npos);
            break;
        case Status500:
            EXPECT_EQ(res->status, 500);
            EXPECT_FALSE(res->body.empty());
            break;
        case EmptyBody:
            EXPECT_EQ(res->status, 200);
            EXPECT_TRUE(res->body.empty());
            break;
        // Each loop hop answers 302 to another search path whose loop parameter goes up by one;
        // hops 2 to 4 are checked.
        case Loop: {
            std::string location = res->get_header_value("Location");
            for (int hop = 2; hop <= 4; ++hop) {
                ASSERT_TRUE(location.starts_with(origin + "/s?")) << location;
                const auto next = Get(location.substr(origin.size()));
                ASSERT_TRUE(next);
                EXPECT_EQ(next->status, 302);
                location = next->get_header_value("Location");
                EXPECT_TRUE(location.ends_with("&loop=" + std::to_string(hop))) << location;
            }
            break;
        }
        case BadLocation:
            EXPECT_EQ(res->status, 302);
            EXPECT_FALSE(res->get_header_value("Location").empty());
            // BadLocation gives a non-empty Location that is not an absolute http or https
            // address.
            EXPECT_FALSE(res->get_header_value("Location").starts_with("http"));
            break;
        case Bomb: {
            EXPECT_EQ(res->get_header_value("Content-Encoding"), "gzip");
            // The bomb is under 256 KiB on the wire. Inflate stops counting after 65 MiB, and the
            // count must pass 64 MiB.
            EXPECT_LT(res->body.size(), 256u * 1024);
            size_t inflated = 0;
            Inflate(res->body, 65u * 1024 * 1024, &inflated);
            EXPECT_GT(inflated, 64u * 1024 * 1024);
            break;
        }
        default:
            FAIL();
        }
    }
    // Normal requests still work beside the stalled ones, and stopping does not wait for the stalls.
    const auto normal = Get(SearchPath("python", 0));
    ASSERT_TRUE(normal);
    EXPECT_EQ(EntriesOf(normal->body).size(), 20u);
}

TEST_F(SearchSimTest, SameRequestSameBytesAndPaddingToSize) {
    SimConfig config = RankedConfig();
    Start(config);
    struct Case {
        std::string path;
        size_t size; // 0: natural size
    };
    // simsize is given in KiB: 370 pads the page to 378880 bytes and 100 pads it to 102400. The
    // 100 KiB case is a GBK page in the classic style.
    const Case cases[] = {
        {SearchPath("python", 20), 0},
        {SearchPath("python", 0, "&simsize=370"), 370u * 1024},
        {SearchPath("中文", 0, "&simsize=100&simenc=gbk&simstyle=classic"), 100u * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto first = Get(c.path);
        const auto second = Get(c.path);
        ASSERT_TRUE(first && second);
        // The same request sent twice must give byte-identical pages.
        EXPECT_EQ(first->body, second->body);
        if (c.size) {
            EXPECT_EQ(first->body.size(), c.size);
        }
        EXPECT_EQ(EntriesOf(first->body).size(), 20u);
    }
}

// Python's results end at pn 80, so its page at pn 100 is empty, and wordPages limits short to one
// page. Every page, with or without entries, echoes the word as given in its title, and pages
// without entries show the no-results text.
TEST_F(SearchSimTest, PageLimitsAndWordsWithoutResults) {
    SimConfig config = RankedConfig();
    config.emptyWords.insert("notindexed.example");
    config.wordPages["short"] = 1;
    Start(config);
    struct Case {
        std::string word;
        int pn;
        size_t entries;
    };
    const Case cases[] = {
        {"python", 80, 20},
        {"python", 100, 0},
        {"short", 0, 20},
        {"short", 20, 0},
        {"notindexed.example", 0, 0},
        {"", 0, 0},
        // An address is the same query with or without its scheme and slash.
        {"HTTP://notindexed.example/", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word + " " + std::to_string(c.pn));
        const auto res = Get(SearchPath(c.word, c.pn));
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(EntriesOf(res->body).size(), c.entries);
        EXPECT_NE(res->body.find("<title>" + c.word + "_百度搜索</title>"), std::string::npos);
        if (c.entries == 0) {
            EXPECT_NE(res->body.find("抱歉没有找到"), std::string::npos);
        }
    }
}

TEST_F(SearchSimTest, LogsEveryRequest) {
    std::vector<std::string> seen;
    std::mutex mutex;
    SimConfig config;
    // onRequest is called from the server's threads, hence the lock. Each line is the method and
    // the request target as sent, with its percent-encoding kept.
    config.onRequest = [&](const std::string& line) {
        std::lock_guard lock(mutex);
        seen.push_back(line);
    };
    Start(config);
    ASSERT_TRUE(Get("/s?rn=20&word=%E4%B8%AD&pn=20"));
    ASSERT_TRUE(Get("/link?url=MQp4"));
    ASSERT_TRUE(Get("/nowhere"));
    const std::vector<std::string> expected = {"GET /s?rn=20&word=%E4%B8%AD&pn=20", "GET /link?url=MQp4",
                                               "GET /nowhere"};
    // RequestLog holds the same three lines in order, and the unknown path /nowhere is logged like
    // the others.
    EXPECT_EQ(sim_->RequestLog(), expected);
    EXPECT_EQ(sim_->RequestCount(), 3);
    EXPECT_EQ(seen, expected);
    sim_->ClearRequestLog();
    // ClearRequestLog empties the log, so the count starts over from 0.
    EXPECT_EQ(sim_->RequestCount(), 0);

    // A taken port is refused.
    SimConfig taken;
    taken.port = port_;
    SearchSimulator second(taken);
    // A second simulator told to listen on the taken port fails to start and returns -1.
    EXPECT_EQ(second.Start(), -1);
}

// The text may start with a UTF-8 byte order mark and use CRLF line ends; # lines and blank lines
// are skipped. Ranking lines hold word, position and address, optionally followed by how and
// title. Lines starting with ! are directives: empty names a word without results, fault sets a
// word's fault, and pages limits its page count.
TEST(SearchSimRankings, ParsesTheFileFormat) {
    SimConfig config;
    std::string error;
    ASSERT_TRUE(ParseRankings("\xEF\xBB\xBF# comment\r\n"
                              "python\t3\thttps://www.python.org/\r\n"
                              "\n"
                              "python\t7\twww.a.example\ttitle\tA 站\n"
                              "!empty\tnothing\n"
                              "!fault\tblocked\tverify\n"
                              "!pages\tshort\t2\n",
                              config, error))
        << error;
    // Both python lines go to the same word, in file order.
    ASSERT_EQ(config.rankings["python"].size(), 2u);
    EXPECT_EQ(config.rankings["python"][0].address, "https://www.python.org/");
    EXPECT_EQ(config.rankings["python"][1].how, ShowAs::TitleOnly);
    EXPECT_EQ(config.rankings["python"][1].title, "A 站");
    EXPECT_TRUE(config.emptyWords.count("nothing"));
    EXPECT_EQ(config.wordFaults["blocked"], Fault::Verify);
    EXPECT_EQ(config.wordPages["short"], 2);

    struct Bad {
        const char* text;
        const char* error;
    };
    // Errors start with the 1-based line number, counting comment lines too, as the second case
    // shows. A position may not be 0 or given twice for one word, and an address may not contain a
    // space.
    const Bad bad[] = {
        {"w\t0\thttp://a/\n", "line 1: position"},
        {"# ok\nw\tx\thttp://a/\n", "line 2: position"},
        {"w\t1\n", "line 1: expected"},
        {"w\t1\thttp://a b/\n", "line 1: address"},
        {"w\t1\thttp://a/\tsideways\n", "line 1: how"},
        {"w\t1\thttp://a/\nw\t1\thttp://b/\n", "line 2: position 1 of this word given twice"},
        {"!fault\tw\tmelt\n", "line 1: unknown fault"},
        {"!pages\tw\t-1\n", "line 1: page count"},
        {"!other\tw\n", "line 1: unknown directive"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.text);
        SimConfig fresh;
        std::string message;
        EXPECT_FALSE(ParseRankings(b.text, fresh, message));
        EXPECT_TRUE(message.starts_with(b.error)) << message;
    }
    // A file that cannot be read is refused.
    EXPECT_FALSE(LoadRankingsFile("/nonexistent/rankings.txt", config, error));
}

// A word's fault comes first from a known fault- prefix in the word, then from wordFaults, then
// from config.fault. The name after the prefix must be followed by - or end the word: fault-stall
// gives Stall, while fault-stallx falls back to Status500. fault-stall-body-x is read as StallBody
// rather than Stall, and an unknown name such as melt also falls back.
TEST(SearchSimRankings, FaultChoiceForAWord) {
    SimConfig config;
    config.fault = Fault::Status500;
    config.wordFaults["w"] = Fault::Verify;
    config.wordFaults["fault-reset-w"] = Fault::Verify;
    struct Case {
        const char* word;
        Fault fault;
    };
    const Case cases[] = {
        {"w", Fault::Verify},
        {"other", Fault::Status500},
        {"fault-reset-w", Fault::Reset}, // the word's own prefix wins
        {"fault-stall-body-x", Fault::StallBody},
        {"fault-stall", Fault::Stall},
        {"fault-link-stall-x", Fault::LinkStall},
        {"fault-stallx", Fault::Status500},
        {"fault-melt-x", Fault::Status500},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FaultForWord(config, c.word), c.fault) << c.word;
}

// KnownWord maps any spelling of an address query to the word as the rankings wrote it. The
// scheme, the host's case and trailing slashes do not matter, but the path's case does. Words that
// match nothing come back unchanged.
TEST(SearchSimRankings, AddressWordsAreKnownInEverySpelling) {
    SimConfig config;
    std::string error;
    ASSERT_TRUE(ParseRankings("www.example.com\t1\thttp://www.example.com/\n"
                              "http://b.example/\t1\thttp://b.example/\n"
                              "http://www.example.com/path\t2\thttp://c.example/\n"
                              "!empty\tnew.example\n"
                              "!fault\thttps://blocked.example\tverify\n"
                              "!pages\tshort.example/\t1\n",
                              config, error))
        << error;
    struct Case {
        const char* word;
        const char* known;
    };
    const Case cases[] = {
        {"www.example.com", "www.example.com"},
        {"http://www.example.com", "www.example.com"},
        {"HTTPS://WWW.Example.com//", "www.example.com"},
        {"b.example", "http://b.example/"},
        {"www.example.com/path/", "http://www.example.com/path"},
        {"www.example.com/PATH", "www.example.com/PATH"}, // a path keeps its case
        {"http://new.example", "new.example"},
        {"blocked.example", "https://blocked.example"},
        {"http://short.example", "short.example/"},
        {"python", "python"},
        {"http://unknown.example", "http://unknown.example"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KnownWord(config, c.word), c.known) << c.word;
    // FaultForWord finds a fault set under another spelling, and PageEntries is handed the key
    // that KnownWord returns.
    EXPECT_EQ(FaultForWord(config, "http://blocked.example/"), Fault::Verify);
    EXPECT_EQ(PageEntries(config, KnownWord(config, "http://www.example.com"), 0, 20).front().address,
              "http://www.example.com/");
}

// A clock the test steps by hand; shared, so server threads never outlive it.
struct FakeClock {
    // Set truncates to whole milliseconds, so 31.999 s becomes 31999 ms.
    std::shared_ptr<std::atomic<long long>> ms = std::make_shared<std::atomic<long long>>(0);
    void Set(double seconds) const { ms->store(static_cast<long long>(seconds * 1000)); }
    // Every copy of the source reads the same counter, so a Set after Start is seen by the next
    // request.
    std::function<std::chrono::milliseconds()> Source() const {
        return [ms = ms] { return std::chrono::milliseconds(ms->load()); };
    }
};

// RankedConfig plus a limit of searches per windowSeconds, a penalty in seconds, and the hand-set
// clock.
SimConfig ThrottledConfig(int searches, int windowSeconds, int penaltySeconds, const FakeClock& clock) {
    SimConfig config = RankedConfig();
    config.throttle.searches = searches;
    config.throttle.windowSeconds = windowSeconds;
    config.throttle.penaltySeconds = penaltySeconds;
    config.clock = clock.Source();
    return config;
}

enum class Answer { Results, BlockPage, BlockRedirect, Other };

class ThrottleTest : public SearchSimTest {
protected:
    // Sends the request through the given proxy port; the target stays this simulator's search
    // port, named by host.
    httplib::Result GetVia(int proxyPort, const std::string& path, const std::string& host = "127.0.0.1") {
        httplib::Client client(host, port_);
        client.set_proxy("127.0.0.1", proxyPort);
        client.set_read_timeout(3, 0);
        return client.Get(path);
    }
    // What a search answered, checked for the shape each kind must have.
    Answer Classify(const httplib::Result& res) {
        if (!res)
            return Answer::Other;
        const std::string origin = "http://127.0.0.1:" + std::to_string(port_);
        // A 302 counts as a block redirect only when it points at the captcha path and that page,
        // fetched without its backurl part, is the verification page.
        if (res->status == 302) {
            const std::string location = res->get_header_value("Location");
            if (!location.starts_with(origin + "/wappass/static/captcha/"))
                return Answer::Other;
            // The captcha address shows the verification page. httplib hands over Location
            // percent-decoded, so the interrupted search in it is left off.
            const auto page = Get(location.substr(origin.size(), location.find("&backurl=") - origin.size()));
            return page && page->status == 200 && page->body.find("<title>百度安全验证</title>") != std::string::npos
                       ? Answer::BlockRedirect
                       : Answer::Other;
        }
        if (res->status != 200)
            return Answer::Other;
        // A 200 with entries counts as a result page only if it also has the result title. One
        // without entries counts as a block page only if it has both the verification title and a
        // captcha link.
        if (!EntriesOf(res->body).empty())
            return res->body.find("_百度搜索</title>") != std::string::npos ? Answer::Results : Answer::Other;
        const bool verify = res->body.find("<title>百度安全验证</title>") != std::string::npos &&
                            res->body.find(origin + "/wappass/static/captcha/tuxing.html?") != std::string::npos;
        return verify ? Answer::BlockPage : Answer::Other;
    }
};

TEST_F(ThrottleTest, EachClientHasItsOwnLimit) {
    FakeClock clock;
    SimConfig config = ThrottledConfig(3, 60, 120, clock);
    config.proxyPorts = 2;
    Start(config);
    const std::vector<int> proxies = sim_->ProxyPorts();
    ASSERT_EQ(proxies.size(), 2u);
    // This first search uses up one of the direct client's three searches.
    const std::string link = FirstHref(EntriesOf(Get(SearchPath("python", 0))->body)[0].markup);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(GetLink(link)); // result links are not searches
    EXPECT_EQ(Classify(Get(SearchPath("python", 20))), Answer::Results);
    EXPECT_EQ(Classify(Get(SearchPath("中文", 0))), Answer::Results);
    // The fourth direct search within the window is refused.
    EXPECT_EQ(Classify(Get(SearchPath("python", 0))), Answer::BlockPage);
    EXPECT_EQ(Classify(Get(SearchPath("fault-500-x", 0))), Answer::BlockPage); // refused before any fault
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Classify(GetVia(proxies[0], SearchPath("python", 0))), Answer::Results) << i;
    EXPECT_EQ(Classify(GetVia(proxies[0], SearchPath("python", 0))), Answer::BlockPage);
    EXPECT_EQ(Classify(GetVia(proxies[1], SearchPath("python", 0))), Answer::Results);

    // Refused searches still count as searches. The direct client made 5 searches, 3 served and 2
    // blocked, plus 4 link requests. proxy1 made 4 searches with 1 blocked, and proxy2 made 1.
    // Clients are listed direct first, then the proxies in order.
    const std::vector<std::pair<std::string, std::vector<int>>> expected = {
        {"direct", {5, 4, 2}}, {"proxy1", {4, 0, 1}}, {"proxy2", {1, 0, 0}}};
    const std::vector<ClientStats> stats = sim_->Stats();
    ASSERT_EQ(stats.size(), expected.size());
    for (size_t i = 0; i < stats.size(); ++i) {
        EXPECT_EQ(stats[i].client, expected[i].first);
        EXPECT_EQ((std::vector<int>{stats[i].searches, stats[i].links, stats[i].blocked}), expected[i].second)
            << stats[i].client;
    }
    // /stats gives the same counts as a tab-separated table.
    const auto text = Get("/stats");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->get_header_value("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(text->body, "client\tsearches\tlinks\tblocked\n"
                          "direct\t5\t4\t2\n"
                          "proxy1\t4\t0\t1\n"
                          "proxy2\t1\t0\t0\n");
}

TEST_F(ThrottleTest, BlockForms) {
    struct Case {
        BlockForm form;
        std::vector<Answer> refusals;
    };
    // With one search allowed and the clock never moving, every later search is refused. Alternate
    // switches between the page and the redirect on each refusal.
    const Case cases[] = {
        {BlockForm::Page, {Answer::BlockPage, Answer::BlockPage}},
        {BlockForm::Redirect, {Answer::BlockRedirect, Answer::BlockRedirect}},
        {BlockForm::Alternate, {Answer::BlockPage, Answer::BlockRedirect, Answer::BlockPage}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.form));
        FakeClock clock;
        SimConfig config = ThrottledConfig(1, 60, 60, clock);
        config.throttle.form = c.form;
        Start(config);
        EXPECT_EQ(Classify(Get(SearchPath("python", 0))), Answer::Results);
        for (const Answer expected : c.refusals)
            EXPECT_EQ(Classify(Get(SearchPath("python", 0))), expected);
    }
    // The redirect names the search it interrupted (decoded by httplib).
    const auto res = Get(SearchPath("python", 20));
    ASSERT_TRUE(res);
    EXPECT_TRUE(res->get_header_value("Location")
                    .ends_with("&backurl=http://127.0.0.1:" + std::to_string(port_) + SearchPath("python", 20)));
    // A page in the encoding the search asked for.
    const auto gbk = Get(SearchPath("python", 0, "&simenc=gbk"));
    ASSERT_TRUE(gbk);
    EXPECT_NE(gbk->body.find(test::Gbk("<title>百度安全验证</title>")), std::string::npos);
}

TEST_F(ThrottleTest, PenaltyEndsOnTime) {
    struct Step {
        double at; // seconds on the throttle's clock
        bool served;
    };
    struct Case {
        int penalty;
        std::vector<Step> steps;
    };
    // Two searches within 10 s.
    const Case cases[] = {
        {30,
         {{0, true},
          {1, true},
          {2, false},  // refused until 32
          {15, false}, // the window has passed, the penalty holds
          {31.999, false},
          {32, true},
          {33, true},    // 0 and 1 have left the window
          {34, false}}}, // 32 and 33 are in it: refused until 64
        {0,
         {{0, true},
          {1, true},
          {2, false},
          {9.999, false}, // refused as long as the window is full
          {10, true}}},
    };
    // Each case starts a fresh simulator with its own clock at 0, and each step sets the clock
    // before its search.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.penalty);
        FakeClock clock;
        Start(ThrottledConfig(2, 10, c.penalty, clock));
        for (const Step& step : c.steps) {
            clock.Set(step.at);
            EXPECT_EQ(Classify(Get(SearchPath("python", 0))), step.served ? Answer::Results : Answer::BlockPage)
                << step.at;
        }
    }
}

TEST_F(ThrottleTest, ProxiesForwardToTheSearchPort) {
    SimConfig config = RankedConfig();
    config.proxyPorts = 1;
    Start(config);
    const int proxy = sim_->ProxyPorts().at(0);
    const auto direct = Get(SearchPath("python", 0));
    const auto proxied = GetVia(proxy, SearchPath("python", 0));
    ASSERT_TRUE(direct && proxied);
    EXPECT_EQ(proxied->status, 200);
    EXPECT_EQ(proxied->body, direct->body);
    const auto viaLocalhost = GetVia(proxy, SearchPath("python", 0), "localhost");
    ASSERT_TRUE(viaLocalhost);
    EXPECT_EQ(EntriesOf(viaLocalhost->body).size(), 20u);
    // Result links work through the proxy as well.
    const std::string origin = "http://127.0.0.1:" + std::to_string(port_);
    const std::string link = FirstHref(EntriesOf(proxied->body)[2].markup);
    const auto hop = GetVia(proxy, link.substr(origin.size()));
    ASSERT_TRUE(hop);
    EXPECT_EQ(hop->status, 302);
    EXPECT_EQ(hop->get_header_value("Location"), "https://www.python.org/getit/");
    // The log holds what the search port would have seen.
    EXPECT_EQ(sim_->RequestLog().at(1), "GET " + SearchPath("python", 0));
    // Connection faults reach the client.
    EXPECT_FALSE(GetVia(proxy, SearchPath("fault-reset-x", 0)));

    struct Refusal {
        const char* what;
        httplib::Result res;
        int status;
    };
    // The proxy refuses requests for another host with 502, origin-form requests sent straight to
    // it with 400, and methods other than GET with 405.
    httplib::Client foreign("elsewhere.invalid", 80);
    foreign.set_proxy("127.0.0.1", proxy);
    httplib::Client plain("127.0.0.1", proxy);
    const Refusal refusals[] = {
        {"another server", foreign.Get("/s?word=x"), 502},
        {"not a proxy request", plain.Get(SearchPath("python", 0)), 400},
        {"not a GET", plain.Post("/s", "word=x", "application/x-www-form-urlencoded"), 405},
    };
    for (const Refusal& r : refusals) {
        ASSERT_TRUE(r.res) << r.what;
        EXPECT_EQ(r.res->status, r.status) << r.what;
    }
    // proxy1's three searches are the proxied one, the localhost one and the reset fault; neither
    // the link nor the refused requests count.
    EXPECT_EQ(sim_->Stats().at(1).searches, 3);
}

TEST(SearchSimOptions, LimitAndBlockForm) {
    struct Case {
        const char* text;
        int searches; // 0: refused
        int seconds;
    };
    // Only N/S with both parts positive integers and nothing after them is accepted, and a window
    // of 99999999 s is refused. A refused text leaves the throttle's earlier values, here the
    // markers 7 and 8.
    const Case cases[] = {
        {"20/60", 20, 60}, {"1/1", 1, 1},  {"0/60", 0, 0},   {"20", 0, 0},    {"20/", 0, 0},         {"/60", 0, 0},
        {"20/0", 0, 0},    {"x/60", 0, 0}, {"20/60s", 0, 0}, {"-1/60", 0, 0}, {"20/99999999", 0, 0}, {"", 0, 0},
    };
    for (const Case& c : cases) {
        Throttle throttle;
        throttle.searches = 7;
        throttle.windowSeconds = 8;
        const bool accepted = ParseLimit(c.text, throttle);
        EXPECT_EQ(accepted, c.searches > 0) << c.text;
        EXPECT_EQ(throttle.searches, accepted ? c.searches : 7) << c.text;
        EXPECT_EQ(throttle.windowSeconds, accepted ? c.seconds : 8) << c.text;
    }
    EXPECT_EQ(ParseBlockForm("page"), BlockForm::Page);
    EXPECT_EQ(ParseBlockForm("redirect"), BlockForm::Redirect);
    EXPECT_EQ(ParseBlockForm("alternate"), BlockForm::Alternate);
    // Form names are matched case-sensitively.
    EXPECT_EQ(ParseBlockForm("Page"), std::nullopt);
}

TEST_F(SearchSimTest, ReplacedRankingsAnswerTheNextRequests) {
    Start(RankedConfig());
    // Returns the id of the first entry on python's first page that mentions host, or 0 when none
    // does.
    const auto positionOf = [&](const char* host) {
        for (const Entry& e : EntriesOf(Get(SearchPath("python", 0))->body))
            if (e.markup.find(host) != std::string::npos)
                return e.id;
        return 0;
    };
    ASSERT_EQ(positionOf("www.python.org"), 3);
    SimConfig next;
    std::string error;
    ASSERT_TRUE(ParseRankings("python\t7\thttps://www.python.org/getit/\n!empty\tgone\n", next, error)) << error;
    sim_->ReplaceRankings(next);
    EXPECT_EQ(positionOf("www.python.org"), 7);
    EXPECT_TRUE(EntriesOf(Get(SearchPath("gone", 0))->body).empty());
    EXPECT_EQ(sim_->Config().rankings.count("中文"), 0u); // the old lines are gone, not merged
}

} // namespace
} // namespace lilan::sim
