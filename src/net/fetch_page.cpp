/*
 * Builds one HTTP request on a WebClient from a FetchOptions and turns the response into program
 * text. FetchPage opens the request as a POST when either body is given, otherwise as a GET. It
 * then sets headers, cookies, timeouts and the proxy, since the client takes these only while a
 * request is open and not yet sent. After Send it waits for an asynchronous request, may keep the
 * response's cookies on the client, and reads the body raw or through DecodeBody. cookies and
 * bodyMode are written back into the options.
 */
#include "net/fetch_page.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <random>
#include <string_view>
#include <vector>

#include "net/decode_body.h"
#include "net/request_url.h"
#include "net/system_proxy.h"
#include "net/web_client.h"
#include "text/text_basics.h"
#include "text/text_helpers.h"

namespace lilan {
namespace {

constexpr const char* kDefaultContentType = "application/x-www-form-urlencoded";
constexpr const char* kDefaultUserAgent =
    "Mozilla/5.0 (Windows NT 6.1) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/30.0.1599.101 Safari/537.36";
constexpr RequestTimeouts kFixedTimeouts{10000, 10000, 60000, 120000};
constexpr int kFixedWaitSeconds = 120;
// Slack for the float timeout: a value within a ten-millionth of 1 counts as 1, and one that close
// to -1 counts as the keep value.
constexpr double kTolerance = 0.0000001;

// Saturates instead of overflowing: 3,000,000 seconds is 3e9 ms, which gives INT_MAX.
int ClampToInt(double value) {
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(value);
}

// True below 1, so 0.5, 0 and -1 all choose the fixed limits. That is why an asynchronous fetch
// that keeps its timeouts still waits 120 seconds.
bool FixedLimits(double seconds) {
    return seconds - 1 < -kTolerance;
}

// Takes the value by copy because SetRequestHeader may rewrite it (a Referer gains a scheme),
// which leaves the caller's options untouched.
void SetHeader(WebClient& web, std::string_view name, std::string value) {
    web.SetRequestHeader(name, value);
}

// "Name: value" lines; a value ends at its own first ": ", and a line without
// name or value sends nothing.
void SetHeaderLines(WebClient& web, std::string_view block) {
    for (const std::string& line : SplitText(block, "\r\n")) {
        std::vector<std::string> pieces = SplitText(line, ": ");
        // Two slots whatever SplitText returned: a line without ": " gets an empty value and is
        // skipped, and any pieces past the second are dropped.
        pieces.resize(2);
        if (!pieces[0].empty() && !pieces[1].empty())
            web.SetRequestHeader(pieces[0], pieces[1]);
    }
}

// Referer, Content-Type and User-Agent (the last two unless the caller's own
// lines name them), then the caller's lines and the forged address lines.
void SetFetchHeaders(WebClient& web, const std::string& address, const FetchOptions& o) {
    // The caller's lines are set after these, and the client replaces a header of the same name
    // ignoring case, so a Referer among extraHeaders wins.
    SetHeader(web, "Referer", o.referer.empty() ? address : o.referer);
    if (FindText(o.extraHeaders, "Content-Type:") < 0)
        SetHeader(web, "Content-Type", o.contentType.empty() ? kDefaultContentType : o.contentType);
    if (FindText(o.extraHeaders, "User-Agent:") < 0)
        SetHeader(web, "User-Agent", o.userAgent.empty() ? kDefaultUserAgent : o.userAgent);

    std::string block = o.extraHeaders;
    // The forged lines are joined to the caller's block so that one parse sends both.
    if (o.forgeClientAddress) {
        if (!block.empty())
            block += "\r\n";
        block += WebClient::MakeForgedAddressHeaders();
    }
    SetHeaderLines(web, block);
}

// The client's stored cookies stand in for cookies not given.
void SetFetchCookies(WebClient& web, FetchOptions& o) {
    // o.cookies is written back, so the caller sees the stored text that was used.
    if (!web.storedCookies.empty() && o.cookies.empty())
        o.cookies = web.storedCookies;
    // The empty Cookie header still counts as a Cookie header, so the client sets its stored
    // cookies aside and sends none of them.
    if (o.cookies == FetchOptions::kEmptyCookie)
        SetHeader(web, "Cookie", "");
    else if (!o.cookies.empty())
        SetHeader(web, "Cookie", o.cookies);
}

void SetFetchTimeouts(WebClient& web, double seconds) {
    // -1 leaves the client's current timeouts in place; the client keeps them from request to
    // request.
    if (std::fabs(seconds - FetchOptions::kKeepTimeouts) <= kTolerance)
        return;
    if (FixedLimits(seconds)) {
        web.SetTimeouts(kFixedTimeouts.resolve, kFixedTimeouts.connect, kFixedTimeouts.send, kFixedTimeouts.receive);
    } else {
        // 2.5 seconds gives 2500 ms for resolve, connect, send and receive alike.
        const int ms = ClampToInt(seconds * 1000);
        web.SetTimeouts(ms, ms, ms, ms);
    }
}

// A response that declares UTF-8 in its headers is read as UTF-8, and the
// caller learns it through bodyMode.
void TakeHeaderCharset(const WebClient& web, int& bodyMode) {
    // Only a detect hint is replaced. The whole response header text is searched, so a charset in
    // any header line counts.
    if (bodyMode == kEncodingDetect &&
        MatchWordList(web.GetAllResponseHeaders(), UnescapeQuotes("charset=utf-8|charset=''utf-8''|charset='utf-8'"),
                      true))
        bodyMode = kEncodingUtf8;
}

bool IsRawMode(int bodyMode) {
    return bodyMode == FetchOptions::kBodyComponentText || bodyMode == FetchOptions::kBodyRaw;
}

// Raw modes skip decoding and leave bodyMode as it is. Otherwise bodyMode reports a UTF-8 header
// charset, but not what DecodeBody detected.
std::string ReadFetchedBody(const WebClient& web, std::string_view body, int& bodyMode) {
    if (IsRawMode(bodyMode))
        return std::string(UpToZero(body));
    TakeHeaderCharset(web, bodyMode);
    return DecodeBody(body, bodyMode);
}

// With keepUtf8 a UTF-8 body stays as it came, handed over without a copy,
// and bodyMode tells the encoding found.
std::string ReadKeptBody(const WebClient& web, std::string body, int& bodyMode) {
    if (IsRawMode(bodyMode)) {
        // Shrinking in place keeps the taken buffer instead of copying it.
        body.resize(UpToZero(body).size());
        return body;
    }
    TakeHeaderCharset(web, bodyMode);
    int detected = 0;
    std::string text = DecodeBody(std::move(body), bodyMode, &detected, true);
    // Unlike ReadFetchedBody, this reports the encoding that DecodeBody chose.
    bodyMode = detected;
    return text;
}

} // namespace

std::string WebClient::FetchPage(std::string_view url) {
    FetchOptions options;
    return FetchPage(url, options);
}

// Lets a temporary be passed; whatever the fetch writes back into it is lost.
std::string WebClient::FetchPage(std::string_view url, FetchOptions&& options) {
    return FetchPage(url, options);
}

std::string WebClient::FetchPage(std::string_view url, FetchOptions& o) {
    if (component_ && !Usable())
        return {}; // reached from a window event while this client's request runs

    const bool post = !o.postText.empty() || !o.postBytes.empty();
    const std::string address = TrimSpaces(url);
    // Open normalizes the address in this copy. The system proxy lookup uses the normalized form;
    // the default Referer uses the trimmed one.
    std::string opened = address;
    Open(post ? "POST" : "GET", opened, !o.synchronous);
    SetFetchHeaders(*this, address, o);
    SetFetchCookies(*this, o);
    // NaN counts as 0, which selects the fixed limits.
    const double seconds = std::isnan(o.timeoutSeconds) ? 0.0 : static_cast<double>(o.timeoutSeconds);
    SetFetchTimeouts(*this, seconds);
    if (o.proxy && *o.proxy != FetchOptions::kNoProxy) {
        // An empty proxy text selects kProxyDefault, which the client treats as no proxy.
        std::string proxy = *o.proxy == FetchOptions::kUserProxy ? SystemProxyFor(opened) : *o.proxy;
        LetEventsRunWhileBusy();
        SetProxy(proxy.empty() ? kProxyDefault : kProxyNamed, proxy, "");
    }

    Send(o.postText, o.postBytes);
    // A synchronous Send has already driven the request to its end.
    if (!o.synchronous)
        WaitForResponse(FixedLimits(seconds) ? kFixedWaitSeconds : ClampToInt(seconds));
    // The merged Set-Cookie values become the client's stored cookies, which later fetches send
    // when they give no cookies of their own.
    if (o.keepCookies)
        storedCookies = MergeResponseCookies();
    if (o.keepUtf8)
        return ReadKeptBody(*this, TakeBody(), o.bodyMode);
    return ReadFetchedBody(*this, BodyView(), o.bodyMode);
}

// Three header lines naming one random dotted address, each octet from 0 to 255. The generator is
// seeded once from the clock and kept across calls.
std::string WebClient::MakeForgedAddressHeaders() {
    static std::mt19937 random(static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count()));
    std::uniform_int_distribution<int> octet(0, 255);
    std::string address;
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            address += '.';
        address += std::to_string(octet(random));
    }
    return "X-Forward-For: " + address + "\r\nX-Forwarded-For: " + address + "\r\nREMOTE_ADDR: " + address;
}

std::string WebClient::MergeResponseCookies() const {
    // The lines "Set-Cookie: a=1; Path=/" and "Set-Cookie: b=2" give "a=1; Path=/; b=2; ".
    // Attributes stay in, and a trailing "; " remains.
    const std::string lines = ReplaceAllText(CollectSetCookieLines(), "Set-Cookie: ", "");
    return ReplaceAllText(lines, "\r\n", "; ");
}

} // namespace lilan
