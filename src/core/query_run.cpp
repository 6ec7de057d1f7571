#include <array>
#include <climits>
#include <vector>

#include "core/address.h"
#include "core/proxy_pool.h"
#include "core/query_run.h"
#include "core/result_page_reader.h"
#include "net/web_client.h"
#include "text/code_page.h"
#include "text/text_helpers.h"
#include "window/event_pump.h"

namespace lilan {
namespace {

struct RunTexts {
    std::string idle = Cp936("开始查询");
    std::string running = Cp936("停止查询");
    std::string stopping = Cp936("停止中");
    std::string readingTitle = Cp936("百度平台读标题判断..");
    std::string querying = Cp936("正在查询中..");
    std::string checking = Cp936("检测：");
    std::string notIndexed = Cp936("未收录");
    std::string indexed = Cp936("已收录");
    std::string failed = Cp936("查询失败");
    std::string keywordTitle = Cp936("关键词");
    std::string keywordTitlePrefix = Cp936("关键词 >> ");
    std::string addressTitle = Cp936("网址");
    std::string addressTitleChecking = Cp936("网址 >>> 正在判断是否已收录");
    std::string placePrefix = Cp936("第");
    std::string placeSuffix = Cp936("位");
    std::string outOfRange = Cp936("超出范围");
    std::string done = Cp936("查询完毕！");
    std::string resultTitle = Cp936("排名");
    std::string pagesNeeded = Cp936("查询最多页数须为 1 或更大的数字。");
};

const RunTexts& Texts() {
    static const RunTexts texts;
    return texts;
}

int ReadNumber(const std::string& text) {
    const long long value = ToInteger(text);
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

bool Stopped(const AppState& app) {
    return app.stopRequested != 0;
}

bool OnOwnDomain(const AppState& app, std::string_view address) {
    const std::string host = HostOfAddress(address);
    const Deployment& d = app.deployment;
    return !d.ownDomain.empty() && FindText(host, d.ownDomain, 1, true) > 0 &&
           (d.experienceSubdomain.empty() || FindText(host, d.experienceSubdomain, 1, true) < 0);
}

// A page on the engine's own domain is matched by its title.
std::string ReadSiteTitle(AppState& app, ResultsList& list, int row, const std::string& address) {
    const RunTexts& t = Texts();
    list.SetCellText(row, kAddressColumn, t.readingTitle + address);
    std::string title;
    for (int attempt = 0; attempt < 3 && title.empty(); ++attempt) {
        const std::string page = app.web ? app.web->FetchPage(address) : std::string();
        title = TextBetween(page, "<title>", "</title>");
    }
    list.SetCellText(row, kAddressColumn, address);
    return TrimSpaces(ToSimplifiedChinese(DecodeEntities(title)));
}

std::string KeywordEntry(const QueryOptions& options, const std::string& keyword, int outcome) {
    const RunTexts& t = Texts();
    if (!options.Descriptive())
        return std::to_string(outcome);
    if (outcome == kPageUnreadable)
        return "(" + keyword + ")" + t.failed;
    if (outcome > 0)
        return "(" + keyword + ")" + t.placePrefix + std::to_string(outcome) + t.placeSuffix;
    return "(" + keyword + ")" + t.outOfRange;
}

KeywordCheck Checked(std::string keyword, int outcome, const PageReading& reading) {
    return KeywordCheck{std::move(keyword), outcome, reading, std::chrono::system_clock::now()};
}

enum class RowOutcome {
    Skipped,     // no address, or nothing to ask
    Finished,    // every question answered, the result written
    Interrupted, // a stop came first: the row keeps the result it had
};

// One row under way. A stop request abandons the request or pause under
// way; what that request gave is no answer, so a row is written only when
// all its questions were answered.
struct RowRun {
    AppState& app;
    QueryWindow& window;
    ReaderContext& reader;
    ProxyPool& pool;
    RowCheck& found;
    std::string siteTitle;

    void Pace(int ms) { pool.Pace(ms, app.stopRequested); }
    void PaceInterval() { Pace(ReadNumber(window.options.IntervalText())); }
    int Mode(ReaderMode titleMode) const { return siteTitle.empty() ? kModeAddress : titleMode; }
};

int AskInclusion(RowRun& run) {
    std::string searchWord;
    PageReading reading;
    const int outcome = ReadResultPage(run.reader, searchWord, 1, run.found.address, run.siteTitle,
                                       run.Mode(kModeTitleInclusion), &reading);
    if (!Stopped(run.app))
        run.found.checks.push_back(Checked(std::string(), outcome, reading));
    return outcome;
}

// Pages through one keyword until the site is found; -1 when it is not
// within the pages.
int AskKeyword(RowRun& run, std::string& word) {
    const RunTexts& t = Texts();
    ResultsList& list = run.window.list;
    list.SetColumnTitle(kKeywordColumn, t.keywordTitlePrefix + word);
    LetEventsRun();
    list.SetCellText(run.found.row, kResultColumn, t.checking + word);
    const int pages = ReadNumber(run.window.options.PageLimitText());
    int outcome = 0;
    PageReading reading;
    for (int page = 1; page <= pages && !Stopped(run.app); ++page) {
        LetEventsRun();
        if (Stopped(run.app))
            break;
        outcome = ReadResultPage(run.reader, word, page, run.found.address, run.siteTitle, run.Mode(kModeTitleKeyword),
                                 &reading);
        if (Stopped(run.app))
            break;
        if (page == 1)
            run.PaceInterval();
        // Paging on after an unreadable page would only report "out of
        // range" for pages that were never seen.
        if (outcome > 0 || outcome == kPageUnreadable)
            break;
        if (page < pages)
            run.Pace(50);
    }
    if (outcome == 0)
        outcome = -1;
    if (!Stopped(run.app))
        run.found.checks.push_back(Checked(word, outcome, reading));
    return outcome;
}

bool AskKeywords(RowRun& run, const std::string& keywords) {
    run.window.list.SetColumnTitle(kAddressColumn, Texts().addressTitle);
    run.PaceInterval();
    for (std::string& word : SplitText(keywords, " ")) {
        if (Stopped(run.app))
            return false;
        AskKeyword(run, word);
        if (Stopped(run.app))
            return false;
        LetEventsRun();
    }
    return true;
}

RowOutcome CheckRow(AppState& app, QueryWindow& window, ReaderContext& reader, ProxyPool& pool, int row,
                    RowCheck& found) {
    const RunTexts& t = Texts();
    ResultsList& list = window.list;
    RowRun run{app, window, reader, pool, found, {}};
    found.row = row;
    found.keywords = TrimSpaces(list.CellText(row, kKeywordColumn));
    found.address = TrimSpaces(list.CellText(row, kAddressColumn));
    const std::string before = list.CellText(row, kResultColumn);
    auto interrupted = [&] {
        list.SetCellText(row, kResultColumn, before);
        return RowOutcome::Interrupted;
    };
    if (OnOwnDomain(app, found.address)) {
        run.siteTitle = ReadSiteTitle(app, list, row, found.address);
        if (Stopped(app))
            return interrupted();
    }
    if (found.address.empty() || (found.keywords.empty() && !window.options.InclusionOnly()))
        return RowOutcome::Skipped;

    list.SetCellText(row, kResultColumn, t.querying);
    list.SelectRow(row);
    list.SetColumnTitle(kKeywordColumn, t.keywordTitle);
    list.SetColumnTitle(kAddressColumn, t.addressTitleChecking);
    LetEventsRun();

    const int inclusion = AskInclusion(run);
    if (Stopped(app))
        return interrupted();
    if (inclusion <= 0 || window.options.InclusionOnly())
        run.PaceInterval();
    else if (!AskKeywords(run, found.keywords))
        return interrupted();
    list.SetCellText(row, kResultColumn, RowResultText(window.options, found));
    return RowOutcome::Finished;
}

std::string FailureLine(FailureCause cause, int rows) {
    const char* why = "";
    switch (cause) {
    case FailureCause::Verification:
        why = "搜索引擎要求验证。请加大访问间隔或使用代理。";
        break;
    case FailureCause::HttpStatus:
        why = "搜索引擎返回了错误状态。请稍后再试。";
        break;
    case FailureCause::Connection:
        why = "连接失败或超时。请检查网络和代理。";
        break;
    case FailureCause::None:
    case FailureCause::Unrecognised:
        why = "页面为空或无法识别。请检查搜索主机。";
        break;
    }
    return std::to_string(rows) + Cp936(" 行查询失败：") + Cp936(why);
}

// The failed rows by the cause of their first failed question.
class FailureTally {
public:
    void Add(const RowCheck& row) {
        for (const KeywordCheck& check : row.checks) {
            if (check.outcome == kPageUnreadable) {
                const FailureCause cause =
                    check.reading.cause == FailureCause::None ? FailureCause::Unrecognised : check.reading.cause;
                ++rows_[static_cast<std::size_t>(cause)];
                return;
            }
        }
    }
    // "查询完毕！" and a line per cause.
    std::string EndMessage() const {
        std::string text = Texts().done;
        for (const FailureCause cause : {FailureCause::Verification, FailureCause::HttpStatus, FailureCause::Connection,
                                         FailureCause::Unrecognised}) {
            if (const int rows = rows_[static_cast<std::size_t>(cause)]; rows > 0)
                text += "\n" + FailureLine(cause, rows);
        }
        return text;
    }

private:
    std::array<int, 5> rows_{};
};

} // namespace

std::string RowResultText(const QueryOptions& options, const RowCheck& row) {
    const RunTexts& t = Texts();
    if (row.checks.empty())
        return {};
    const int inclusion = row.checks.front().outcome;
    if (inclusion == kPageUnreadable)
        return options.Descriptive() ? t.failed : std::string("-2");
    if (inclusion == 0)
        return options.Descriptive() ? t.notIndexed : std::string("0");
    if (row.checks.size() == 1)
        return options.Descriptive() ? t.indexed : std::string("1");
    std::string result;
    for (std::size_t i = 1; i < row.checks.size(); ++i) {
        if (!result.empty())
            result += ' ';
        result += KeywordEntry(options, row.checks[i].keyword, row.checks[i].outcome);
    }
    return result;
}

void RunQuery(AppState& app, QueryWindow& window) {
    const RunTexts& t = Texts();
    if (window.startButton.Text() != t.idle) {
        window.startButton.SetText(t.stopping);
        app.stopRequested = 1;
        return;
    }
    if (!window.options.InclusionOnly() && ReadNumber(window.options.PageLimitText()) < 1) {
        window.dialogs.ShowMessage(t.pagesNeeded, {}, MessageIcon::Warning);
        return;
    }
    window.startButton.SetText(t.running);
    app.stopRequested = 0;
    // Requests under way give up when the stop button sets the flag.
    const CancelScope cancel(app.stopRequested);
    window.list.Focus();
    ProxyPool pool(window.options.UseProxy(), window.options.ProxyText(), app.deployment);
    pool.ShowStateOn(window.poolState);
    ReaderContext reader{app, window.options, window.startButton, &pool};
    FailureTally failures;
    if (window.recorder)
        window.recorder->RunStarted(RunInfo{window.source, app.deployment.searchHost,
                                            ReadNumber(window.options.PageLimitText()),
                                            window.options.InclusionOnly()});
    const int rows = window.list.RowCount();
    for (int row = 0; row < rows; ++row) {
        if (window.rowWanted && !window.rowWanted(row))
            continue;
        // The proxy box counts from the next row when it changes.
        if (!pool.Matches(window.options.UseProxy(), window.options.ProxyText())) {
            pool = ProxyPool(window.options.UseProxy(), window.options.ProxyText(), app.deployment);
            pool.ShowStateOn(window.poolState);
        }
        window.list.SetColumnTitle(kResultColumn,
                                   t.resultTitle + " " + std::to_string(row + 1) + "/" + std::to_string(rows));
        RowCheck found;
        const RowOutcome outcome = CheckRow(app, window, reader, pool, row, found);
        if (outcome == RowOutcome::Interrupted)
            break;
        if (outcome == RowOutcome::Skipped)
            continue;
        failures.Add(found);
        if (window.recorder)
            window.recorder->RowFinished(found);
        LetEventsRun();
        if (Stopped(app))
            break;
    }
    if (window.recorder)
        window.recorder->RunEnded(Stopped(app));
    window.startButton.SetText(t.idle);
    window.list.SetColumnTitle(kKeywordColumn, t.keywordTitle);
    window.list.SetColumnTitle(kAddressColumn, t.addressTitle);
    window.list.SetColumnTitle(kResultColumn, t.resultTitle);
    window.dialogs.ShowMessage(failures.EndMessage());
}

} // namespace lilan
