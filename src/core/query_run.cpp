#include <climits>
#include <vector>

#include "core/address.h"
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

// A stop request ends a pause at once.
void Pause(const AppState& app, int ms) {
    PauseWithEvents(ms, app.stopRequested);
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

// found collects the row's checks for the recorder. A stop request abandons
// the request or pause under way; what that request gave is no answer, so a
// row is written only when all its questions were answered.
RowOutcome CheckRow(AppState& app, QueryWindow& window, ReaderContext& reader, int row, RowCheck& found) {
    const RunTexts& t = Texts();
    ResultsList& list = window.list;
    const QueryOptions& options = window.options;

    const std::string keywords = TrimSpaces(list.CellText(row, kKeywordColumn));
    const std::string address = TrimSpaces(list.CellText(row, kAddressColumn));
    const std::string before = list.CellText(row, kResultColumn);
    auto interrupted = [&] {
        list.SetCellText(row, kResultColumn, before);
        return RowOutcome::Interrupted;
    };
    std::string siteTitle;
    if (OnOwnDomain(app, address)) {
        siteTitle = ReadSiteTitle(app, list, row, address);
        if (Stopped(app))
            return interrupted();
    }
    if (address.empty())
        return RowOutcome::Skipped;
    if (keywords.empty() && !options.InclusionOnly())
        return RowOutcome::Skipped;

    list.SetCellText(row, kResultColumn, t.querying);
    list.SelectRow(row);
    list.SetColumnTitle(kKeywordColumn, t.keywordTitle);
    list.SetColumnTitle(kAddressColumn, t.addressTitleChecking);
    LetEventsRun();

    found.row = row;
    found.keywords = keywords;
    found.address = address;
    std::string searchWord;
    PageReading reading;
    const int inclusion = ReadResultPage(reader, searchWord, 1, address, siteTitle,
                                         siteTitle.empty() ? kModeAddress : kModeTitleInclusion, &reading);
    if (Stopped(app))
        return interrupted();
    found.checks.push_back(Checked(std::string(), inclusion, reading));
    if (inclusion == kPageUnreadable) {
        list.SetCellText(row, kResultColumn, options.Descriptive() ? t.failed : std::string("-2"));
        Pause(app, ReadNumber(options.IntervalText()));
        return RowOutcome::Finished;
    }
    if (inclusion == 0) {
        list.SetCellText(row, kResultColumn, options.Descriptive() ? t.notIndexed : std::string("0"));
        Pause(app, ReadNumber(options.IntervalText()));
        return RowOutcome::Finished;
    }
    if (options.InclusionOnly()) {
        list.SetCellText(row, kResultColumn, options.Descriptive() ? t.indexed : std::string("1"));
        Pause(app, ReadNumber(options.IntervalText()));
        return RowOutcome::Finished;
    }

    std::vector<std::string> words = SplitText(keywords, " ");
    std::string result;
    list.SetColumnTitle(kAddressColumn, t.addressTitle);
    Pause(app, ReadNumber(options.IntervalText()));
    for (std::string& word : words) {
        if (Stopped(app))
            return interrupted();
        list.SetColumnTitle(kKeywordColumn, t.keywordTitlePrefix + word);
        LetEventsRun();
        list.SetCellText(row, kResultColumn, t.checking + word);
        const int pages = ReadNumber(options.PageLimitText());
        int outcome = 0;
        reading = PageReading{};
        for (int page = 1; page <= pages; ++page) {
            LetEventsRun();
            if (Stopped(app))
                return interrupted();
            outcome = ReadResultPage(reader, word, page, address, siteTitle,
                                     siteTitle.empty() ? kModeAddress : kModeTitleKeyword, &reading);
            if (Stopped(app))
                return interrupted();
            if (page == 1)
                Pause(app, ReadNumber(options.IntervalText()));
            // Paging on after an unreadable page would only report "out of
            // range" for pages that were never seen.
            if (outcome > 0 || outcome == kPageUnreadable)
                break;
            if (page < pages)
                Pause(app, 50);
        }
        if (outcome == 0)
            outcome = -1;
        found.checks.push_back(Checked(word, outcome, reading));
        if (!result.empty())
            result += ' ';
        result += KeywordEntry(options, word, outcome);
        LetEventsRun();
    }
    list.SetCellText(row, kResultColumn, result);
    return RowOutcome::Finished;
}

} // namespace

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
    ReaderContext reader{app, window.options, window.startButton};
    if (window.recorder)
        window.recorder->RunStarted(RunInfo{window.source, app.deployment.searchHost,
                                            ReadNumber(window.options.PageLimitText()),
                                            window.options.InclusionOnly()});
    const int rows = window.list.RowCount();
    for (int row = 0; row < rows; ++row) {
        window.list.SetColumnTitle(kResultColumn,
                                   t.resultTitle + " " + std::to_string(row + 1) + "/" + std::to_string(rows));
        RowCheck found;
        const RowOutcome outcome = CheckRow(app, window, reader, row, found);
        if (outcome == RowOutcome::Interrupted)
            break;
        if (outcome == RowOutcome::Skipped)
            continue;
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
    window.dialogs.ShowMessage(t.done);
}

} // namespace lilan
