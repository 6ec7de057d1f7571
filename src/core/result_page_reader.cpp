#include "core/result_page_reader.h"

#include <climits>
#include <optional>
#include <random>
#include <vector>

#include "core/address.h"
#include "core/proxy_pool.h"
#include "net/decode_body.h"
#include "net/request_url.h"
#include "net/web_client.h"
#include "text/code_page.h"
#include "text/markup_cleaner.h"
#include "text/markup_parser.h"
#include "text/regex_object.h"
#include "text/text_helpers.h"
#include "text/url_encode.h"
#include "window/event_pump.h"

namespace lilan {
namespace {

constexpr int kFetchAttempts = 3;
constexpr int kRetryPauseMinMs = 1000;
constexpr int kRetryPauseMaxMs = 2000;
constexpr const char* kNoProxy = "-1"; // FetchPage makes no proxy call

const std::string& EchoTail() {
    static const std::string tail = Cp936("_百度搜索</title>");
    return tail;
}

// The echoed query of a page in program text or, as most pages come, still
// in UTF-8 (then converted, like the rest of the page that is used).
std::string EchoedQuery(const std::string& page, bool utf8) {
    if (!utf8)
        return TextBetween(page, "<title>", EchoTail());
    static const std::string tail = "_百度搜索</title>";
    const std::string_view head = "<title>";
    const Pos h = FindUtf8Text(page, head, 1, true);
    if (h < 0)
        return {};
    const Pos begin = h + static_cast<Pos>(head.size());
    const Pos t = FindUtf8Text(page, tail, begin, true);
    if (t <= begin)
        return {};
    std::string echoed;
    ConvertCharset(
        std::string_view(page).substr(static_cast<std::size_t>(begin - 1), static_cast<std::size_t>(t - begin)),
        "UTF-8", "windows-936", echoed);
    return echoed;
}

// The reader's patterns, compiled once per process.
struct Patterns {
    // Today's shown addresses may hold a style block; its text is no address.
    RegexObject blocks;
    // Letters spelt out in both cases: a case-insensitive "[\\s\\S]" has ICU
    // close the whole of Unicode over case, some 40 ms at every start.
    Patterns() {
        blocks.Create("<[Ss][Tt][Yy][Ll][Ee][\\s\\S]*?</[Ss][Tt][Yy][Ll][Ee]>|"
                      "<[Ss][Cc][Rr][Ii][Pp][Tt][\\s\\S]*?</[Ss][Cc][Rr][Ii][Pp][Tt]>",
                      false);
    }
};

const Patterns& ReaderPatterns() {
    static const Patterns patterns;
    return patterns;
}

struct ResultEntry {
    std::string link;
    std::string shownAddress;
    std::string realAddress; // the "mu" attribute of today's entries
    std::string resolvedAddress;
    int position = 0;
    std::string title;
    bool truncated = false; // the title ended in "..." (title rows only)
};

int RandomPauseMs() {
    static std::mt19937 generator{std::random_device{}()};
    return std::uniform_int_distribution<int>(kRetryPauseMinMs, kRetryPauseMaxMs)(generator);
}

// The entry's own start tag: attributes of inner elements must not count.
std::string_view StartTag(std::string_view entry) {
    const auto end = entry.find('>');
    return end == std::string_view::npos ? entry : entry.substr(0, end + 1);
}

int ToPosition(std::string_view text) {
    const long long value = ToInteger(text);
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

bool IsRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool IsVerificationAddress(std::string_view url) {
    return FindText(url, "wappass", 1, true) > 0 || FindText(url, "captcha", 1, true) > 0;
}

// The engine's verification page: its title, or the markers of today's one.
bool IsVerificationPage(std::string_view page) {
    static const std::string title = Cp936("<title>百度安全验证</title>");
    return FindText(page, title, 1, true) > 0 || FindText(page, "passMod_", 1, true) > 0 ||
           FindText(page, "wappass.baidu.com", 1, true) > 0;
}

// Why an attempt that found no entries and no echoed query failed.
void NoteFailure(const WebClient* web, std::string_view page, PageReading& seen) {
    seen.httpStatus = web ? web->LastStatus() : 0;
    const std::string headers = web ? web->GetAllResponseHeaders() : std::string();
    if ((web && IsVerificationAddress(web->LastUrl())) ||
        (IsRedirectStatus(seen.httpStatus) && IsVerificationAddress(headers)) || IsVerificationPage(page))
        seen.cause = FailureCause::Verification;
    else if (seen.httpStatus == 0)
        seen.cause = FailureCause::Connection;
    else if (seen.httpStatus >= 400)
        seen.cause = FailureCause::HttpStatus;
    else
        seen.cause = FailureCause::Unrecognised;
    if (seen.cause != FailureCause::HttpStatus)
        seen.httpStatus = 0;
}

// The proxy of the next attempt: the pool's next member, else the proxy box.
// -1 when a stop came while waiting for a turn.
int TakeTurn(ReaderContext& context, std::string& proxy) {
    if (!context.pool) {
        proxy = context.options.UseProxy() ? context.options.ProxyText() : std::string(kNoProxy);
        return 0;
    }
    const int member = context.pool->TakeTurn(context.startButton, context.app.stopRequested);
    if (member >= 0)
        proxy = context.pool->Proxy(member);
    return member;
}

// A refusal the pool waits out: the verification page, or a proxy that did
// not answer. Other failures spend one of the three attempts.
bool PoolRefused(const ReaderContext& context, const PageReading& seen) {
    return context.pool && (seen.cause == FailureCause::Verification ||
                            (seen.cause == FailureCause::Connection && context.pool->HasProxies()));
}

// Fetches the page (up to three attempts, besides the refusals that the
// pool waits out) into parser's found elements and returns the entry count,
// 0 for the engine's page without entries, or kPageUnreadable.
int FetchEntries(ReaderContext& context, std::string_view keyword, int page, int mode, MarkupParser& parser,
                 PageReading& seen) {
    AppState& app = context.app;
    int count = 0;
    int refusals = 0;
    bool readable = false;
    for (int attempt = 0; attempt < kFetchAttempts && count == 0 && app.stopRequested == 0;) {
        std::string proxy;
        const int member = TakeTurn(context, proxy);
        if (member < 0)
            break;
        const std::string url = SearchUrl(app.deployment.searchHost, keyword, page);
        FetchOptions fetch;
        fetch.proxy = proxy;
        if (app.deployment.requestTimeoutSeconds > 0)
            fetch.timeoutSeconds = static_cast<float>(app.deployment.requestTimeoutSeconds);
        fetch.keepUtf8 = true; // only what is read gets converted
        std::string body = app.web ? app.web->FetchPage(url, fetch) : std::string();
        if (app.stopRequested != 0)
            break; // abandoned: says nothing about the engine or the proxy
        const bool utf8 = fetch.bodyMode == kEncodingUtf8;
        if (mode == kModeTitleInclusion)
            app.echoedTitle = EchoedQuery(body, utf8);
        else if (mode != kModeTitleKeyword)
            app.echoedTitle.clear();

        parser.LoadMarkup(std::move(body), utf8 ? MarkupEncoding::Utf8 : MarkupEncoding::ProgramText);
        count = parser.FindAllLoaded("div", "class", "c-container", "", true);
        if (count == 0)
            count = parser.FindAllLoaded("table", "class", "result", "", true);
        // A page that echoes the query is the engine's answer even without
        // entries; anything else (error, verification page, nothing) is not.
        const std::string text = count > 0 ? std::string() : parser.MarkupText();
        const bool answered = count > 0 || FindText(text, EchoTail(), 1, true) > 0;
        readable = readable || answered;
        if (answered && context.pool)
            context.pool->Answered(member);
        if (count > 0)
            break;
        if (!readable)
            NoteFailure(app.web.get(), text, seen);
        if (!answered && PoolRefused(context, seen)) {
            context.pool->Refused(member);
            // The cool-down is the pause; the request fails once they are spent.
            if (++refusals > context.pool->RefusalsAllowed())
                break;
            continue;
        }
        ++attempt;
        PauseWithEvents(RandomPauseMs(), app.stopRequested);
    }
    if (count > 0 || readable) {
        seen.cause = FailureCause::None;
        seen.httpStatus = 0;
    }
    return count > 0 ? count : readable ? 0 : kPageUnreadable;
}

std::string ShownAddress(const MarkupParser& parser, std::string_view decoded) {
    static constexpr MarkupParser::ElementQuery kPlaces[] = {{"span", "class", "g"},
                                                             {"span", "class", "c-showurl"},
                                                             {"div", "class", "c-showurl"},
                                                             {"p"},
                                                             {"a", "class", "c-showurl"}};
    static const MarkupParser::ElementQueries places(kPlaces);
    std::string shown = parser.FindFirstElement(decoded, places);
    if (shown.find('<', 1) != std::string::npos)
        shown = ReaderPatterns().blocks.Replace(shown);
    static const MarkupCleaner cleaner;
    shown = TrimSpaces(cleaner.RemoveTags(shown));
    const auto space = shown.find(' ');
    if (space != std::string::npos && space > 0)
        shown.resize(space);
    return shown;
}

// Entry n of the found elements; nullopt for an entry without a usable id.
std::optional<ResultEntry> ReadEntry(MarkupParser& parser, int n, std::string_view siteTitle) {
    static const MarkupCleaner cleaner;
    ResultEntry entry;
    const std::string markup = parser.FoundElement(n);
    const std::string_view startTag = StartTag(markup);
    entry.position = ToPosition(parser.Attribute(startTag, "id"));
    if (entry.position < 1)
        return std::nullopt;
    entry.realAddress = DecodeEntities(parser.Attribute(startTag, "mu"));
    const std::string decoded = DecodeEntities(markup);
    // Only a title search compares titles, and only an address search
    // without "mu" follows the link.
    if (!siteTitle.empty())
        entry.title = cleaner.TrimLines(cleaner.RemoveTags(parser.FindElement(decoded, "h3")));
    else if (entry.realAddress.empty())
        entry.link = parser.Attribute(parser.FindElement(decoded, "a"), "href");
    if (entry.link.compare(0, 2, "//") == 0)
        entry.link.insert(0, "http:");
    entry.shownAddress = ShownAddress(parser, decoded);
    if (!siteTitle.empty()) {
        static const std::string ellipsis = "...";
        if (entry.title.find(ellipsis) != std::string::npos) {
            entry.title = ReplaceAllText(entry.title, ellipsis, "");
            entry.truncated = true;
        }
        entry.title = TrimSpaces(ToSimplifiedChinese(DecodeEntities(entry.title)));
    }
    return entry;
}

// Whether the entry is the site without following its link; fills how and
// where it matched.
bool MatchesSite(const ResultEntry& entry, const SiteAddress& address, std::string_view siteTitle,
                 std::string_view echoedTitle, PageReading& seen) {
    // An entry without a title matches no title: "" is in every text and
    // equals an echoed title that was never read.
    const bool titleMatch = !siteTitle.empty() && !entry.title.empty() &&
                            (entry.title == siteTitle || entry.title == echoedTitle ||
                             (entry.truncated && FindText(siteTitle, entry.title) > 0));
    if (titleMatch) {
        seen.how = MatchKind::Title;
        seen.entryAddress = !entry.realAddress.empty() ? entry.realAddress : entry.shownAddress;
    } else if (!entry.shownAddress.empty() && address.Matches(entry.shownAddress)) {
        seen.how = MatchKind::ShownAddress;
        seen.entryAddress = entry.shownAddress;
    } else if (!entry.realAddress.empty() && address.Matches(entry.realAddress)) {
        seen.how = MatchKind::Mu;
        seen.entryAddress = entry.realAddress;
    }
    return seen.how != MatchKind::None;
}

// A link request that gave no answer: no response, a response that is
// neither a redirect nor a page, or a redirect to no usable address.
bool LinkRequestFailed(int status, std::string_view location) {
    if (status == 0)
        return true;
    if (IsRedirectStatus(status))
        return !HasHttpScheme(location);
    return status < 200 || status > 299;
}

void ShowProgress(ReaderContext& context, std::string_view keyword, const ResultEntry& entry) {
    context.startButton.SetText(std::string(keyword) + "(" + std::to_string(entry.position) + ")");
}

int Found(ReaderContext& context, const ResultEntry& entry) {
    return context.options.InclusionOnly() ? 1 : entry.position;
}

// The second pass: follows the deferred entries' links, one connection for
// all of them. A page whose links could not all be followed is unreadable
// unless one of them led to the site.
int ResolveDeferred(ReaderContext& context, std::string_view keyword, std::vector<ResultEntry>& deferred,
                    const SiteAddress& address, PageReading& seen) {
    if (deferred.empty())
        return 0;
    WebClient links;
    bool failed = false;
    for (ResultEntry& entry : deferred) {
        LetEventsRun();
        ShowProgress(context, keyword, entry);
        if (entry.link.empty())
            continue;
        entry.resolvedAddress = ResolveRedirect(links, entry.link);
        if (!entry.resolvedAddress.empty() && address.Matches(entry.resolvedAddress)) {
            seen.how = MatchKind::Redirect;
            seen.entryAddress = entry.resolvedAddress;
            seen.cause = FailureCause::None;
            seen.httpStatus = 0;
            return Found(context, entry);
        }
        const int status = links.LastStatus();
        if (LinkRequestFailed(status, entry.resolvedAddress)) {
            failed = true;
            seen.httpStatus = status >= 400 ? status : 0;
            seen.cause = status == 0           ? FailureCause::Connection
                         : seen.httpStatus > 0 ? FailureCause::HttpStatus
                                               : FailureCause::Unrecognised;
        }
    }
    return failed ? kPageUnreadable : 0;
}

} // namespace

std::string SearchUrl(std::string_view host, std::string_view word, int page) {
    if (page < 1)
        page = 1;
    return WithHttpScheme(host) + "/s?rn=20&word=" + UrlEncode(word, true) +
           "&pn=" + std::to_string((static_cast<long long>(page) - 1) * 20);
}

std::string ResolveRedirect(WebClient& client, std::string_view url) {
    return client.HasComponent() ? client.ProbeLocation(url) : std::string();
}

int ReadResultPage(ReaderContext& context, std::string& keyword, int page, std::string_view address,
                   std::string_view siteTitle, int mode, PageReading* reading) {
    PageReading unused;
    PageReading& seen = reading ? *reading : unused;
    seen = PageReading{};
    if (page < 1)
        page = 1;
    seen.page = page;
    if (keyword.empty())
        keyword = siteTitle.empty() ? std::string(address) : std::string(siteTitle);

    MarkupParser parser;
    const int count = FetchEntries(context, keyword, page, mode, parser, seen);
    if (count <= 0)
        return count;

    // An entry that names its real address in "mu" and did not match is not
    // followed: its link would only lead to that address.
    const SiteAddress site(address);
    std::vector<ResultEntry> deferred;
    for (int n = 1; n <= count; ++n) {
        LetEventsRun();
        std::optional<ResultEntry> entry = ReadEntry(parser, n, siteTitle);
        if (!entry)
            continue;
        ShowProgress(context, keyword, *entry);
        if (MatchesSite(*entry, site, siteTitle, context.app.echoedTitle, seen))
            return Found(context, *entry);
        if (entry->realAddress.empty())
            deferred.push_back(std::move(*entry));
    }
    if (!siteTitle.empty())
        return 0; // title rows never follow links
    return ResolveDeferred(context, keyword, deferred, site, seen);
}

} // namespace lilan
