/*
 * Tests the HTML history report and the CSV line writer. The report test records six runs of one
 * address, each with an inclusion check and one keyword check. It then builds the page and
 * searches its text for the charset, the escaped address, the keyword's table row, the absence of
 * outside resources, and the SVG path of the keyword's chart, whose pieces split at failed and
 * unranked checks. A second build that starts from a later day shows the earlier points left out.
 * The CSV test runs a table of field lists through CsvLine.
 */
#include "history/history_report.h"

#include <gtest/gtest.h>

#include "support/gbk.h"
#include "support/temp_files.h"

namespace lilan {
namespace {

// Builds one keyword check stamped a whole number of days after a fixed base second, so days 0 to
// 5 give one check a day in order.
KeywordCheck Check(const std::string& keyword, int outcome, int day) {
    KeywordCheck check;
    check.keyword = keyword;
    check.outcome = outcome;
    check.checkedAt = std::chrono::system_clock::time_point(std::chrono::seconds(1772352000 + day * 86400));
    return check;
}

// Counts every occurrence of part, overlapping ones included, because each search resumes one byte
// after the previous hit.
int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(HistoryReportTest, OnePageWithTablesAndChartsWhoseGapsAreFailuresAndMisses) {
    test::TempDir dir;
    std::string problem;
    auto store = HistoryStore::Open(dir.File("h.db"), HistoryStore::Access::ReadWrite, problem);
    ASSERT_TRUE(store) << problem;
    // Keyword positions by day. Day 2 is a failure and day 4 is the miss -1, so the ranked points
    // form the pieces 8-5, 3 and 2 that the chart checks below count.
    const int positions[] = {8, 5, kPageUnreadable, 3, -1, 2};
    for (int day = 0; day < 6; ++day) {
        std::int64_t id = 0;
        ASSERT_TRUE(store->BeginRun(RunInfo{"batch", "h", 2, false}, "2026-03-01T00:00:00Z", id, problem));
        RowCheck row;
        row.address = "http://a.example/<b>";
        row.keywords = test::Gbk("排名");
        row.checks = {Check("", 1, day), Check(test::Gbk("排名"), positions[day], day)};
        ASSERT_TRUE(store->AddRow(id, row, problem)) << problem;
    }
    std::string html;
    // The empty second argument puts no day limit on the history; the second build below passes a
    // day instead.
    ASSERT_TRUE(BuildHistoryReport(*store, "", "2026-03-07T00:00:00Z", html, problem)) << problem;
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(html.find("<h2>http://a.example/&lt;b&gt;</h2>"), std::string::npos);
    // The latest check is 2 and the readable check before it is the miss -1, which ClassifyChange
    // turns into New, so the change cell reads as newly ranked.
    EXPECT_NE(html.find("<td>排名</td><td>第2位</td><td class=\"up\">新上榜</td><td>第2位"), std::string::npos);
    // Nothing from elsewhere: no scripts, no outside stylesheets or images.
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("src="), std::string::npos);
    EXPECT_EQ(html.find("<link"), std::string::npos);
    // The keyword's line breaks at the failure and at the miss: three pieces,
    // four dots, two marks under the plot.
    const auto chart = html.find("<path", html.find("<td>排名</td>"));
    const std::string path = html.substr(chart, html.find("/>", chart) - chart);
    // Three pieces (8-5, 3, 2) need three moves, and only the step from 8 to 5 draws a line.
    EXPECT_EQ(Count(path, "M"), 3) << path;
    EXPECT_EQ(Count(path, "L"), 1) << path;
    // The text from the path to the end of the table row holds the dots and the marks for the
    // gaps.
    const std::string row = html.substr(chart, html.find("</tr>", chart) - chart);
    EXPECT_EQ(Count(row, "<circle"), 4);
    EXPECT_EQ(Count(row, "class=\"fail\""), 1);
    EXPECT_EQ(Count(row, "class=\"miss\""), 1);

    // Starting at day 3 leaves 3, the miss and 2, so the line has two pieces.
    ASSERT_TRUE(BuildHistoryReport(*store, "2026-03-04", "x", html, problem));
    const auto since = html.find("<path", html.find("<td>排名</td>"));
    EXPECT_EQ(Count(html.substr(since, html.find("/>", since) - since), "M"), 2); // 3, miss, 2
}

TEST(CsvLine, QuotesOnlyTheFieldsThatNeedItAndKeepsEmptyOnes) {
    struct Case {
        std::vector<std::string> fields;
        std::string line;
    };
    const Case cases[] = {
        {{"a", "b"}, "a,b\r\n"},
        {{"", "b", ""}, ",b,\r\n"},
        {{"a,b", "say \"hi\"", "two\nlines", "cr\r"}, "\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",\"cr\r\"\r\n"},
        {{}, "\r\n"},
    };
    // CsvLine quotes a field only if it holds a comma, a quote, LF or CR, doubles inner quotes,
    // keeps empty fields as nothing between commas, and ends each line with CRLF, even for no
    // fields.
    for (const Case& c : cases)
        EXPECT_EQ(CsvLine(c.fields), c.line);
}

} // namespace
} // namespace lilan
