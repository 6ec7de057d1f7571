/*
 * Checks MarkupParser against a search-result page and small hand-made cases, most of them tables
 * run in a loop that print the case's name on failure. FindAll fills a 1-based list that
 * FoundElement and FoundCount read back. FindElement, FindFirstElement and Attribute each return
 * one piece of text and leave that list alone. Chinese text is written in UTF-8 in the source,
 * turned into code page 936 bytes with Gbk before parsing, and turned back with Utf8 before
 * comparing, so failures print readably. Other tests check NormalizeEquals and LeftChars against
 * RegexObject and exact counts, and check that UTF-8 pages loaded directly give what their
 * converted text gives.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/fake_events.h"
#include "support/gbk.h"
#include "support/nested_markup.h"
#include "text/code_page.h"
#include "text/markup_parser.h"
#include "text/regex_object.h"
#include "text/text_basics.h"

namespace lilan {
namespace {

using test::Gbk;
using test::Utf8;

// A result page in the search engine's shape: entries of class c-container
// among other names, srcid before id, links written "href = ..." with line
// breaks inside the start tag, shown addresses in span, div or a elements of
// class c-showurl, one of them cut with "...".
const std::string& ResultPage() {
    // Built once on the first call and returned by reference, so every test, and every copy in the
    // large-page test, sees the same bytes. The fourth div has result-op and xpath-log but no
    // c-container, so a contains search for c-container finds three entries, not four.
    static const std::string page = Gbk(R"(<html><head><title>python_百度搜索</title>
<style>.c-container{width:538px}.c-container .t{line-height:1.54}</style></head><body>
<div id="content_left">
<div class="result-op c-container xpath-log"  srcid="1547"  id="1" tpl="bk" data-click="{'p1':'1'}"
><h3 class="t"><a
        data-click="{
			'F':'778317EA'
			}"
        href = "http://www.baidu.com/link?url=AAA"

		            target="_blank"
		><em>Python</em>_百度百科</a></h3><div class="c-row"><div class="c-span6">
<p>Python是一种计算机程序设计语言。</p></div></div><span class="c-showurl">baike.baidu.com/ </span></div>
<div class="result c-container " id="2" srcid="1599" tpl="se_com_default"  data-click="{'rsv_bdr':'0' }"  ><h3 class="t c-title-en" ><a
        href = "http://www.baidu.com/link?url=BBB"
        target="_blank"
        >下载和安装 <em>python</em> - Download</a></h3><div class="c-abstract">安装 <em>Python</em> 的说明</div><div class="f13"><a target="_blank" href="http://www.baidu.com/link?url=BBB" class="c-showurl " style="text-decoration:none;position:relative;">www.<b>python</b>.org/getit/</a></div></div>
<div class="result c-container " id="3" srcid="1599"><h3 class="t"><a href = "http://www.baidu.com/link?url=CCC" target="_blank">Python 基础教程 | 菜鸟教程</a></h3><div class="f13"><a class="c-showurl " href="http://www.baidu.com/link?url=CCC">www.runoob.com/python/python-t...</a> 2020-08-18</div></div>
<div class="result-op xpath-log" tpl="right_toplist1" data-click='{"fm":"alxr"}'>not an entry</div>
</div></body></html>)");
    return page;
}

// The entry's shown address, tried in the reader's order.
std::string ShownAddress(MarkupParser& parser, const std::string& entry) {
    // Each later query runs only while the text is still empty, so the first kind present wins
    // even when another kind stands earlier in the entry. Entry 1 gives its span. Entries 2 and 3
    // fall through to their a of class "c-showurl ", which matches because equality trims the
    // trailing space.
    std::string shown = parser.FindElement(entry, "span", "class", "g");
    if (shown.empty())
        shown = parser.FindElement(entry, "span", "class", "c-showurl");
    if (shown.empty())
        shown = parser.FindElement(entry, "div", "class", "c-showurl");
    if (shown.empty())
        shown = parser.FindElement(entry, "p");
    if (shown.empty())
        shown = parser.FindElement(entry, "a", "class", "c-showurl");
    return shown;
}

TEST(MarkupParser, ReadsTheEntriesOfAResultPage) {
    struct Expected {
        const char *id, *href, *title, *shown;
    };
    // Expected text is UTF-8, while the parser's results are code page 936 and are converted
    // before comparing. Titles and shown addresses are compared after every tag is stripped, so
    // the em and b markup around the search word disappears.
    const Expected expected[] = {
        {"1", "http://www.baidu.com/link?url=AAA", "Python_百度百科", "baike.baidu.com/ "},
        {"2", "http://www.baidu.com/link?url=BBB", "下载和安装 python - Download", "www.python.org/getit/"},
        {"3", "http://www.baidu.com/link?url=CCC", "Python 基础教程 | 菜鸟教程", "www.runoob.com/python/python-t..."},
    };
    RegexObject strip;
    strip.Create("<[\\s\\S]+?>");
    MarkupParser parser;
    // The last argument asks for contains matching: a class value made of several names counts
    // when c-container is among them. That picks the three entries and leaves out the fourth div.
    ASSERT_EQ(parser.FindAll(ResultPage(), "div", "class", "c-container", "", true), 3);
    for (int n = 1; n <= 3; ++n) {
        const Expected& e = expected[n - 1];
        const std::string entry = parser.FoundElement(n);
        EXPECT_EQ(parser.Attribute(entry, "id"), e.id);
        // The entry's first a is the one inside its h3. Its start tag is written "href = ..."
        // across lines, and FindElement returns it with the equals closed up before Attribute
        // reads href.
        EXPECT_EQ(parser.Attribute(parser.FindElement(entry, "a"), "href"), e.href);
        EXPECT_EQ(Utf8(strip.Replace(parser.FindElement(entry, "h3"))), e.title);
        EXPECT_EQ(Utf8(strip.Replace(ShownAddress(parser, entry))), e.shown);
    }
    // Without contains the whole class value must equal the name.
    EXPECT_EQ(parser.FindAll(ResultPage(), "div", "class", "c-container"), 0);
    EXPECT_EQ(parser.FindAll(ResultPage(), "div", "class", "result-op c-container xpath-log"), 1);
}

TEST(MarkupParser, FindAllCases) {
    struct Case {
        const char* what;
        std::string markup = {}, tags = {}, names = {}, values = {}, wordList = {};
        bool contains = false, allAttributes = false, innerOnly = false, letterTagsOnly = false;
        std::vector<std::string> found;
    };
    // Results follow the order of the tags list first, then start-tag position within one tag. In
    // "tags in turn" div is listed first, so its element is #1 although the table stands earlier.
    // Nested matches both count, outer before inner. Names and values pair up by position. One
    // matching pair is enough unless allAttributes is set, and likewise any one word of the word
    // list.
    const Case cases[] = {
        {.what = "class with several names, contains",
         .markup = "<div class=\"c-container x\">a<div class=\"y\">b</div></div>",
         .tags = "div",
         .names = "class",
         .values = "c-container",
         .contains = true,
         .found = {"<div class=\"c-container x\">a<div class=\"y\">b</div></div>"}},
        {.what = "class with several names, equality",
         .markup = "<div class=\"c-container x\">a</div><div class=\"y\">b</div>",
         .tags = "div",
         .names = "class",
         .values = "c-container",
         .found = {}},
        {.what = "equality trims the value, not case",
         .markup = "<div class=' R '>a</div>",
         .tags = "div",
         .names = "class",
         .values = "r",
         .found = {"<div class=' R '>a</div>"}},
        {.what = "nested elements of the same class",
         .markup = "<div class=r><div class=r>in</div>text</div>",
         .tags = "div",
         .names = "class",
         .values = "r",
         .found = {"<div class=r><div class=r>in</div>text</div>", "<div class=r>in</div>"}},
        {.what = "a is not abbr or a1",
         .markup = "<abbr>x</abbr><a1>y</a1><a href=1>z</a>",
         .tags = "a",
         .found = {"<a href=1>z</a>"}},
        {.what = "p is not pre", .markup = "<pre>x</pre><p>y</p>", .tags = "p", .found = {"<p>y</p>"}},
        {.what = "capitals found, kept",
         .markup = "<DIV CLASS=\"R\">x</DIV>",
         .tags = "div",
         .names = "class",
         .values = "r",
         .found = {"<DIV CLASS=\"R\">x</DIV>"}},
        {.what = "tags in turn",
         .markup = "<table class=result>t</table><div class=result>d</div>",
         .tags = "div|table",
         .names = "class",
         .values = "result",
         .found = {"<div class=result>d</div>", "<table class=result>t</table>"}},
        {.what = "one attribute of two is enough",
         .markup = "<p class=a id=b>x</p>",
         .tags = "p",
         .names = "class|id",
         .values = "a|c",
         .found = {"<p class=a id=b>x</p>"}},
        {.what = "all attributes needed",
         .markup = "<p class=a id=b>x</p>",
         .tags = "p",
         .names = "class|id",
         .values = "a|c",
         .allAttributes = true,
         .found = {}},
        {.what = "empty value: attribute present",
         .markup = "<p>a</p><p id=3>b</p>",
         .tags = "p",
         .names = "id",
         .found = {"<p id=3>b</p>"}},
        {.what = "word list, one word",
         .markup = "<p title=ab>1</p><p title=cd>2</p>",
         .tags = "p",
         .wordList = "cd|zz",
         .found = {"<p title=cd>2</p>"}},
        {.what = "word list, every word",
         .markup = "<p title=ab>1</p><p title=cd>2</p>",
         .tags = "p",
         .wordList = "cd|zz",
         .allAttributes = true,
         .found = {}},
        {.what = "inner only, nested at the very start",
         .markup = "<div class=r><div class=r>in</div></div>",
         .tags = "div",
         .names = "class",
         .values = "r",
         .innerOnly = true,
         .found = {"<div class=r>in</div>", "in"}},
        {.what = "inner only, self-closing", .markup = "<img src=x/>", .tags = "img", .innerOnly = true, .found = {""}},
        {.what = "without tags every element",
         .markup = "<b>x</b> <i>y<br/></i>",
         .found = {"<b>x</b>", "<i>y<br/></i>", "<br/>"}},
        {.what = "letter tags only", .markup = "<!-- c --><p>x</p>", .letterTagsOnly = true, .found = {"<p>x</p>"}},
        {.what = "returned text has its equals closed up",
         .markup = "<a class = \"x\">a = b</a>",
         .tags = "a",
         .found = {"<a class=\"x\">a=b</a>"}},
    };
    // Each case also checks that FoundCount agrees with the returned count and that indexes 0 and
    // count + 1 give empty text rather than failing.
    for (const Case& c : cases) {
        MarkupParser parser;
        const int count = parser.FindAll(c.markup, c.tags, c.names, c.values, c.wordList, c.contains, c.allAttributes,
                                         true, c.innerOnly, c.letterTagsOnly);
        ASSERT_EQ(count, static_cast<int>(c.found.size())) << c.what;
        EXPECT_EQ(parser.FoundCount(), count) << c.what;
        for (int n = 1; n <= count; ++n)
            EXPECT_EQ(parser.FoundElement(n), c.found[static_cast<std::size_t>(n - 1)]) << c.what << " #" << n;
        EXPECT_EQ(parser.FoundElement(0), "") << c.what;
        EXPECT_EQ(parser.FoundElement(count + 1), "") << c.what;
    }
}

TEST(MarkupParser, FindElementCases) {
    struct Case {
        const char* what;
        std::string markup = {}, tag = {}, names = {}, values = {};
        int index = 0;
        bool innerOnly = false, raw = false, letterTagsOnly = false;
        std::string expected;
    };
    // Index 0 gives the first match, 2 the second, and 3 past the last gives empty text. With no
    // closing tag only the start tag comes back, and the inner text is then empty. An unquoted
    // value ends at a space, so class=a id=g does not match g while class=g id=a does. An empty
    // value after "=" matches nothing.
    const Case cases[] = {
        {.what = "element", .markup = "<h3 class=t>Title</h3>", .tag = "h3", .expected = "<h3 class=t>Title</h3>"},
        {.what = "inner only", .markup = "<h3 class=t>Title</h3>", .tag = "h3", .innerOnly = true, .expected = "Title"},
        {.what = "inner only, double-byte text",
         .markup = Gbk("<h3>标题\r\n</h3>"),
         .tag = "h3",
         .innerOnly = true,
         .expected = Gbk("标题\r\n")},
        {.what = "nested same tag",
         .markup = "<div><div>a</div>b</div>c",
         .tag = "div",
         .expected = "<div><div>a</div>b</div>"},
        {.what = "closing tag missing", .markup = "<div class=a>text", .tag = "div", .expected = "<div class=a>"},
        {.what = "closing tag missing, inner only",
         .markup = "<div class=a>text",
         .tag = "div",
         .innerOnly = true,
         .expected = ""},
        {.what = "self-closing", .markup = "<img src=\"x\"/>", .tag = "img", .expected = "<img src=\"x\"/>"},
        {.what = "self-closing, inner only",
         .markup = "<img src=\"x\"/>",
         .tag = "img",
         .innerOnly = true,
         .expected = ""},
        {.what = "index", .markup = "<p>1</p><p>2</p>", .tag = "p", .index = 2, .expected = "<p>2</p>"},
        {.what = "index past the last", .markup = "<p>1</p><p>2</p>", .tag = "p", .index = 3, .expected = ""},
        {.what = "attribute filter",
         .markup = "<span class=a>1</span><span class=g>2</span>",
         .tag = "span",
         .names = "class",
         .values = "g",
         .expected = "<span class=g>2</span>"},
        {.what = "attribute filter, value up to a space",
         .markup = "<span class=a id=g>1</span><span class=g id=a>2</span>",
         .tag = "span",
         .names = "class",
         .values = "g",
         .expected = "<span class=g id=a>2</span>"},
        {.what = "attribute filter, blanks around the value up to the end of the tag",
         .markup = "<span class=>1</span><span class= g >2</span>",
         .tag = "span",
         .names = "class",
         .values = "g",
         .expected = "<span class=g >2</span>"},
        {.what = "attribute filter, a double-byte character hides a \">\"",
         .markup = "<span class=g \x81>2</span>",
         .tag = "span",
         .names = "class",
         .values = "g",
         .raw = true,
         .expected = "<span class=g \x81>2</span>"},
        {.what = "equals closed up",
         .markup = "<a href = \"u\"\r\n title\t=\tt>x</a>",
         .tag = "a",
         .expected = "<a href=\"u\"\r\n title=t>x</a>"},
        {.what = "raw",
         .markup = "<a href = \"u\">x</a>",
         .tag = "a",
         .raw = true,
         .expected = "<a href = \"u\">x</a>"},
        {.what = "without a tag", .markup = "text <b>x</b>", .expected = "<b>x</b>"},
        {.what = "without a tag, name cut at CR LF",
         .markup = "<b\r\nclass=x>y</b>",
         .expected = "<b\r\nclass=x>y</b>"},
        {.what = "letter tags only",
         .markup = "<!doctype html><p>x</p>",
         .letterTagsOnly = true,
         .expected = "<p>x</p>"},
        {.what = "any tag", .markup = "<!doctype html><p>x</p>", .expected = "<!doctype html>"},
        {.what = "nothing", .markup = "<p>x</p>", .tag = "div", .expected = ""},
    };
    for (const Case& c : cases) {
        MarkupParser parser;
        // wordList is empty and contains and allAttributes are false in every case; the argument
        // after index is fixed to true, as it is for FindAll above.
        EXPECT_EQ(Utf8(parser.FindElement(c.markup, c.tag, c.names, c.values, "", false, false, c.index, true,
                                          c.innerOnly, c.letterTagsOnly, c.raw)),
                  Utf8(c.expected))
            << c.what;
    }
}

TEST(MarkupParser, FindElementLeavesTheFoundElementsAlone) {
    MarkupParser parser;
    ASSERT_EQ(parser.FindAll("<p>1</p><p>2</p>", "p"), 2);
    // A one-off FindElement search does not replace the list filled by FindAll, so element 2 is
    // still the second p.
    EXPECT_EQ(parser.FindElement("<b>x</b>", "b"), "<b>x</b>");
    EXPECT_EQ(parser.FoundElement(2), "<p>2</p>");
    // Collecting through FindElement appends when asked to.
    EXPECT_EQ(parser.FindElement("<p>1</p><p>2</p>", "p", "", "", "", false, false, -1), "2");
    // With index -1 the result is the number of matches as text. With the last flag set, these two
    // matches are added to the two already found, giving 4.
    EXPECT_EQ(
        parser.FindElement("<p>1</p><p>2</p>", "p", "", "", "", false, false, -1, true, false, false, false, true),
        "4");
}

// The first query that finds an element wins, wherever its element stands,
// and its element is what FindElement gives for that query alone.
TEST(MarkupParser, FindFirstElementCases) {
    const MarkupParser::ElementQuery places[] = {
        {"span", "class", "g"}, {"div", "class", "c-showurl"}, {"p"}, {"a", "class", "c-showurl"}};
    const MarkupParser::ElementQueries queries(places);
    struct Case {
        std::string markup, element;
    };
    // In the first case the a stands first in the text, yet the span query wins, matched whatever
    // the capitals in tag and value. In the third, "c-showurl x" does not equal c-showurl, so the
    // div is passed over for the a whose trailing space is trimmed. The unclosed div gives only
    // its start tag, and "<p no end" gives nothing.
    const Case cases[] = {
        {"<a class=c-showurl>a</a><p>p</p><SPAN class=\"G\">g<span>in</span></SPAN>",
         "<SPAN class=\"G\">g<span>in</span></SPAN>"},
        {"<a class=c-showurl>a</a><pre>x</pre><p class=x>p</p>", "<p class=x>p</p>"},
        {"<div class=\"c-showurl x\">d</div><a class=\"c-showurl \" href = \"u\">a<a>b</a></a>",
         "<a class=\"c-showurl \" href=\"u\">a<a>b</a></a>"},
        {"<span class=gg>x</span><abbr>y</abbr>", ""},
        {"<div class=c-showurl>open", "<div class=c-showurl>"},
        {"<p no end", ""},
        // A "<" that is the second byte of a character opens no tag.
        {"\x81<span class=g>x</span><p>p</p>", "<p>p</p>"},
        {Gbk("中文<p>段</p>"), Gbk("<p>段</p>")},
    };
    MarkupParser parser;
    for (const Case& c : cases) {
        EXPECT_EQ(parser.FindFirstElement(c.markup, queries), c.element) << c.markup;
        // Cross-check: running the same queries one by one through FindElement, stopping at the
        // first non-empty result, must give the same element.
        std::string alone;
        for (const auto& q : places)
            if (alone.empty())
                alone = parser.FindElement(c.markup, q.tag, q.names, q.values);
        EXPECT_EQ(alone, c.element) << c.markup;
    }
    // A query with an empty tag makes the whole search give empty text, even though the p query
    // before it would match.
    const MarkupParser::ElementQuery withEmptyTag[] = {{"p"}, {""}};
    EXPECT_EQ(parser.FindFirstElement("<p>x</p>", MarkupParser::ElementQueries(withEmptyTag)), "");
}

TEST(MarkupParser, AttributeCases) {
    struct Case {
        std::string markup, name, expected;
    };
    // A hyphen before the name still lets it match, so data-id gives 9 when no id is present. With
    // srcid="1547" ahead of id="1", the result is 1. Quoted empty values give empty text, the
    // value is trimmed of ASCII and ideographic spaces, the name matches regardless of case, and a
    // missing attribute or empty markup gives empty text.
    const Case cases[] = {
        {"<a href=\"/x\" id=7 class='c'>", "href", "/x"},
        {"<a href=\"/x\" id=7 class='c'>", "id", "7"},
        {"<a href=\"/x\" id=7 class='c'>", "class", "c"},
        {"<a data-id=\"9\">", "id", "9"},
        {"<div srcid=\"1547\"  id=\"1\">", "id", "1"},
        {"<a title=\"\" id=\"t\">", "title", ""},
        {"<a title='' id=\"t\">", "title", ""},
        {"<a id=5>", "id", "5"},
        {Gbk("<a title=\" 　中文 \">"), "title", Gbk("中文")},
        {"<a HREF=\"u\">", "href", "u"},
        {"<a href=\"u\">", "src", ""},
        {"", "id", ""},
    };
    const MarkupParser parser;
    for (const Case& c : cases)
        EXPECT_EQ(Utf8(parser.Attribute(c.markup, c.name)), Utf8(c.expected)) << c.markup << " / " << c.name;
}

TEST(MarkupParser, NormalizeEquals) {
    struct Case {
        std::string text, expected;
    };
    // Up to ten blanks on each side are removed, counting ASCII whitespace and the ideographic
    // space, so eleven spaces before "=" leave one. Each "=" is handled on its own, so "a = = b"
    // becomes "a==b". A double-byte character right before "=" stays whole. A zero byte is
    // ordinary text, so the string's length bounds the work.
    const Case cases[] = {
        {"class = x", "class=x"},
        {Gbk("a\t　=\r\n b"), "a=b"},
        {"a" + std::string(11, ' ') + "=b", "a =b"},
        {"a = = b", "a==b"},
        {Gbk("中文 = 文字"), Gbk("中文=文字")},
        {Gbk("啊="), Gbk("啊=")},
        {"no equals  here", "no equals  here"},
        {std::string("a =\0b", 5), std::string("a=\0b", 4)},
        {"", ""},
    };
    const MarkupParser parser;
    for (const Case& c : cases)
        EXPECT_EQ(Utf8(parser.NormalizeEquals(c.text)), Utf8(c.expected)) << Utf8(c.text);
}

// Closing up equals signs runs the normaliser only where it can change
// something; the result must be what it gives on the whole text.
TEST(MarkupParser, NormalizeEqualsAgreesWithTheWholeTextReplace) {
    RegexObject normaliser;
    ASSERT_TRUE(normaliser.Create(Gbk("[\\s　]{0,10}=[\\s　]{0,10}")));
    const char* pieces[] = {" ", "\t", "\r\n", "=", "\xA1\xA1", "\xB0\xA1", "a", "\xA1\xA2", " = ", "x"};
    const MarkupParser parser;
    // A linear congruential generator with a fixed seed, so every run builds the same 20000 texts
    // and a failure repeats. Each text has 0 to 29 pieces, its length taken from the state before
    // any piece is drawn.
    unsigned seed = 12345;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (int i = static_cast<int>(seed % 30); i > 0; --i) {
            seed = seed * 1103515245 + 12345;
            text += pieces[(seed >> 16) % 10];
        }
        // Stepping once more keeps the next round's length from being taken from the same state as
        // the last piece drawn.
        seed = seed * 1103515245 + 12345;
        // Replace on the whole text with "=" is the reference, and any difference prints the text
        // in UTF-8.
        ASSERT_EQ(parser.NormalizeEquals(text), normaliser.Replace(text, "=")) << Utf8(text);
    }
}

// The same with every blank the pattern knows and runs long enough to pass
// its ten-blank limits on both sides of "=".
TEST(MarkupParser, NormalizeEqualsAgreesOnLongRunsOfEveryBlank) {
    RegexObject normaliser;
    ASSERT_TRUE(normaliser.Create(Gbk("[\\s　]{0,10}=[\\s　]{0,10}")));
    // Five-space runs and doubled equals signs let blanks pile up past ten on either side, where
    // part of a run must survive.
    const char* pieces[] = {" ", "\t", "\n", "\v", "\f", "\r", "\xA1\xA1", "=", "==", "     ", "b"};
    const MarkupParser parser;
    // Seeded with 7, so the texts are the same on every run; each has 0 to 39 pieces.
    std::mt19937 random(7);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (int i = static_cast<int>(random() % 40); i > 0; --i)
            text += pieces[random() % std::size(pieces)];
        ASSERT_EQ(parser.NormalizeEquals(text), normaliser.Replace(text, "=")) << Utf8(text);
    }
}

TEST(MarkupParser, LeftCharsCountsAsAReader) {
    struct Case {
        std::string text;
        Pos n;
        std::string expected;
    };
    // A CR LF pair counts as one character, so three characters of "ab\r\ncd" end after the line
    // break. A negative count drops that many characters from the right: "中文ab" keeps three with
    // -1 and one with -3. Zero gives empty text, and counts past either end give the whole text or
    // nothing.
    const Case cases[] = {
        {"ab\r\ncd", 3, "ab\r\n"},
        {Gbk("中文ab"), 1, Gbk("中")},
        {Gbk("中文ab"), -1, Gbk("中文a")},
        {Gbk("中文ab"), -3, Gbk("中")},
        {"abc", 0, ""},
        {"abc", 9, "abc"},
        {"abc", -9, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8(LeftChars(c.text, c.n)), Utf8(c.expected)) << Utf8(c.text) << " " << c.n;
    // The two-byte 中, the CR LF pair and a make three characters.
    EXPECT_EQ(CharCount(Gbk("中\r\na")), 3);
}

TEST(MarkupParser, BadMarkupGivesDefinedResults) {
    struct Case {
        const char* what;
        std::string markup, tags;
        std::vector<std::string> found; // raw
    };
    // Found elements are compared raw. A start tag with no closing tag comes back alone, and a "<"
    // with no ">" opens nothing. Quoted ">" and quote marks inside a value do not end the tag, and
    // closing tags before any opening one are skipped. The explicit lengths 16 and 12 keep the
    // zero bytes inside the strings, where they are kept as content.
    const Case cases[] = {
        {"unclosed elements", "<div class=a><p>x", "div|p", {"<div class=a>", "<p>"}},
        {"\"<\" without \">\"", "a < b <div", "", {}},
        {"\"<\" without \">\", tag", "<div class=a", "div", {}},
        {"\">\" inside a value", "<div title=\"a>b\">x</div>", "div", {"<div title=\"a>b\">x</div>"}},
        {"quotes inside a value", "<div class='x\" y'>z</div>", "div", {"<div class='x\" y'>z</div>"}},
        {"closing tags first", "</div></div><div>x</div>", "div", {"<div>x</div>"}},
        {"closing tag inside the opening tag", "<div t=\"</div>\">x</div>", "div", {"<div t=\"</div>"}},
        {"zero bytes", std::string("<div>\0</div>\0<p>", 16), "div|p", {std::string("<div>\0</div>", 12), "<p>"}},
        {"a lead byte eats the \"<\"", "\x81<div>x</div>", "div", {}},
        {"empty", "", "div", {}},
    };
    for (const Case& c : cases) {
        MarkupParser parser;
        ASSERT_EQ(parser.FindAll(c.markup, c.tags), static_cast<int>(c.found.size())) << c.what;
        for (int n = 1; n <= parser.FoundCount(); ++n)
            EXPECT_EQ(parser.FoundElement(n, true), c.found[static_cast<std::size_t>(n - 1)]) << c.what << " #" << n;
    }
    MarkupParser parser;
    // The quoted ">" is part of the value, so all three characters come back.
    EXPECT_EQ(parser.Attribute("<div title=\"a>b\">", "title"), "a>b");
    EXPECT_EQ(parser.FindElement("<div t=\"</div>\">x</div>", "div", "", "", "", false, false, 0, true, true), "");
}

TEST(MarkupParser, TenThousandNestedDivs) {
    // Each level adds the 15-byte start tag <div class="r"> and the 6-byte </div> around an
    // innermost x, so the text is 21 × 10000 + 1 bytes and element 1 is all of it.
    const std::string markup = test::NestedDivs(10000);
    MarkupParser parser;
    ASSERT_EQ(parser.FindAll(markup, "div", "class", "r"), 10000);
    EXPECT_EQ(parser.FoundElement(1, true), markup);
    EXPECT_EQ(parser.FoundElement(10000), "<div class=\"r\">x</div>");
    // Element 5001 starts after 5000 start tags, at byte 5000 × 15. It holds its own 5000 levels,
    // 5000 × 21 bytes, plus the x.
    const std::string half = markup.substr(5000 * 15, 5000 * 21 + 1);
    EXPECT_EQ(parser.FoundElement(5001, true), half);
    // With inner only, index 5001 drops its own 15-byte start tag and 6-byte end tag from that
    // same text.
    EXPECT_EQ(parser.FindElement(markup, "div", "", "", "", false, false, 5001, true, true),
              half.substr(15, half.size() - 21));
    EXPECT_EQ(parser.FindAll(markup), 10000); // by name, without a tag
}

TEST(MarkupParser, TwentyMegabytePageLetsEventsRun) {
    std::string page;
    int copies = 0;
    // The page is repeated until it reaches 20 MiB. Each copy holds three entries whose ids
    // restart at 1, so the last element found has id 3.
    while (page.size() < (20u << 20)) {
        page += ResultPage();
        ++copies;
    }
    // The pump counts events handled while it exists, and a count above zero after the long
    // FindAll shows the search let them run.
    test::CountingEventPump pump;
    MarkupParser parser;
    EXPECT_EQ(parser.FindAll(page, "div", "class", "c-container", "", true), 3 * copies);
    EXPECT_EQ(parser.Attribute(parser.FoundElement(3 * copies), "id"), "3");
    EXPECT_GT(pump.count, 0);
    // Unclosed elements all the way down.
    std::string unclosed;
    while (unclosed.size() < (20u << 20))
        unclosed += "<div class=a><span>";
    // The loop adds whole 19-byte pieces, 13 bytes for the div start tag and 6 for the span, so
    // the size divides by 19. Each piece adds one unclosed div, which comes back as its start tag
    // alone.
    EXPECT_EQ(parser.FindAll(unclosed, "div", "class", "a"), static_cast<int>(unclosed.size() / 19));
    EXPECT_EQ(parser.FoundElement(1), "<div class=a>");
}

// A page loaded in UTF-8 is searched byte by byte and only its found
// elements are converted: they must be what the converted page gives. Returns
// the count found.
int ExpectSameAsConverted(const std::string& utf8, std::string_view tags, std::string_view names,
                          std::string_view values, std::string_view wordList, bool contains) {
    // Reference run: the page is converted to code page 936 and searched with FindAll. The other
    // parser keeps the UTF-8 bytes through LoadMarkup and searches with FindAllLoaded.
    const std::string converted = Utf8ToGbkText(utf8);
    MarkupParser asGbk, asUtf8;
    const int count = asGbk.FindAll(converted, tags, names, values, wordList, contains);
    asUtf8.LoadMarkup(utf8, MarkupEncoding::Utf8);
    EXPECT_EQ(asUtf8.FindAllLoaded(tags, names, values, wordList, contains), count);
    // The second argument true asks FoundElement for raw text, so both the closed-up and the
    // unchanged forms of each element must agree.
    for (int n = 1; n <= count; ++n) {
        EXPECT_EQ(asUtf8.FoundElement(n), asGbk.FoundElement(n)) << "#" << n;
        EXPECT_EQ(asUtf8.FoundElement(n, true), asGbk.FoundElement(n, true)) << "#" << n;
    }
    // After loading, the UTF-8 parser's own text equals the converted page, so it holds code page
    // 936 bytes.
    EXPECT_EQ(asUtf8.MarkupText(), converted);
    return count;
}

TEST(MarkupParser, Utf8MarkupGivesWhatTheConvertedMarkupGives) {
    struct Case {
        const char* what;
        std::string markup;
        std::string tags = "div", names = "class", values = "c-container", wordList = {};
        bool contains = true;
        int count = 0;
    };
    // 要 (E8 A6 81) right before a "<": a code page 936 search of the UTF-8
    // bytes would take the "<" as the second byte of a character.
    const Case cases[] = {
        {.what = "a tag right after a three-byte character",
         .markup =
             "<p>要<div class=\"c-container\" id=\"1\">要<h3>标题</h3>要</div>要<div class=c-container>b</div></p>",
         .count = 2},
        {.what = "nested, with the closing tags after characters",
         .markup = "<div class=\"c-container x\">要<div>要</div>要<div class = \"c-container\">是</div>要</div>",
         .count = 1},
        {.what = "capitals", .markup = "<DIV CLASS=\"C-CONTAINER\">中文</DIV>", .count = 1},
        {.what = "equality trims an ideographic space",
         .markup = "<div class=\"c-container　\">中</div><div class=\"c-container\">x</div>",
         .contains = false,
         .count = 2},
        {.what = "characters code page 936 lacks, broken bytes",
         .markup = "<div class=\"c-container\">😀\xFF\xE8\xA6<b>x</b></div>",
         .count = 1},
        {.what = "table fallback",
         .markup = "<table class=result><tr><td>表</td></tr></table>",
         .tags = "table",
         .values = "result",
         .count = 1},
        {.what = "no tag: converted first",
         .markup = "<p>要<b>x</b></p>",
         .tags = "",
         .names = "",
         .values = "",
         .count = 2},
        {.what = "a value that is not ASCII: converted first",
         .markup = "<div class=\"中\">要</div>",
         .values = "中",
         .contains = false,
         .count = 1},
        {.what = "a word list: converted first",
         .markup = "<div class=a>要</div><div class=b>x</div>",
         .names = "",
         .values = "",
         .wordList = "class=b",
         .count = 1},
    };
    // Tags, names and values default to a c-container search with contains on. The last three
    // cases use no tag, a value that is not ASCII, or a word list, which their names mark as
    // converted before searching. They must still match the reference.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Values pass through Gbk because the reference parser searches code page 936 text; tags,
        // names and word lists here are ASCII. SCOPED_TRACE names the case in every failure raised
        // inside the helper.
        EXPECT_EQ(ExpectSameAsConverted(c.markup, c.tags, c.names, Gbk(c.values), c.wordList, c.contains), c.count);
    }
}

TEST(MarkupParser, SharedResultPageReadInUtf8) {
    // The page is read from a shared place, and the test is skipped, not failed, when it is
    // absent.
    const std::string raw = test::ReadSharedFixture("result-page-python.html");
    if (raw.empty())
        GTEST_SKIP() << "shared result page not present";
    EXPECT_EQ(ExpectSameAsConverted(raw, "div", "class", "c-container", "", true), 10);
}

TEST(MarkupParser, SharedResultPage) {
    const std::string raw = test::ReadSharedFixture("result-page-python.html");
    if (raw.empty())
        GTEST_SKIP() << "shared result page not present";
    // The shared page is UTF-8, and converting it lets FindAll search it directly.
    const std::string page = Utf8ToGbkText(raw);
    MarkupParser parser;
    ASSERT_EQ(parser.FindAll(page, "div", "class", "c-container", "", true), 10);
    for (int n = 1; n <= 10; ++n) {
        const std::string entry = parser.FoundElement(n);
        // Entries carry ids 1 to 10 in page order, so the nth entry found has id n.
        EXPECT_EQ(parser.Attribute(entry, "id"), std::to_string(n));
        EXPECT_FALSE(parser.Attribute(parser.FindElement(entry, "a"), "href").empty()) << n;
        EXPECT_FALSE(parser.FindElement(entry, "h3").empty()) << n;
    }
    // rfind from position 0 can match only at the start, so this checks that the third entry's
    // first link begins with the prefix.
    EXPECT_EQ(parser.Attribute(parser.FindElement(parser.FoundElement(3), "a"), "href")
                  .rfind("http://www.baidu.com/link?url=", 0),
              0u);
}

} // namespace
} // namespace lilan
