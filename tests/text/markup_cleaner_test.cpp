#include <gtest/gtest.h>

#include "support/gbk.h"
#include "text/markup_cleaner.h"

namespace lilan {
namespace {

using test::Gbk;
using test::Utf8;

TEST(MarkupCleaner, TrimLines) {
    struct Case {
        std::string text, expected;
    };
    const Case cases[] = {
        {Gbk("  标题一 \t\r\n\t \r\n　标题二　\r\n\r\n三  四\r\n"), Gbk("标题一\r\n标题二\r\n三  四\r\n")},
        {Gbk("　标题\t"), Gbk("标题")},
        {Gbk("a　　b"), Gbk("a　　b")}, // inner runs stay
        {"\r\n\r\n", ""},
        {"", ""},
        // Pages come with LF line ends: a title split over LF lines.
        {"x\n \ny", "x\ny"},
        {Gbk("\n    百度一下，\n\t  你就知道  \n"), Gbk("百度一下，\n你就知道\n")},
        {"a \r\n\n \r\r\nb\t\rc", "a\r\nb\rc"},
        {"a\n  ", "a\n"},
    };
    const MarkupCleaner cleaner;
    for (const Case& c : cases)
        EXPECT_EQ(Utf8(cleaner.TrimLines(c.text)), Utf8(c.expected)) << Utf8(c.text);
}

// A long run of blanks inside a line is no reason to lose the text.
TEST(MarkupCleaner, LongBlankRunsKeepTheText) {
    const std::string inner = "a" + std::string(4500, ' ') + "b";
    EXPECT_EQ(MarkupCleaner().TrimLines(inner), inner);
    EXPECT_EQ(MarkupCleaner().TrimLines("\t" + inner + "\n"), inner + "\n");
}

TEST(MarkupCleaner, RemoveTags) {
    struct Case {
        std::string text, expected;
    };
    const Case cases[] = {
        {"<b>bold</b> text", "bold text"},
        {Gbk("<h3 class=\"t\"><a\r\n href=\"x\">中文<em>标题</em></a></h3>"), Gbk("中文标题")},
        {"a<>b>c", "ac"}, // "<" needs one character before its ">"
        {"a < b", "a < b"},
        {"x<y", "x<y"},
        {"1 < 2 > 0", "1  0"},
        {"", ""},
    };
    const MarkupCleaner cleaner;
    for (const Case& c : cases)
        EXPECT_EQ(Utf8(cleaner.RemoveTags(c.text)), Utf8(c.expected)) << Utf8(c.text);
    // Many "<" and no ">" anywhere: nothing to remove, whatever the size.
    std::string open;
    while (open.size() < 12 * 1024)
        open += Gbk("a<中 ");
    EXPECT_EQ(cleaner.RemoveTags(open), open);
}

TEST(MarkupCleaner, TrimLinesWithoutApplyGivesThePattern) {
    EXPECT_EQ(MarkupCleaner().TrimLines("  x  ", false), Gbk("^[　 \\t]*$(\\r\\n)|^[ 　\\t]+|[ 　\\t]+$"));
}

TEST(MarkupCleaner, TrimLinesOfTenMegabytes) {
    const std::string chunk = Gbk("  第一行 line  \r\n\t\r\n　第二行\t\r\n");
    std::string text, expected;
    while (text.size() < (10u << 20)) {
        text += chunk;
        expected += Gbk("第一行 line\r\n第二行\r\n");
    }
    EXPECT_EQ(MarkupCleaner().TrimLines(text), expected);
    // One long blank run with text after it.
    EXPECT_EQ(MarkupCleaner().TrimLines(std::string(10u << 20, ' ') + "x"), "x");
}

} // namespace
} // namespace lilan
