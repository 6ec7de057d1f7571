/*
 * Measures the markup parser, the tag cleaner and a tag-stripping regex on a search result page of
 * about 370 KB, which is read once from the fixture folder or built in memory. ReadEntries repeats
 * the result reader's sequence of FindAll, FoundElement, FindElement and Attribute calls so that
 * each walk costs what a real read costs. One variant installs a busy event pump for the run and
 * restores the previous one afterwards. Other variants repeat the page to 10 MB or 20 MB, or use
 * nested div markup, to show how cost grows with input size.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "files/whole_file.h"
#include "support/nested_markup.h"
#include "text/code_page.h"
#include "text/markup_cleaner.h"
#include "text/markup_parser.h"
#include "text/regex_object.h"
#include "window/event_pump.h"

namespace {

using lilan::MarkupParser;

// A result page of the real page's size and shape: style and script blocks,
// deep tab indentation, ten entries with multi-name classes, "href = ..."
// with line breaks inside the start tag and c-showurl addresses.
std::string GeneratedPage() {
    // The page is built in code page 936 bytes, the same encoding ResultPage produces from the
    // fixture, so both sources give the parser the same kind of input.
    std::string page = "<html><head><title>python_\xB0\xD9\xB6\xC8\xCB\xD1\xCB\xF7</title><style>\n";
    // Whole rules are appended until the size reaches 200 KiB, so the style block ends slightly
    // past that size rather than exactly at it.
    while (page.size() < 200 * 1024)
        page += ".c-container .t a,#container.sam_newgrid .c-container .c-title{font-size:18px;line-height:22px}\n";
    page += "</style></head><body><div id=\"wrapper\"><div id=\"content_left\">\n";
    // 140 tabs go before every entry line, so the parser must skip long runs of whitespace between
    // tags.
    const std::string indent(140, '\t');
    for (int id = 1; id <= 10; ++id) {
        // Each entry has a distinct id and href suffix (1 to 10), so no two entries are
        // byte-identical.
        page += indent + "<div class=\"result c-container \" id=\"" + std::to_string(id) +
                "\" srcid=\"1599\" tpl=\"se_com_default\"  data-click=\"{'rsv_bdr':'0' }\"  ><h3 class=\"t\" ><a\n"
                "\t        data-click=\"{\n\t\t\t'F':'778317EA',\n\t\t\t'T':'1597724469'\n\t\t\t\t\t\t}\"\n"
                "        href = \"http://www.baidu.com/link?url=mEwnYt3OdA6zvWeqczLMvC4a2U3m9CyHMCxB" +
                std::to_string(id) +
                "\"\n\n\t\t            target=\"_blank\"\n\t\t>\xCF\xC2\xD4\xD8 <em>python</em> - "
                "Download</a></h3>\n";
        // Six abstract rows per entry add nested div and span elements that the c-container search
        // must pass over.
        for (int i = 0; i < 6; ++i)
            page += indent + "<div class=\"c-row c-gap-top-small\"><div class=\"c-span18\"><span class=\"c-abstract\">"
                             "\xB0\xB2\xD7\xB0 <em>Python</em> \xB5\xC4\xCB\xB5\xC3\xF7</span></div></div>\n";
        page += indent + "<div class=\"f13\"><a target=\"_blank\" href=\"http://www.baidu.com/link?url=x\" "
                         "class=\"c-showurl \" style=\"text-decoration:none;\">www.<b>python</b>.org/getit/</a> "
                         "<a href=\"http://cache.baiducontent.com/c?m=9f\" target=\"_blank\" class=\"m\">"
                         "\xB0\xD9\xB6\xC8\xBF\xEC\xD5\xD5</a></div></div>\n";
    }
    // The script block follows the entries and contains a bare "<" in "a < b", which the parser
    // must not take for the start of a tag.
    page += "</div></div><script>\n";
    // The script block grows until the page reaches 370 KiB, giving about 170 KiB of script after
    // the 200 KiB style block and the entries.
    while (page.size() < 370 * 1024)
        page += "var s = document.createElement('script'); s.src = '//www.baidu.com/js/x.js'; if (a < b) {}\n";
    page += "</script></body></html>\n";
    return page;
}

const std::string& ResultPage() {
    // The lambda runs once on first use, so every benchmark shares one copy and none pays the read
    // or the conversion inside its timed loop.
    static const std::string page = [] {
        std::string bytes;
        // If the fixture cannot be read, the generated page is used instead, so the benchmarks
        // still run without the fixture folder.
        if (!lilan::ReadWholeFile(std::string(LILAN_SHARED_FIXTURES) + "/result-page-python.html", bytes))
            return GeneratedPage();
        // The fixture is stored as UTF-8 and converted to code page 936, the encoding the timed
        // calls receive.
        return lilan::Utf8ToGbkText(bytes);
    }();
    return page;
}

// What the window's pump may cost when events are waiting.
class BusyPump final : public lilan::EventPump {
public:
    // Each call counts itself and then busy-waits 50 microseconds, so a walk's extra time divided
    // by "pumps/walk" gives the cost of the parser's pump calls.
    void ProcessPendingEvents() override {
        ++count;
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
        while (std::chrono::steady_clock::now() < until) {
        }
    }
    long count = 0;
};

// The result-page reader's walk: the entries, then per entry its title, its
// link, the shown-address candidates and the id and href attributes.
std::size_t ReadEntries(MarkupParser& parser, const std::string& page) {
    // The byte count is returned and passed to DoNotOptimize, which stops the compiler from
    // dropping lookups whose results are not otherwise used.
    std::size_t bytes = 0;
    const int count = parser.FindAll(page, "div", "class", "c-container", "", true);
    // FoundElement is indexed from 1 up to the count that FindAll returned.
    for (int n = 1; n <= count; ++n) {
        const std::string entry = parser.FoundElement(n);
        const std::string link = parser.FindElement(entry, "a");
        // The link is looked up once and reused below for its href attribute.
        bytes += parser.FindElement(entry, "h3").size() + link.size();
        bytes += parser.FindElement(entry, "span", "class", "g").size();
        bytes += parser.FindElement(entry, "span", "class", "c-showurl").size();
        bytes += parser.FindElement(entry, "div", "class", "c-showurl").size();
        bytes += parser.FindElement(entry, "p").size();
        bytes += parser.FindElement(entry, "a", "class", "c-showurl").size();
        bytes += parser.Attribute(entry, "id").size() + parser.Attribute(link, "href").size();
    }
    return bytes;
}

void BM_ResultPageWalk(benchmark::State& state) {
    const std::string& page = ResultPage();
    BusyPump pump;
    // With argument 1 the busy pump replaces the current one, and InstallEventPump returns the
    // pump it replaced so it can be put back.
    lilan::EventPump* previous = state.range(0) ? lilan::InstallEventPump(&pump) : nullptr;
    MarkupParser parser;
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadEntries(parser, page));
    // The previous pump is restored before the counters are computed, so the FindAll below runs
    // untimed and without the busy pump.
    if (state.range(0))
        lilan::InstallEventPump(previous);
    state.counters["entries"] = parser.FindAll(page, "div", "class", "c-container", "", true);
    // With argument 0 the pump is never installed, so its count stays 0 and the counter shows 0.
    state.counters["pumps/walk"] = benchmark::Counter(static_cast<double>(pump.count) / state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_ResultPageWalk)->ArgName("busyPump")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FindAllEntries(benchmark::State& state) {
    const std::string& page = ResultPage();
    MarkupParser parser;
    for (auto _ : state)
        benchmark::DoNotOptimize(parser.FindAll(page, "div", "class", "c-container", "", true));
}
BENCHMARK(BM_FindAllEntries)->Unit(benchmark::kMicrosecond);

// The reader's case: the page as it came, in UTF-8, searched byte by byte.
void BM_FindAllEntriesUtf8(benchmark::State& state) {
    // The UTF-8 copy is made once outside the loop, but LoadMarkup is called on every iteration,
    // so loading is timed together with the search.
    const std::string page = lilan::GbkToUtf8Text(ResultPage());
    MarkupParser parser;
    for (auto _ : state) {
        parser.LoadMarkup(page, lilan::MarkupEncoding::Utf8);
        benchmark::DoNotOptimize(parser.FindAllLoaded("div", "class", "c-container", "", true));
    }
}
BENCHMARK(BM_FindAllEntriesUtf8)->Unit(benchmark::kMicrosecond);

void BM_FindAllNestedDivs10000(benchmark::State& state) {
    // The markup comes from the shared test helper and is built once before the timed loop.
    const std::string markup = lilan::test::NestedDivs(10000);
    MarkupParser parser;
    for (auto _ : state)
        benchmark::DoNotOptimize(parser.FindAll(markup, "div", "class", "r"));
}
BENCHMARK(BM_FindAllNestedDivs10000)->Unit(benchmark::kMillisecond);

void BM_FindAllEntries20MB(benchmark::State& state) {
    std::string page;
    // 20u << 20 is 20,971,520 bytes; with the generated page of about 370 KiB this takes about 56
    // whole copies, so the final size slightly exceeds 20 MiB.
    while (page.size() < (20u << 20))
        page += ResultPage();
    MarkupParser parser;
    for (auto _ : state)
        benchmark::DoNotOptimize(parser.FindAll(page, "div", "class", "c-container", "", true));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_FindAllEntries20MB)->Unit(benchmark::kMillisecond);

std::string TenMegabytes() {
    std::string text;
    // 10u << 20 is 10,485,760 bytes, reached with whole page copies in the same way as the 20 MB
    // text.
    while (text.size() < (10u << 20))
        text += ResultPage();
    return text;
}

void BM_StripTags10MB(benchmark::State& state) {
    const std::string text = TenMegabytes();
    lilan::RegexObject strip;
    // The lazy "+?" ends each match at the first ">" after a "<", and "[\s\S]" also matches line
    // breaks, so start tags that span lines are stripped too.
    strip.Create("<[\\s\\S]+?>");
    for (auto _ : state)
        benchmark::DoNotOptimize(strip.Replace(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_StripTags10MB)->Unit(benchmark::kMillisecond);

void BM_RemoveTags10MB(benchmark::State& state) {
    const std::string text = TenMegabytes();
    const lilan::MarkupCleaner cleaner;
    for (auto _ : state)
        benchmark::DoNotOptimize(cleaner.RemoveTags(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RemoveTags10MB)->Unit(benchmark::kMillisecond);

void BM_TrimLines10MB(benchmark::State& state) {
    const std::string text = TenMegabytes();
    const lilan::MarkupCleaner cleaner;
    for (auto _ : state)
        benchmark::DoNotOptimize(cleaner.TrimLines(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TrimLines10MB)->Unit(benchmark::kMillisecond);

} // namespace
