/*
 * Builds an HTML ranking report, with its own styles and inline SVG charts, and CSV lines from a
 * HistoryStore. BuildHistoryReport reads all changes and runs and writes a table of recent runs.
 * It then writes one table per site address, with a row per keyword. Each row asks the store for
 * that keyword's series and draws it with Chart. OutcomeText and ChangeCell turn stored outcome
 * codes and change kinds into cell text, and Html converts program text to UTF-8 before escaping
 * it.
 */
#include "history/history_report.h"

#include <algorithm>
#include <cstdio>

#include "text/code_page.h"
#include "text/html_escape.h"

namespace lilan {
namespace {

constexpr int kChartWidth = 260;
constexpr int kChartHeight = 64;
constexpr int kChartPad = 8;
constexpr int kChartLeft = 28; // room for the axis labels

// Program text to escaped UTF-8.
std::string Html(std::string_view programText) {
    return HtmlEscape(GbkToUtf8Text(programText));
}

// An inclusion row only says whether the site is indexed, so any outcome except kPageUnreadable
// collapses to one of two texts. Otherwise a positive outcome is a position, -1 and 0 are the two
// miss codes that KeywordCheck defines, and anything else reads as a failed query.
std::string OutcomeText(int outcome, bool inclusion = false) {
    if (inclusion && outcome != kPageUnreadable)
        return outcome > 0 ? "已收录" : "未收录";
    if (outcome > 0)
        return "第" + std::to_string(outcome) + "位";
    switch (outcome) {
    case -1:
        return "超出范围";
    case 0:
        return "未收录";
    default:
        return "查询失败";
    }
}

// Unchanged falls out of the switch: with a previous check it reads as level, and without one as a
// first check.
std::string ChangeCell(const HistoryStore::Change& c) {
    using Kind = HistoryStore::ChangeKind;
    switch (c.kind) {
    case Kind::Improved:
        return "<td class=\"up\">↑ " + std::to_string(c.by) + "</td>";
    case Kind::Dropped:
        return "<td class=\"down\">↓ " + std::to_string(c.by) + "</td>";
    case Kind::New:
        return "<td class=\"up\">新上榜</td>";
    case Kind::Lost:
        return "<td class=\"down\">跌出</td>";
    case Kind::Failed:
        return "<td class=\"failed\">查询失败</td>";
    case Kind::Unchanged:
        break;
    }
    return c.hasPrevious ? "<td class=\"same\">持平</td>" : "<td class=\"same\">首次</td>";
}

// One decimal is enough for SVG coordinates; for example, 140 becomes "140.0".
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Position 1 at the top; checks without a position break the line, so a
// failure or "not found" is a gap, never a fall to zero.
std::string Chart(const std::vector<HistoryStore::ChartPoint>& points) {
    // The scale runs from 1 to at least 10, so worst - 1 is never zero and a best of 3 is not
    // drawn at the bottom.
    int worst = 1;
    for (const auto& p : points)
        worst = std::max(worst, p.outcome);
    worst = std::max(worst, 10);
    const int count = static_cast<int>(points.size());
    const double plotWidth = kChartWidth - kChartLeft - kChartPad;
    const double plotHeight = kChartHeight - 2 * kChartPad;
    // The plot is 224 units wide. With five points, point 2 sits at 28 + 224*2/4 = 140, and a
    // single point is centred at the same 140. Position 1 maps to y 8 and position worst to y 56.
    const auto x = [&](int i) { return kChartLeft + (count <= 1 ? plotWidth / 2 : plotWidth * i / (count - 1)); };
    const auto y = [&](int position) { return kChartPad + plotHeight * (position - 1) / (worst - 1); };

    std::string svg = "<svg class=\"chart\" width=\"" + std::to_string(kChartWidth) + "\" height=\"" +
                      std::to_string(kChartHeight) + "\" viewBox=\"0 0 " + std::to_string(kChartWidth) + " " +
                      std::to_string(kChartHeight) + "\" role=\"img\">";
    svg += "<line class=\"axis\" x1=\"" + std::to_string(kChartLeft) + "\" y1=\"" + Number(y(1)) + "\" x2=\"" +
           std::to_string(kChartWidth - kChartPad) + "\" y2=\"" + Number(y(1)) + "\"/>";
    svg += "<text x=\"" + std::to_string(kChartLeft - 4) + "\" y=\"" + Number(y(1) + 4) + "\">1</text>";
    svg += "<text x=\"" + std::to_string(kChartLeft - 4) + "\" y=\"" + Number(y(worst) + 4) + "\">" +
           std::to_string(worst) + "</text>";
    std::string path;
    bool open = false;
    for (int i = 0; i < count; ++i) {
        const int outcome = points[static_cast<std::size_t>(i)].outcome;
        // A non-positive outcome closes the segment, so the next ranked point starts a new one
        // with M instead of joining across the gap.
        if (outcome <= 0) {
            open = false;
            continue;
        }
        path += (open ? " L" : " M") + Number(x(i)) + " " + Number(y(outcome));
        open = true;
    }
    // substr(1) drops the space in front of the first command.
    if (!path.empty())
        svg += "<path class=\"line\" d=\"" + path.substr(1) + "\"/>";
    for (int i = 0; i < count; ++i) {
        const auto& p = points[static_cast<std::size_t>(i)];
        const std::string tip = "<title>" + p.checkedAt.substr(0, 10) + " " + OutcomeText(p.outcome) + "</title>";
        if (p.outcome > 0)
            svg += "<circle class=\"dot\" cx=\"" + Number(x(i)) + "\" cy=\"" + Number(y(p.outcome)) + "\" r=\"3\">" +
                   tip + "</circle>";
        else // a mark under the plot says that a check was made there
            svg += "<rect class=\"" + std::string(p.outcome == kPageUnreadable ? "fail" : "miss") + "\" x=\"" +
                   Number(x(i) - 2) + "\" y=\"" + std::to_string(kChartHeight - 5) + "\" width=\"4\" height=\"4\">" +
                   tip + "</rect>";
    }
    return svg + "</svg>";
}

constexpr const char* kStyle = R"css(
body { font-family: "Noto Sans CJK SC", "Microsoft YaHei", sans-serif; margin: 24px; color: #222; }
h1 { font-size: 22px; margin-bottom: 4px; }
p.meta { color: #666; margin-top: 0; }
h2 { font-size: 17px; margin: 28px 0 8px; word-break: break-all; }
table { border-collapse: collapse; }
th, td { border-bottom: 1px solid #ddd; padding: 4px 12px; text-align: left; vertical-align: middle; }
th { background: #f3f5f8; font-weight: 600; }
td.up { color: #1a7f37; font-weight: 600; }
td.down { color: #cf222e; font-weight: 600; }
td.failed { color: #9a6700; }
td.same { color: #888; }
svg.chart text { font-size: 10px; fill: #888; text-anchor: end; }
svg.chart .axis { stroke: #eee; }
svg.chart .line { fill: none; stroke: #0969da; stroke-width: 1.5; }
svg.chart .dot { fill: #0969da; }
svg.chart .miss { fill: #bbb; }
svg.chart .fail { fill: #cf222e; }
p.legend { color: #666; font-size: 13px; }
)css";

constexpr std::size_t kRunsShown = 10;

// Shows at most the first kRunsShown runs, in the order the store returned them. A run without
// endedAt reads as unfinished whatever its stopped flag says.
std::string RunsTable(const std::vector<HistoryStore::RunRecord>& runs) {
    if (runs.empty())
        return {};
    std::string html = "<h2>最近的查询</h2>\n<table>\n<tr><th>开始</th><th>来源</th><th>行数</th><th>有排名</th>"
                       "<th>提升</th><th>下降</th><th>失败</th><th>状态</th></tr>\n";
    for (std::size_t i = 0; i < runs.size() && i < kRunsShown; ++i) {
        const auto& r = runs[i];
        const char* state = r.endedAt.empty() ? "未完成" : r.stopped ? "已停止" : "完成";
        html += "<tr><td>" + HtmlEscape(r.startedAt) + "</td><td>" + Html(r.source) + "</td><td>" +
                std::to_string(r.rows) + "</td><td>" + std::to_string(r.ranked) + "</td><td>" +
                std::to_string(r.improved) + "</td><td>" + std::to_string(r.dropped) + "</td><td>" +
                std::to_string(r.failed) + "</td><td>" + state + "</td></tr>\n";
    }
    return html + "</table>\n";
}

} // namespace

// Returns false with problem set when any store query fails; html may then hold a partly built
// page.
bool BuildHistoryReport(const HistoryStore& store, const std::string& since, const std::string& generatedAt,
                        std::string& html, std::string& problem) {
    std::vector<HistoryStore::Change> changes;
    std::vector<HistoryStore::RunRecord> runs;
    if (!store.Changes(0, changes, problem) || !store.Runs(runs, problem))
        return false;
    html = "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<title>栎澜排名通 排名报告</title>\n<style>" +
           std::string(kStyle) + "</style>\n</head>\n<body>\n<h1>排名报告</h1>\n<p class=\"meta\">生成于 " +
           HtmlEscape(generatedAt) + "，共 " + std::to_string(runs.size()) + " 次查询";
    if (!runs.empty())
        html += "，最近一次 " + HtmlEscape(runs.front().startedAt);
    if (!since.empty())
        html += "，自 " + HtmlEscape(since) + " 起";
    html += "</p>\n" + RunsTable(runs) +
            "<p class=\"legend\">走势图：上方为第1位；灰色小方块为未收录或超出范围，红色为查询失败。</p>\n";
    std::string address;
    bool any = false;
    for (const auto& c : changes) {
        // since is compared with latestAt as text, so both must use the same timestamp layout. A
        // change whose latest check is older than since is left out entirely.
        if (!since.empty() && c.latestAt < since)
            continue;
        // A heading and table open whenever the address differs from the previous shown change, so
        // one address gets a single heading only when the store returns its changes next to each
        // other.
        if (!any || c.address != address) {
            if (any)
                html += "</table>\n";
            address = c.address;
            html += "<h2>" + Html(address) +
                    "</h2>\n<table>\n<tr><th>关键词</th><th>当前排名</th><th>变化</th><th>最佳排名</th><th>走势</th></"
                    "tr>\n";
            any = true;
        }
        std::vector<HistoryStore::ChartPoint> points;
        if (!store.Series(c.address, c.keyword, since, points, problem))
            return false;
        // The empty keyword is the inclusion check: its outcome reads as indexed or not, and no
        // best position is shown for it.
        html += "<tr><td>" + (c.keyword.empty() ? std::string("（收录）") : Html(c.keyword)) + "</td><td>" +
                OutcomeText(c.latest, c.keyword.empty()) + "</td>" + ChangeCell(c) + "<td>" +
                (c.best > 0 && !c.keyword.empty()
                     ? "第" + std::to_string(c.best) + "位（" + HtmlEscape(c.bestAt.substr(0, 10)) + "）"
                     : std::string("—")) +
                "</td><td>" + Chart(points) + "</td></tr>\n";
    }
    if (any)
        html += "</table>\n";
    else
        html += "<p>还没有查询记录。</p>\n";
    html += "</body>\n</html>\n";
    return true;
}

// Quotes only fields that hold a comma, a quote, CR or LF, and doubles any quote inside: a"b
// becomes "a""b". Each line ends with CRLF.
std::string CsvLine(const std::vector<std::string>& utf8Fields) {
    std::string line;
    for (std::size_t i = 0; i < utf8Fields.size(); ++i) {
        const std::string& field = utf8Fields[i];
        if (i > 0)
            line += ',';
        if (field.find_first_of(",\"\r\n") == std::string::npos) {
            line += field;
            continue;
        }
        line += '"';
        for (const char c : field)
            line += c == '"' ? std::string("\"\"") : std::string(1, c);
        line += '"';
    }
    return line + "\r\n";
}

} // namespace lilan
