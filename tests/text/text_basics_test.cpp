#include <climits>
#include <string>
using namespace std::string_literals;
#include <gtest/gtest.h>

#include "support/gbk.h"
#include "text/text_basics.h"

namespace lilan {
namespace {

using test::Gbk;

TEST(FindText, NeverMatchesOnASecondByte) {
    // 丄 is 81 41 ("A" as its second byte), 亅 is 81 7C ("|" as its second byte).
    const std::string text = Gbk("丄A亅|");
    EXPECT_EQ(FindText(text, "A"), 3);
    EXPECT_EQ(FindText(text, "|"), 6);
    EXPECT_EQ(FindText(text, "a", 1, true), 3);
    EXPECT_EQ(FindTextBackward(text, "A"), 3);
    EXPECT_EQ(FindTextBackward(text, "|", 5), -1);
    EXPECT_EQ(FindTextBackward(text, "|"), 6);
}

TEST(FindText, Cases) {
    struct Case {
        std::string text, what;
        Pos start;
        bool ignoreCase;
        Pos forward;
    };
    const Case cases[] = {
        {"abcabc", "bc", 1, false, 2},      {"abcabc", "bc", 3, false, 5}, {"abcabc", "BC", 1, false, -1},
        {"abcabc", "BC", 1, true, 2},       {"abc", "", 1, false, -1},     {"", "a", 1, false, -1},
        {"abc", "abcd", 1, false, -1},      {"abc", "c", -7, false, 3},    {"abc", "c", 99, false, -1},
        {Gbk("中文ab"), "ab", 1, false, 5}, {"a\0b"s, "b", 1, false, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindText(c.text, c.what, c.start, c.ignoreCase), c.forward) << c.text << " / " << c.what;
}

TEST(FindText, IgnoringCaseFoldsOnlySingleByteLetters) {
    // 說 is D5 66 and 誇 D5 46: their second bytes are "f" and "F".
    struct Case {
        std::string text, what;
        Pos forward, backward;
    };
    const Case cases[] = {
        {Gbk("說"), Gbk("誇"), -1, -1},    {Gbk("誇說"), Gbk("說"), 3, 3},      {Gbk("A說b"), Gbk("a說B"), 1, 1},
        {Gbk("x誇Y說"), Gbk("y說"), 4, 4}, {Gbk("x誇Y說"), Gbk("y誇"), -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindText(c.text, c.what, 1, true), c.forward) << test::Utf8(c.text) << " / " << test::Utf8(c.what);
        EXPECT_EQ(FindTextBackward(c.text, c.what, -1, true), c.backward) << test::Utf8(c.text);
    }
    EXPECT_EQ(ReplaceAllText(Gbk("說誇說"), Gbk("誇"), "-", true), Gbk("說-說"));
}

TEST(FindUtf8Text, FindsWhatFindTextFindsInTheConvertedText) {
    // In UTF-8, 要 is E8 A6 81: read as code page 936 its last byte would
    // start a double-byte character and take the "<" after it.
    struct Case {
        std::string text, what;
        Pos start;
        bool ignoreCase;
        Pos found;
    };
    const Case cases[] = {
        {"要<div", "<div", 1, false, 4}, {"要<DIV", "<div", 1, true, 4}, {"要<DIV", "<div", 1, false, -1},
        {"<a>要<a>", "<a", 2, false, 7}, {"要<a", "<a", 99, false, -1},  {"abc", "", 1, false, -1},
        {"要é", "é", 1, true, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindUtf8Text(c.text, c.what, c.start, c.ignoreCase), c.found) << c.text << " / " << c.what;
    EXPECT_EQ(FindText("要<div", "<div"), -1); // what a code page 936 search of the UTF-8 bytes gives
    EXPECT_EQ(FindText(Gbk("要<div"), "<div"), 3);
}

TEST(ReplaceAllText, IgnoringCaseMatchesLikeRepeatedFinds) {
    // Every second search of the same text, with a letter whose other case
    // never occurs, used to rescan to the end.
    std::string text = Gbk("丄aBc說");
    for (int i = 0; i < 5; ++i)
        text += text;
    std::string expected;
    for (Pos at = 1, from = 1; from <= static_cast<Pos>(text.size()); from = at + 1) {
        at = FindText(text, "b", from, true);
        if (at < 0) {
            expected += text.substr(static_cast<std::size_t>(from - 1));
            break;
        }
        expected += text.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(at - from)) + "#";
    }
    EXPECT_EQ(ReplaceAllText(text, "b", "#", true), expected);
    EXPECT_EQ(ReplaceAllText(text, "B", "#", true, 2).substr(0, 14), Gbk("丄a#c說丄a#c說"));
    EXPECT_EQ(ReplaceAllText("aaaa", "aa", "b", true), "bb");
    EXPECT_EQ(ReplaceAllText("ab", "abc", "x", true), "ab");
}

TEST(FindText, BackwardRespectsEndAndLongDoubleByteRuns) {
    EXPECT_EQ(FindTextBackward("abcabc", "bc"), 5);
    EXPECT_EQ(FindTextBackward("abcabc", "bc", 5), 2);
    EXPECT_EQ(FindTextBackward("abcabc", "bc", 6), 5);
    EXPECT_EQ(FindTextBackward("abc", "abc", 2), -1);
    // A long run of lead-range bytes: "\xB0\xA1" pairs; "\xA1\xB0" only ever
    // stands across two characters.
    std::string run;
    for (int i = 0; i < 5000; ++i)
        run += "\xB0\xA1";
    EXPECT_EQ(FindTextBackward(run, "\xA1\xB0"), -1);
    EXPECT_EQ(FindText(run, "\xA1\xB0"), -1);
    EXPECT_EQ(FindTextBackward(run, "\xB0\xA1"), static_cast<Pos>(run.size() - 1));
}

TEST(TextBasics, TrimSplitAndNumbers) {
    EXPECT_EQ(TrimSpaces(Gbk("　 ab c 　")), "ab c");
    EXPECT_EQ(TrimSpaces("   "), "");
    // A1 A1 at the end that is really the second half of one character and
    // the first of another is not a full-width space.
    EXPECT_EQ(TrimSpaces("x\xB0\xA1\xA1\xB0"), "x\xB0\xA1\xA1\xB0");

    using V = std::vector<std::string>;
    EXPECT_EQ(SplitText("a|b", "|"), (V{"a", "b"}));
    EXPECT_EQ(SplitText("|a||b|", "|"), (V{"", "a", "", "b"}));
    EXPECT_EQ(SplitText("", "|"), V{});
    EXPECT_EQ(SplitText(Gbk("亅|x"), "|"), (V{Gbk("亅"), "x"}));

    EXPECT_EQ(ToInteger("42abc"), 42);
    EXPECT_EQ(ToInteger("  -7"), -7);
    EXPECT_EQ(ToInteger("abc"), 0);
    EXPECT_EQ(ToInteger(""), 0);
    EXPECT_EQ(ToInteger("99999999999999999999999"), LLONG_MAX);

    EXPECT_EQ(ToLowerAscii(Gbk("ABC丄")), Gbk("abc丄"));
    EXPECT_EQ(ToUpperAscii("\x81\x61z"), "\x81\x61Z");
}

} // namespace
} // namespace lilan
