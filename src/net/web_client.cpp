/*
 * Runs HTTP requests on one libcurl easy handle, driven through a multi handle inside the private
 * Component. A caller opens a request with Open or OpenRequest, then sets headers, proxy and
 * credentials, which are taken only while the request is Opened. Send configures the handle and
 * starts the transfer; a synchronous request is driven to its end at once, an asynchronous one by
 * WaitForResponse. While a transfer is driven, window events run and the busy flag makes reentrant
 * calls do nothing. Redirects are followed by hand, and body, headers and status are readable only
 * in the Complete phase. Timeouts, options, connections and the cookie store outlive each request.
 */
#include "net/web_client.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <utility>
#include <vector>

#include <curl/curl.h>

#include "net/request_url.h"
#include "text/text_basics.h"
#include "window/event_pump.h"

namespace lilan {
namespace {

using Clock = std::chrono::steady_clock;

// 64 MiB. It is given to libcurl as the largest announced size, and OnBody also checks it against
// the bytes actually received.
constexpr curl_off_t kMaxBody = curl_off_t{64} << 20;
// 1 MiB per hop, counting every header line including those of interim responses; BeginHop resets
// the count.
constexpr std::size_t kMaxHeaderBytes = std::size_t{1} << 20;
// The eleventh redirect of a request fails it.
constexpr int kMaxRedirects = 10;
// A 370 KiB result page comes in some six reads instead of twenty-five of the
// default 16 KiB: fewer receive calls, polls and body callbacks. A 256 KiB
// buffer measured slower than the default.
constexpr long kReceiveBuffer = 64L << 10;
// Both the longest wait in curl_multi_poll and the gap between event pumps, so window events run
// about every 10 ms.
constexpr int kPollMs = 10;
constexpr auto kPumpGap = std::chrono::milliseconds(kPollMs);

// The component's own defaults until SetTimeouts is called.
constexpr RequestTimeouts kDefaultTimeouts{0, 60000, 30000, 30000};
// Used by ProbeLocation.
constexpr RequestTimeouts kProbeTimeouts{5000, 5000, 10000, 5000};

// Values of CURLOPT_SSL_VERIFYPEER and CURLOPT_SSL_VERIFYHOST.
constexpr long kCurlCheckOff = 0;
constexpr long kCurlCheckChain = 1;
constexpr long kCurlCheckHostName = 2;

// The function-local static runs curl_global_init once and remembers the result, so a failure is
// never retried and every later Component stays unready.
bool GlobalInit() {
    static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ok;
}

// Compares lowercased copies, so "Cookie" matches "COOKIE".
bool SameNameNoCase(std::string_view a, std::string_view b) {
    return ToLowerAscii(a) == ToLowerAscii(b);
}

// Header names are tokens; values may not break the request's lines.
bool ValidHeader(std::string_view name, std::string_view value) {
    if (name.empty())
        return false;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // ';' is refused because ApplyHeaders writes "Name;" for an empty value, and ':' would end
        // the name early. "X-A;" and "X A" are both rejected.
        if (u <= 0x20 || u >= 0x7F || c == ':' || c == ';')
            return false;
    }
    // A CR or LF in the value would start a new request line.
    return value.find_first_of("\r\n") == std::string_view::npos;
}

bool ValidMethod(std::string_view method) {
    if (method.empty())
        return false;
    for (char c : method) {
        const auto u = static_cast<unsigned char>(c);
        // A method with a space, slash or colon, such as "GET /", makes Configure fail the
        // request.
        if (u <= 0x20 || u >= 0x7F || c == '(' || c == ')' || c == ':' || c == '/' || c == '"')
            return false;
    }
    return true;
}

bool IsRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Zero or negative means use the default: a receive limit of 0 gives 30000 ms.
long PositiveOr(int value, int fallback) {
    return value > 0 ? value : fallback;
}

} // namespace

struct WebClient::Component {
    // Idle until OpenRequest, Opened until Send, Running until the last hop completes or anything
    // fails.
    enum class Phase { Idle, Opened, Running, Complete, Failed };

    CURL* easy = nullptr;
    CURLM* multi = nullptr;

    // Kept from request to request.
    RequestTimeouts timeouts = kDefaultTimeouts;
    // Bit mask of kCert flags, read by ApplyCertificateChecks.
    long ignoredCertErrors = 0;
    bool followRedirects = true;

    // The open request.
    Phase phase = Phase::Idle;
    std::string method;
    std::string url;
    bool async = false;
    std::vector<std::pair<std::string, std::string>> headers;
    int proxySetting = kProxyDefault;
    std::string proxyServer, proxyBypass, proxyUser, proxyPassword;
    std::string serverUser, serverPassword;
    std::string requestBody;
    // Separates a body that was given from a requestBody that is merely empty.
    bool hasBody = false;

    // The transfer.
    curl_slist* headerList = nullptr;
    bool attached = false;
    bool busy = false;
    int redirects = 0;
    std::string currentUrl;
    // Whether the current hop sends a body. It turns false after a redirect switches the request
    // to GET.
    bool hopUploads = false;
    // These two choose the limit that Stalled applies: none before connecting, the send limit
    // while uploading, then the receive limit.
    bool connected = false;
    bool uploading = false;
    Clock::time_point lastActivity{};
    // Progress counts as of the last callback, so that only real movement refreshes lastActivity.
    curl_off_t lastDown = 0, lastUp = 0;
    std::size_t headerBytes = 0;
    std::string body;
    std::string headerText;
    int status = 0;
    std::vector<std::string> heldCookies;
    bool holdingCookies = false;

    // If global init or either handle fails, the object stays unready and CreateComponent discards
    // it.
    Component() {
        if (!GlobalInit())
            return;
        easy = curl_easy_init();
        multi = curl_multi_init();
        if (!Ready())
            return;
        // Limits every hop, redirects included, to http and https.
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L); // followed by hand, see OnTransferDone
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");     // the in-memory cookie store
        // Lets libcurl refuse a body whose announced size exceeds the limit.
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, kMaxBody);
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBuffer);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Component::OnBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Component::OnHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        // Needed for OnProgress to be called at all; its activity stamps feed Stalled.
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Component::OnProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Component::OnConnected);
        curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
    }
    ~Component() {
        // A running transfer is detached from the multi handle before either handle is cleaned up.
        Abort();
        if (multi)
            curl_multi_cleanup(multi);
        if (easy)
            curl_easy_cleanup(easy);
        curl_slist_free_all(headerList);
    }
    bool Ready() const { return easy != nullptr && multi != nullptr; }

    // --- callbacks -------------------------------------------------------

    static size_t OnBody(char* data, size_t size, size_t count, void* self) {
        auto* c = static_cast<Component*>(self);
        const size_t n = size * count;
        // The limit covers all bytes, including bodies sent without a Content-Length.
        if (static_cast<curl_off_t>(c->body.size() + n) > kMaxBody)
            return 0; // ends the transfer with a write error
        // One allocation for the whole body when its length is announced.
        if (curl_off_t length = -1;
            c->body.empty() && curl_easy_getinfo(c->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
            length > 0 && length <= kMaxBody)
            c->body.reserve(static_cast<std::size_t>(length));
        // For example, Content-Length 100000 reserves 100000 bytes on the first read, so the later
        // 64 KiB reads append without reallocating.
        c->body.append(data, n);
        c->lastActivity = Clock::now();
        return n;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
        auto* c = static_cast<Component*>(self);
        const size_t n = size * count;
        // Raw bytes are counted before the blank-line and line-ending trimming, so the 1 MiB limit
        // holds for what the server sent.
        c->headerBytes += n;
        if (c->headerBytes > kMaxHeaderBytes)
            return 0;
        c->lastActivity = Clock::now();
        std::string_view line(data, n);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        // The status line itself is not kept. After "HTTP/1.1 100 Continue" the final response's
        // lines replace the earlier ones, leaving one response's headers.
        if (line.substr(0, 5) == "HTTP/") {
            c->headerText.clear(); // an interim or redirect response came before
        } else if (!line.empty()) {
            c->headerText.append(line);
            c->headerText += "\r\n";
        }
        return n;
    }

    static int OnProgress(void* self, curl_off_t, curl_off_t down, curl_off_t upTotal, curl_off_t up) {
        auto* c = static_cast<Component*>(self);
        if (down != c->lastDown || up != c->lastUp) {
            c->lastDown = down;
            c->lastUp = up;
            c->lastActivity = Clock::now();
        }
        // A 1000-byte body stays uploading until up reaches 1000, and from then on the receive
        // limit applies.
        c->uploading = c->hopUploads && (upTotal <= 0 || up < upTotal);
        return 0;
    }

    // Called once the connection stands (new or reused): from here on the
    // send and receive limits apply instead of the connect limit.
    static int OnConnected(void* self, char*, char*, int, int) {
        auto* c = static_cast<Component*>(self);
        c->connected = true;
        c->uploading = c->hopUploads;
        c->lastActivity = Clock::now();
        return CURL_PREREQFUNC_OK;
    }

    // --- request set-up ------------------------------------------------

    void ResetRequest() {
        // Aborts first, so a running transfer is detached and its held cookies are restored before
        // the fields are cleared. Timeouts, certificate mask, redirect setting and handle remain.
        Abort();
        phase = Phase::Idle;
        method.clear();
        url.clear();
        async = false;
        headers.clear();
        proxySetting = kProxyDefault;
        proxyServer.clear();
        proxyBypass.clear();
        proxyUser.clear();
        proxyPassword.clear();
        serverUser.clear();
        serverPassword.clear();
        requestBody.clear();
        hasBody = false;
        body.clear();
        headerText.clear();
        status = 0;
        currentUrl.clear();
    }

    void SetHeader(std::string_view name, std::string_view value) {
        // Same name in any case replaces the value in place: "Referer" set twice sends one header
        // carrying the later value.
        for (auto& [n, v] : headers) {
            if (SameNameNoCase(n, name)) {
                v = value;
                return;
            }
        }
        headers.emplace_back(name, value);
    }

    bool HasHeader(std::string_view name) const {
        return std::any_of(headers.begin(), headers.end(),
                           [&](const auto& h) { return SameNameNoCase(h.first, name); });
    }

    void ApplyMethod(std::string_view verb, bool withBody) {
        // The handle is reused, so the previous request's custom verb and HEAD flag are cleared
        // first.
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr));
        curl_easy_setopt(easy, CURLOPT_NOBODY, 0L);
        hopUploads = false;
        if (verb == "GET" && !withBody) {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
            return;
        }
        if (verb == "HEAD" && !withBody) {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
            return;
        }
        if (withBody || verb == "POST") {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            // libcurl does not copy POSTFIELDS, so requestBody must stay unchanged until the
            // transfer ends.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, withBody ? requestBody.data() : "");
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(withBody ? requestBody.size() : 0));
            hopUploads = withBody;
        }
        // A body with another verb, e.g. GET, is sent as a POST with the custom verb "GET".
        if (verb != "POST") {
            const std::string custom(verb);
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, custom.c_str()); // libcurl copies it
        }
    }

    // Every option that a request may change is set on every request; the
    // handle is not reset, so its connections and cookies stay with it.
    bool Configure() {
        // Frees the previous request's header list before a new one is built.
        curl_slist_free_all(headerList);
        headerList = nullptr;

        // currentUrl starts at the wire form and is then moved along by each redirect.
        const std::string wire = WireUrl(url);
        currentUrl = wire;
        curl_easy_setopt(easy, CURLOPT_URL, wire.c_str());
        ApplyConnectTimeout();
        ApplyCertificateChecks();
        ApplyProxy();
        ApplyServerLogin();
        ApplyHeaders();

        // The options are set before these checks, so a bad method or a non-http scheme still
        // fails the request.
        if (!ValidMethod(method))
            return false;
        ApplyMethod(method, hasBody);

        return HasHttpScheme(url);
    }

    void ApplyConnectTimeout() {
        // libcurl's connect limit also covers name resolution, so resolve and connect are summed:
        // fixed limits of 10000 and 10000 give 20000 ms. A negative resolve counts as 0, and the
        // min keeps a 32-bit long from overflowing.
        const long connectMs =
            std::min<long long>(LONG_MAX, static_cast<long long>(std::max(timeouts.resolve, 0)) +
                                              PositiveOr(timeouts.connect, kDefaultTimeouts.connect));
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
    }

    // Certificate errors to ignore: unknown authority, wrong usage or a date
    // out of range waive the chain check; a wrong name the name check.
    void ApplyCertificateChecks() {
        const bool ignoreChain = (ignoredCertErrors & (kCertUnknownAuthority | kCertWrongUsage | kCertOutOfDate)) != 0;
        const bool ignoreName = (ignoredCertErrors & kCertWrongName) != 0;
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, ignoreChain ? kCurlCheckOff : kCurlCheckChain);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, ignoreName ? kCurlCheckOff : kCurlCheckHostName);
    }

    // An empty proxy text and an empty bypass list keep the environment's
    // proxy variables out: only the proxy given here is used.
    void ApplyProxy() {
        const bool viaProxy = proxySetting == kProxyNamed && !proxyServer.empty();
        std::string bypass = viaProxy ? proxyBypass : std::string();
        // libcurl separates bypass entries with commas: "a.com;b.com" becomes "a.com,b.com".
        std::replace(bypass.begin(), bypass.end(), ';', ',');
        curl_easy_setopt(easy, CURLOPT_PROXY, viaProxy ? proxyServer.c_str() : "");
        curl_easy_setopt(easy, CURLOPT_NOPROXY, bypass.c_str());
        const bool proxyLogin = viaProxy && (!proxyUser.empty() || !proxyPassword.empty());
        // Null clears a login left on the handle by an earlier request.
        curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxyLogin ? proxyUser.c_str() : nullptr);
        curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxyLogin ? proxyPassword.c_str() : nullptr);
        curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(proxyLogin ? CURLAUTH_ANY : CURLAUTH_BASIC));
    }

    void ApplyServerLogin() {
        const bool serverLogin = !serverUser.empty() || !serverPassword.empty();
        // As with the proxy, null clears the previous request's login.
        curl_easy_setopt(easy, CURLOPT_USERNAME, serverLogin ? serverUser.c_str() : nullptr);
        curl_easy_setopt(easy, CURLOPT_PASSWORD, serverLogin ? serverPassword.c_str() : nullptr);
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(serverLogin ? CURLAUTH_ANY : CURLAUTH_BASIC));
    }

    void ApplyHeaders() {
        for (const auto& [name, value] : headers) {
            // "Name;" is libcurl's way of sending a header with an empty value.
            const std::string line = value.empty() ? name + ";" : name + ": " + value;
            headerList = curl_slist_append(headerList, line.c_str());
        }
        if (!HasHeader("Expect"))
            headerList = curl_slist_append(headerList, "Expect:"); // no 100-continue round trip
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
    }

    // A Cookie header set on the request is its whole cookie text: the
    // session's stored cookies are set aside for it and put back afterwards,
    // with whatever the response set winning over them.
    std::vector<std::string> ExportCookies() const {
        std::vector<std::string> lines;
        curl_slist* list = nullptr;
        // Each line is one cookie in libcurl's export format, which CURLOPT_COOKIELIST accepts
        // back as-is.
        if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &list) == CURLE_OK) {
            for (curl_slist* item = list; item; item = item->next)
                lines.emplace_back(item->data);
            curl_slist_free_all(list);
        }
        return lines;
    }
    void HoldCookies() {
        heldCookies = ExportCookies();
        // "ALL" empties the store, so only the request's own Cookie header goes out.
        curl_easy_setopt(easy, CURLOPT_COOKIELIST, "ALL");
        holdingCookies = true;
    }
    void RestoreCookies() {
        if (!holdingCookies)
            return;
        holdingCookies = false;
        const std::vector<std::string> fresh = ExportCookies();
        // Held lines go back first and the fresh ones after, so a cookie the response set replaces
        // its held copy of the same name.
        curl_easy_setopt(easy, CURLOPT_COOKIELIST, "ALL");
        for (const std::string& line : heldCookies)
            curl_easy_setopt(easy, CURLOPT_COOKIELIST, line.c_str());
        for (const std::string& line : fresh)
            curl_easy_setopt(easy, CURLOPT_COOKIELIST, line.c_str());
        heldCookies.clear();
    }

    // --- the transfer ---------------------------------------------------

    void BeginHop() {
        body.clear();
        headerText.clear();
        headerBytes = 0;
        connected = false;
        uploading = false;
        lastDown = lastUp = 0;
        lastActivity = Clock::now();
        // Also run for each redirect hop, after the handle was detached in OnTransferDone.
        attached = curl_multi_add_handle(multi, easy) == CURLM_OK;
        if (!attached)
            Fail();
    }

    void Detach() {
        if (attached) {
            curl_multi_remove_handle(multi, easy);
            attached = false;
        }
    }

    void Fail() {
        // Cookies are put back even on failure, so an aborted request never loses the session's
        // cookies.
        Detach();
        RestoreCookies();
        body.clear();
        headerText.clear();
        status = 0;
        phase = Phase::Failed;
    }

    void Abort() {
        if (phase == Phase::Running)
            Fail();
    }

    void Start() {
        phase = Phase::Running;
        // The counter is per request; hops are counted in OnTransferDone.
        redirects = 0;
        if (CancelRequested() || !Configure()) {
            Fail();
            return;
        }
        // Held only after Configure succeeds, so a failed set-up leaves the store as it was.
        if (HasHeader("Cookie"))
            HoldCookies();
        BeginHop();
    }

    // Redirects are followed here rather than by libcurl so that the rules of
    // the system component hold on every hop: at most ten, and never from
    // https down to http (such a response is returned as it is).
    void OnTransferDone(CURLcode result) {
        Detach();
        if (result != CURLE_OK) {
            Fail();
            return;
        }
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        char* next = nullptr;
        // With redirects off, or a hop refused by RedirectAllowed, the 3xx response completes with
        // its status, headers and body.
        if (followRedirects && IsRedirect(code) && curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &next) == CURLE_OK &&
            next != nullptr && RedirectAllowed(currentUrl, next)) {
            // Pre-increment: hops one through ten go ahead, and the eleventh fails.
            if (++redirects > kMaxRedirects) {
                Fail();
                return;
            }
            currentUrl = next;
            curl_easy_setopt(easy, CURLOPT_URL, currentUrl.c_str());
            // As browsers do: 303 turns every method but HEAD into GET, 301
            // and 302 turn POST into GET; 307 and 308 repeat the request.
            const bool toGet = (code == 303 && method != "HEAD") || ((code == 301 || code == 302) && method == "POST");
            if (toGet) {
                method = "GET";
                hasBody = false;
                ApplyMethod(method, false);
            }
            // The header list, proxy and held cookies carry over. Cookies set by redirect
            // responses enter the store and win at RestoreCookies.
            BeginHop();
            return;
        }
        status = static_cast<int>(code);
        RestoreCookies();
        phase = Phase::Complete;
    }

    bool Stalled(Clock::time_point now) const {
        // Before the connection stands, libcurl's connect timeout applies.
        if (!connected)
            return false; // the connect limit is libcurl's
        const long limitMs = uploading ? PositiveOr(timeouts.send, kDefaultTimeouts.send)
                                       : PositiveOr(timeouts.receive, kDefaultTimeouts.receive);
        // Measures idle time, not total time: with a 30000 ms receive limit a slow download lasts
        // as long as bytes keep coming, but 30 s with no bytes fails it.
        return now - lastActivity > std::chrono::milliseconds(limitMs);
    }

    // Runs the transfer until it ends, the deadline passes or a stop is asked
    // for (CancelRequested), letting window events run about every 10 ms.
    // Calls that reach this client from those events find it busy and are
    // refused.
    void Drive(std::optional<Clock::time_point> deadline) {
        struct BusyGuard {
            bool& flag;
            explicit BusyGuard(bool& f) : flag(f) { flag = true; }
            ~BusyGuard() { flag = false; }
        } guard(busy);
        auto lastPump = Clock::now();
        while (phase == Phase::Running) {
            int running = 0;
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                // The phase test ignores a done message that arrives after a Fail.
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy && phase == Phase::Running)
                    OnTransferDone(message->data.result);
            }
            // A followed redirect keeps the phase Running, so the loop goes on with the next hop.
            if (phase != Phase::Running)
                break;
            const auto now = Clock::now();
            // A deadline already passed when Drive starts still lets one perform pass run before
            // the request fails.
            if (Stalled(now) || (deadline && now >= *deadline) || CancelRequested()) {
                Fail();
                break;
            }
            curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
            if (Clock::now() - lastPump >= kPumpGap) {
                LetEventsRun();
                lastPump = Clock::now();
            }
        }
    }
};

WebClient::WebClient() {
    CreateComponent();
}
// A client without a component: each call that checks Usable does nothing.
WebClient::WebClient(NoComponent) {}
WebClient::~WebClient() = default;

bool WebClient::Usable() const {
    // False while a transfer is driven or events run under LetEventsRunWhileBusy, so reentrant
    // calls are refused.
    return component_ && !component_->busy;
}

// Events run in the middle of a fetch find the client busy, as they do while
// its request is driven.
void WebClient::LetEventsRunWhileBusy() {
    if (!component_) {
        LetEventsRun();
        return;
    }
    // The previous flag is restored, not cleared, so a nested call leaves the client as it found
    // it.
    const bool was = component_->busy;
    component_->busy = true;
    LetEventsRun();
    component_->busy = was;
}

bool WebClient::CreateComponent() {
    if (component_ && component_->busy)
        return true; // a request of this client is under way below us
    // A fresh component replaces the old one, which drops its connections, cookie store, timeouts
    // and options. If the fresh one is unready, the client is left without one.
    auto fresh = std::make_unique<Component>();
    if (fresh->Ready())
        component_ = std::move(fresh);
    else
        component_.reset();
    return component_ != nullptr;
}

void WebClient::Open(std::string& url) {
    Open("GET", url, false);
}

void WebClient::Open(std::string_view method, std::string& url, bool async) {
    // Rewrites the caller's url in place, so the caller sees the normalized text.
    url = NormalizeRequestUrl(url);
    OpenRequest(method, url, async);
}

void WebClient::OpenRequest(std::string_view method, std::string_view url, bool async) {
    if (!Usable())
        return;
    Component& c = *component_;
    // Opening over a running request aborts it.
    c.ResetRequest();
    c.method = method;
    c.url = UpToZero(url);
    c.async = async;
    c.phase = Component::Phase::Opened;
}

void WebClient::SetRequestHeader(std::string_view name, std::string& value) {
    // The Referer rewrite happens before the checks, so the caller's string changes even when the
    // header is refused.
    if (SameNameNoCase(name, "referer"))
        value = WithHttpScheme(value);
    if (!Usable() || component_->phase != Component::Phase::Opened)
        return;
    const std::string_view sent = UpToZero(value);
    // An invalid name or value is dropped without a sign.
    if (ValidHeader(name, sent))
        component_->SetHeader(name, sent);
}

void WebClient::SetTimeouts(int resolve, int connect, int send, int receive) {
    if (!Usable())
        return;
    // A zero or negative send, connect or receive takes resolve's value: SetTimeouts(5000, 0, 0,
    // 0) gives 5000 for all four. Not tied to a phase, and kept across requests.
    component_->timeouts = {resolve, connect > 0 ? connect : resolve, send > 0 ? send : resolve,
                            receive > 0 ? receive : resolve};
}

RequestTimeouts WebClient::Timeouts() const {
    return component_ ? component_->timeouts : RequestTimeouts{};
}

void WebClient::SetProxy(int setting, std::string_view proxy, std::string_view bypass) {
    if (!Usable() || component_->phase != Component::Phase::Opened || setting < kProxyDefault || setting > kProxyNamed)
        return;
    // The proxy text is "server,user,password": "host:8080,u,p" gives server "host:8080" with
    // login u/p. A missing piece is empty after the resize.
    std::vector<std::string> pieces = SplitText(proxy, ",");
    pieces.resize(3);
    Component& c = *component_;
    c.proxySetting = setting;
    c.proxyServer = setting == kProxyNamed ? TrimSpaces(pieces[0]) : std::string();
    c.proxyBypass = bypass;
    // This clears the proxy login, so SetCredentials for the proxy must come after SetProxy.
    c.proxyUser.clear();
    c.proxyPassword.clear();
    if (!pieces[1].empty() && !pieces[2].empty())
        SetCredentials(pieces[1], pieces[2], kCredentialsProxy);
}

void WebClient::SetCredentials(std::string_view user, std::string_view password, int target) {
    if (!Usable() || component_->phase != Component::Phase::Opened)
        return;
    Component& c = *component_;
    // Other targets are ignored.
    if (target == kCredentialsProxy) {
        c.proxyUser = UpToZero(user);
        c.proxyPassword = UpToZero(password);
    } else if (target == kCredentialsServer) {
        c.serverUser = UpToZero(user);
        c.serverPassword = UpToZero(password);
    }
}

long WebClient::Option(int index, std::optional<long> value) {
    if (!component_)
        return 0;
    Component& c = *component_;
    // Reading works at any time, while writing is refused during a transfer.
    const bool writable = !c.busy;
    switch (index) {
    case kOptionIgnoredCertErrors:
        if (value && writable)
            c.ignoredCertErrors = *value;
        return c.ignoredCertErrors;
    case kOptionFollowRedirects:
        // Any value other than kRedirectsNotFollowed turns following on.
        if (value && writable)
            c.followRedirects = *value != kRedirectsNotFollowed;
        return c.followRedirects ? kRedirectsFollowed : kRedirectsNotFollowed;
    default:
        return 0;
    }
}

void WebClient::Send(std::string_view text, std::string_view bytes) {
    if (!Usable() || component_->phase != Component::Phase::Opened)
        return;
    // Written on every send, so no mask set earlier carries into a request.
    Option(kOptionIgnoredCertErrors, kCertNone);
    Component& c = *component_;
    // Bytes win over text, and text is taken up to UpToZero. With both empty there is no body,
    // even when the method is POST.
    if (!bytes.empty()) {
        c.requestBody = bytes;
        c.hasBody = true;
    } else if (!UpToZero(text).empty()) {
        c.requestBody = UpToZero(text);
        c.hasBody = true;
    }
    c.Start();
    // With no deadline, only the stall limits, a failure or a cancel end a synchronous transfer.
    if (!c.async)
        c.Drive(std::nullopt);
}

bool WebClient::WaitForResponse(int seconds) {
    if (!Usable())
        return false;
    Component& c = *component_;
    // A request that is not running is not driven; its phase is reported as it stands.
    if (c.phase == Component::Phase::Running) {
        std::optional<Clock::time_point> deadline;
        // A negative value waits without a deadline. 0 gives a deadline of now, which fails a
        // still-running request after one pass.
        if (seconds >= 0)
            deadline = Clock::now() + std::chrono::seconds(seconds);
        c.Drive(deadline);
    }
    return c.phase == Component::Phase::Complete;
}

std::string WebClient::ResponseBody() const {
    return std::string(BodyView());
}

std::string_view WebClient::BodyView() const {
    // Only valid until the next request or TakeBody changes the body.
    return component_ && component_->phase == Component::Phase::Complete ? std::string_view(component_->body)
                                                                         : std::string_view();
}

std::string WebClient::TakeBody() {
    if (!component_ || component_->phase != Component::Phase::Complete)
        return {};
    // Moves the body out; BodyView and ResponseBody are empty afterwards.
    return std::exchange(component_->body, std::string());
}

std::string WebClient::GetAllResponseHeaders() const {
    if (!component_ || component_->phase != Component::Phase::Complete)
        return {};
    return std::string(UpToZero(component_->headerText));
}

int WebClient::LastStatus() const {
    return component_ && component_->phase == Component::Phase::Complete ? component_->status : 0;
}

std::string WebClient::LastUrl() const {
    // Kept after a failure as the last URL tried; only a new request clears it.
    return component_ ? component_->currentUrl : std::string();
}

std::string WebClient::CollectSetCookieLines() const {
    std::string out;
    for (const std::string& line : SplitText(GetAllResponseHeaders(), "\r\n")) {
        // Case-sensitive prefix, so "set-cookie: a=1" is not collected. Only the final response's
        // headers are searched.
        if (line.compare(0, 11, "Set-Cookie:") == 0)
            out += line + "\r\n";
    }
    return out;
}

std::string WebClient::ResponseHeader(std::string_view name) const {
    for (const std::string& line : SplitText(GetAllResponseHeaders(), "\r\n")) {
        const auto colon = line.find(':');
        // The first line whose name matches ignoring case wins; its value is trimmed, and an
        // absent header gives empty text.
        if (colon != std::string::npos && SameNameNoCase(std::string_view(line).substr(0, colon), name))
            return TrimSpaces(std::string_view(line).substr(colon + 1));
    }
    return {};
}

std::string WebClient::ProbeLocation(std::string_view url) {
    if (!Usable())
        return {};
    // The shared client must go on following redirects afterwards.
    const long followed = Option(kOptionFollowRedirects);
    Option(kOptionFollowRedirects, kRedirectsNotFollowed);
    SetTimeouts(kProbeTimeouts.resolve, kProbeTimeouts.connect, kProbeTimeouts.send, kProbeTimeouts.receive);
    OpenRequest("GET", url, false);
    const std::pair<const char*, const char*> headers[] = {
        {"User-Agent", "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)"},
        {"Accept-Language", "zh-cn"},
        {"Connection", "Keep-Alive"},
        {"Accept", "image/gif, image/x-xbitmap, image/jpeg, imagepeg, application/x-shockwave-flash, "
                   "application/x-silverlight, */*"},
    };
    for (const auto& [name, value] : headers) {
        std::string v = value;
        SetRequestHeader(name, v);
    }
    // Synchronous, so the request has ended before Location is read; with redirects off, it comes
    // from the 3xx response itself.
    Send();
    std::string location = ResponseHeader("Location");
    // Restored even when the send fails.
    Option(kOptionFollowRedirects, followed);
    return location;
}

} // namespace lilan
