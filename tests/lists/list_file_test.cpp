/*
 * Tests the list file functions: the unranked-entry rule, importing text into rows, encoding
 * detection and conversion, and export with and without the ranked-only filter. Cases are written
 * in UTF-8 and passed through Gbk because the functions work on code page 936 program text;
 * GbkRows converts expected rows the same way. Import appends to a fake results list and export
 * reads it back. The round-trip test and the clearing test tie the two together.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "lists/list_file.h"
#include "support/fake_events.h"
#include "support/fake_window.h"
#include "support/gbk.h"

namespace lilan {
namespace {

using test::FakeResultsList;
using test::Gbk;
using Rows = std::vector<FakeResultsList::Row>;

// Converts the three columns of each row: keywords, address and result.
Rows GbkRows(const Rows& utf8) {
    Rows rows;
    for (const auto& row : utf8)
        rows.push_back({Gbk(row[0]), Gbk(row[1]), Gbk(row[2])});
    return rows;
}

// An entry is unranked if it contains 未收录, 超出范围 or 查询失败 anywhere, or if it is exactly "0", "-1" or
// "-2". "00", " 0", "-3", "-10" and the empty string are not unranked.
TEST(UnrankedEntry, TheOneRule) {
    struct Case {
        const char* entry;
        bool unranked;
    };
    const Case cases[] = {
        {"未收录", true},   {"网址未收录", true},
        {"超出范围", true}, {"排名超出范围了", true},
        {"查询失败", true}, {"页面查询失败", true},
        {"0", true},        {"-1", true},
        {"-2", true},       {"", false},
        {"00", false},      {"-10", false},
        {"-3", false},      {" 0", false},
        {"1", false},       {"已收录", false},
        {"第3名", false},   {"20", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsUnrankedEntry(Gbk(c.entry)), c.unranked) << c.entry;
}

TEST(ImportListText, LinesBecomeRows) {
    struct Case {
        const char* name;
        const char* file; // UTF-8, written as code page 936 bytes
        Rows rows;        // UTF-8
    };
    const Case cases[] = {
        {"keywords and address", "关键词一 关键词二,abc", {{"关键词一 关键词二", "http://abc", ""}}},
        {"address only", "abc", {{"", "http://abc", ""}}},
        {"empty keyword field", ",abc", {{"", "http://abc", ""}}},
        {"trailing comma makes it address-only", "kw,", {{"", "http://kw", ""}}},
        {"scheme in capitals stays", "HTTPS://abc", {{"", "HTTPS://abc", ""}}},
        {"http prefix of a name stays", "kw,httpdocs", {{"kw", "httpdocs", ""}}},
        {"spaces around the comma", "kw , abc", {{"kw ", "http:// abc", ""}}},
        {"line trimmed, tabs kept", "  \tkw,abc 　", {{"\tkw", "http://abc", ""}}},
        {"blank lines skipped", "\r\n   \r\n,\r\n　\r\n,,res\r\n", {}},
        {"empty address field", "kw,,res", {{"", "http://kw", "res"}}},
        {"fourth field dropped", "a,b,c,d", {{"a", "http://b", "c"}}},
        {"full-width comma is text", "甲，乙,x.com", {{"甲，乙", "http://x.com", ""}}},
        {"result kept", "kw,http://a.com,3 -1", {{"kw", "http://a.com", "3 -1"}}},
        {"CR LF, LF and a last line without end",
         "a,x.com\r\nb,y.com\nc,z.com",
         {{"a", "http://x.com", ""}, {"b", "http://y.com", ""}, {"c", "http://z.com", ""}}},
        {"lone CR ends a line", "a,x.com\rb,y.com\r", {{"a", "http://x.com", ""}, {"b", "http://y.com", ""}}},
        {"CR CR LF", "a,x.com\r\r\nb,y.com", {{"a", "http://x.com", ""}, {"b", "http://y.com", ""}}},
        {"zero bytes", "", {}},
    };
    for (const Case& c : cases) {
        FakeResultsList list;
        ImportListText(Gbk(c.file), list);
        EXPECT_EQ(list.rows, GbkRows(c.rows)) << c.name;
    }
}

// If only the first field looks like an address, the two fields swap. A scheme, a port, an IP with
// a path and a dotted non-ASCII name all count as addresses.
TEST(ImportListText, KeywordAndAddressInEitherOrder) {
    struct Case {
        const char* file; // UTF-8, written as code page 936 bytes
        Rows rows;        // UTF-8
    };
    const Case cases[] = {
        {"红茶,www.chaye.cn", {{"红茶", "http://www.chaye.cn", ""}}},
        {"www.chaye.cn,红茶", {{"红茶", "http://www.chaye.cn", ""}}},
        // The moved keyword is trimmed as if it stood first: it does after an export.
        {"www.chaye.cn,\xE3\x80\x80 红茶 ", {{"红茶", "http://www.chaye.cn", ""}}},
        {"https://chaye.cn/tea?id=1,红茶 绿茶,3 -1", {{"红茶 绿茶", "https://chaye.cn/tea?id=1", "3 -1"}}},
        {"chaye.cn:8080,红茶", {{"红茶", "http://chaye.cn:8080", ""}}},
        {"192.168.1.20/x,内网", {{"内网", "http://192.168.1.20/x", ""}}},
        {"茶叶.中国,茶叶", {{"茶叶", "http://茶叶.中国", ""}}},
        // Neither or both look like addresses: the order stays.
        {"红茶,绿茶", {{"红茶", "http://绿茶", ""}}},
        {"a.cn,b.cn", {{"a.cn", "http://b.cn", ""}}},
        {"python3.10,docs.python.org", {{"python3.10", "http://docs.python.org", ""}}},
        // Not addresses: a blank, a number with a unit, a version, a bad scheme.
        {"www.chaye.cn 红茶,绿茶", {{"www.chaye.cn 红茶", "http://绿茶", ""}}},
        {"1.5kg,茶叶", {{"1.5kg", "http://茶叶", ""}}},
        {"python3.10,教程", {{"python3.10", "http://教程", ""}}},
        {"x1://a.cn,茶", {{"x1://a.cn", "http://茶", ""}}},
        {".cn,茶", {{".cn", "http://茶", ""}}},
        {"www.chaye.cn", {{"", "http://www.chaye.cn", ""}}},
    };
    for (const Case& c : cases) {
        FakeResultsList list;
        ImportListText(Gbk(c.file), list);
        EXPECT_EQ(list.rows, GbkRows(c.rows)) << c.file;
    }
}

// Detection checks for a byte order mark first, then valid UTF-8 with non-ASCII bytes; anything
// else, including pure ASCII, one bad sequence or an overlong form, is code page 936. A four-byte
// character with no code page 936 form becomes "?".
TEST(ListBytesToText, MarkThenUtf8ThenCodePage936) {
    const std::string gbk = Gbk("红茶,a.cn\r\n");
    struct Case {
        const char* name;
        std::string bytes;
        ListEncoding forced, detected;
        std::string text;
    };
    const Case cases[] = {
        {"UTF-8", "红茶,a.cn\r\n", ListEncoding::Auto, ListEncoding::Utf8, gbk},
        {"UTF-8 mark", "\xEF\xBB\xBF红茶,a.cn\r\n", ListEncoding::Auto, ListEncoding::Utf8, gbk},
        {"UTF-16 LE mark", std::string("\xFF\xFE\xA2\x7E\x36\x83,\0a\0.\0c\0n\0\r\0\n\0", 20), ListEncoding::Auto,
         ListEncoding::Utf16Le, gbk},
        {"UTF-16 BE mark", std::string("\xFE\xFF\x7E\xA2\x83\x36\0,\0a\0.\0c\0n\0\r\0\n", 20), ListEncoding::Auto,
         ListEncoding::Utf16Be, gbk},
        {"code page 936", gbk, ListEncoding::Auto, ListEncoding::Gbk, gbk},
        {"one invalid sequence makes it code page 936", Gbk("红茶") + "\xC3\xA9", ListEncoding::Auto, ListEncoding::Gbk,
         Gbk("红茶") + "\xC3\xA9"},
        {"overlong form is no UTF-8", "\xC0\xAF", ListEncoding::Auto, ListEncoding::Gbk, "\xC0\xAF"},
        {"ASCII", "kw,a.cn", ListEncoding::Auto, ListEncoding::Gbk, "kw,a.cn"},
        {"beyond code page 936", "\xF0\x9F\x8D\xB5,a.cn", ListEncoding::Auto, ListEncoding::Utf8, "?,a.cn"},
        {"forced code page 936", "红茶", ListEncoding::Gbk, ListEncoding::Utf8, "红茶"},
        {"forced UTF-8", "\xEF\xBB\xBF红茶", ListEncoding::Utf8, ListEncoding::Utf8, Gbk("红茶")},
    };
    for (const Case& c : cases) {
        // "forced code page 936" detects as UTF-8, yet the forced setting passes its bytes through
        // unchanged; forced UTF-8 still removes the mark.
        EXPECT_EQ(DetectListEncoding(c.bytes), c.detected) << c.name;
        EXPECT_EQ(test::Utf8(ListBytesToText(c.bytes, c.forced)), test::Utf8(c.text)) << c.name;
    }
}

TEST(ImportListText, BadBytesGiveDefinedRows) {
    struct Case {
        const char* name;
        std::string file;
        Rows rows; // program text
    };
    const Case cases[] = {
        // A lead byte takes the comma after it as its second byte.
        {"lone lead byte before a comma", "\x81,abc\n", {{"", "http://\x81,abc", ""}}},
        {"bytes outside the lead range", "\xFF\xFF,def", {{"\xFF\xFF", "http://def", ""}}},
        {"lone lead byte at a line end keeps the lines apart",
         "abc\x81\nxyz",
         {{"", "http://abc\x81", ""}, {"", "http://xyz", ""}}},
        {"zero byte kept", std::string("k\0w,abc", 7), {{std::string("k\0w", 3), "http://abc", ""}}},
    };
    for (const Case& c : cases) {
        FakeResultsList list;
        ImportListText(c.file, list);
        EXPECT_EQ(list.rows, c.rows) << c.name;
    }

    FakeResultsList list;
    // A keyword of 1 MiB imports whole, and the line after it is still read.
    const std::string keyword(1 << 20, 'k');
    ImportListText(keyword + ",x.com\r\nnext", list);
    ASSERT_EQ(list.rows.size(), 2u);
    EXPECT_EQ(list.rows[0][0], keyword);
    EXPECT_EQ(list.rows[1][1], "http://next");
}

// Importing the same text twice adds both copies after the existing row; duplicates are not
// merged.
TEST(ImportListText, AppendsAfterTheRowsAlreadyThere) {
    FakeResultsList list({{"old", "http://old", "1"}});
    const std::string file = "a,x.com\r\n";
    ImportListText(file, list);
    ImportListText(file, list);
    EXPECT_EQ(list.rows, (Rows{{"old", "http://old", "1"}, {"a", "http://x.com", ""}, {"a", "http://x.com", ""}}));
}

// A ranked-only export drops rows with an empty result or only unranked entries. It removes
// unranked entries from the rows it keeps, so "5 -1 未收录 3" becomes "5 3", and keeps 已收录. Every
// line ends in CRLF, and an empty list gives an empty string.
TEST(ExportListText, RowsAndTheRankedOnlyFilter) {
    const FakeResultsList list(GbkRows({
        {"kw", "http://a", ""},
        {"甲 乙 丙 丁", "http://b", "5 -1 未收录 3"},
        {"z", "http://c", "0"},
        {"x y", "http://d", "查询失败 2"},
        {"x", "http://e", "-2"},
        {"x", "http://f", "已收录"},
        {"x y", "http://g", "超出范围 未收录"},
    }));
    EXPECT_EQ(ExportListText(list, false), Gbk("kw,http://a,\r\n甲 乙 丙 丁,http://b,5 -1 未收录 3\r\nz,http://c,0\r\n"
                                               "x y,http://d,查询失败 2\r\nx,http://e,-2\r\nx,http://f,已收录\r\n"
                                               "x y,http://g,超出范围 未收录\r\n"));
    EXPECT_EQ(ExportListText(list, true), Gbk("甲 乙 丙 丁,http://b,5 3\r\nx y,http://d,2\r\nx,http://f,已收录\r\n"));
    EXPECT_EQ(ExportListText(FakeResultsList(), false), "");
}

// Double spaces, an empty keyword, a query string and an upper-case scheme all come back
// unchanged.
TEST(ExportListText, RoundTripGivesTheSameColumns) {
    const FakeResultsList list(GbkRows({
        {"红茶 绿茶", "http://tea.example", "3 -1"},
        {"", "http://only.example", ""},
        {"关键词", "https://x.example/a?b=1", "未收录"},
        {"a  b", "HTTP://y.example", "1  2"},
    }));
    FakeResultsList again;
    ImportListText(ExportListText(list, false), again);
    EXPECT_EQ(again.rows, list.rows);
}

// The export pumps events while it runs, and the pump clears the list. A full export would be 5000
// lines of 14 bytes (70000), so a shorter text shows that it stopped, and no ",," shows that no
// rows were written after they were gone.
TEST(ExportListText, ListClearedMeanwhileEndsTheExport) {
    FakeResultsList list;
    for (int i = 0; i < 5000; ++i)
        list.rows.push_back({"k", "http://a", "1"});
    test::CountingEventPump pump;
    pump.onPump = [&](int) { list.RemoveAllRows(); };
    std::this_thread::sleep_for(std::chrono::milliseconds(10)); // past the pump's throttle
    const std::string text = ExportListText(list, false);
    EXPECT_GT(pump.count, 0);
    EXPECT_LT(text.size(), 5000u * 14);
    EXPECT_EQ(text.find(",,"), std::string::npos) << "no empty lines for rows that are gone";
}

} // namespace
} // namespace lilan
