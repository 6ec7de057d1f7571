/*
 * Runs an HTTP server that imitates a search engine for tests: one search port answered as the
 * direct client, plus one forward-proxy port per configured proxy, each counted as a client of its
 * own. Every request is logged and routed by path to the search, result-link, captcha, stats or
 * home handlers. A search first passes a per-client throttle, then a fault taken from the word or
 * a "simfault" query key, before the result page from result_page.h goes out. Connection faults
 * find the accepted socket through /proc/self/fd to stall or reset it. Stop wakes every paused
 * handler through a shared condition variable and joins the server threads, and rankings may be
 * swapped under a shared mutex while requests run.
 */
#include "search_simulator.h"

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "result_page.h"

namespace lilan::sim {
namespace {

// Largest slice a content provider writes per call, so big bodies go out 64 KiB at a time.
constexpr size_t kChunk = 64 * 1024;
// Padded page size for the Huge fault, 50 MiB, produced piece by piece by SendStreamedPage.
constexpr size_t kHugeBytes = 50u * 1024 * 1024;
// Size the cached gzip bomb inflates to: 72 MiB of markup from a small compressed body.
constexpr size_t kBombInflatedBytes = 72u * 1024 * 1024;
// Stalled answers hold a thread each; keep enough for a test to mix them.
constexpr int kSearchThreads = 16;
// Each proxy port gets its own, smaller pool; a stalled proxied answer holds one of these threads.
constexpr int kProxyThreads = 8;
// Index into both clients and listeners; index i >= 1 is the i-th proxy port.
constexpr size_t kDirectClient = 0; // clients_[0]; the proxies follow in order

// Label shown in stats: 0 gives "direct", 3 gives "proxy3".
std::string ClientName(size_t client) {
    return client == kDirectClient ? "direct" : "proxy" + std::to_string(client);
}

// Lowercases byte by byte, for comparing the scheme and host:port of proxy targets without regard
// to case.
std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Parses a leading decimal integer: empty or non-numeric text gives fallback, trailing text is
// ignored ("12abc" gives 12), and the long is clamped to plus or minus 1e9 before narrowing, so
// "99999999999" becomes 1000000000 instead of wrapping.
int ToInt(const std::string& text, int fallback) {
    if (text.empty())
        return fallback;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str())
        return fallback;
    return static_cast<int>(std::clamp(value, -1000000000L, 1000000000L));
}

// Port in host byte order for IPv4 or IPv6; any other family gives -1, which no request port
// equals.
int PortOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return -1;
}

// httplib does not hand the connection to a handler; the accepted socket is the
// one whose own port is the request's local port and whose peer is its remote port.
int FindConnectionSocket(const httplib::Request& req) {
    // Walks every open descriptor of the process, looking for the connected socket whose ports
    // match the request.
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int found = -1;
    while (const dirent* item = readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(item->d_name, &end, 10);
        // Skips "." and "..", names with trailing text, and the descriptor the directory listing
        // itself uses.
        if (end == item->d_name || *end != '\0' || fd == dirfd(dir))
            continue;
        sockaddr_storage local{}, peer{};
        socklen_t localSize = sizeof local, peerSize = sizeof peer;
        // Files, pipes and listening sockets fail one of these calls, so only connected sockets
        // get compared.
        if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
            getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0)
            continue;
        // The local port tells the listeners apart and the remote port tells the client's
        // connections apart.
        if (PortOf(local) == req.local_port && PortOf(peer) == req.remote_port) {
            found = static_cast<int>(fd);
            break;
        }
    }
    closedir(dir);
    return found;
}

// A zero-byte peek means the peer shut down its side; waiting data, nothing yet (the call would
// block) or an error all give false. MSG_PEEK leaves any data for httplib to read.
bool PeerClosed(int fd) {
    if (fd < 0)
        return false;
    char byte;
    return recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// Aborts the connection with a reset. The descriptor stays open (httplib still
// owns and closes it) but now names a fresh unconnected socket.
bool ResetConnection(int fd) {
    if (fd < 0)
        return false;
    // Linger on with a zero timeout makes the final close send a reset instead of an orderly
    // shutdown.
    const linger abort{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    // dup2 over fd drops the last reference to the connected socket, so it closes with a reset,
    // while the number fd stays open for httplib to close later.
    const int spare = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Without a spare socket the connection is only shut down both ways; the call still reports
    // success.
    if (spare < 0) {
        shutdown(fd, SHUT_RDWR);
        return true;
    }
    dup2(spare, fd);
    close(spare);
    return true;
}

// A substring test on the header value; a missing header gives an empty string and so false.
bool AcceptsGzip(const httplib::Request& req) {
    return req.get_header_value("Accept-Encoding").find("gzip") != std::string::npos;
}

// A Host header is echoed into links only when it looks like one.
bool PlainHost(const std::string& host) {
    // Letters, digits, dots, hyphens, colons and the brackets of IPv6 literals, under 256 bytes;
    // anything else, such as a slash or quote, makes Origin fall back to config.host and the
    // search port.
    return !host.empty() && host.size() < 256 && std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    });
}

// Built on first use and kept until exit, so every bomb answer shares it and a content provider
// can refer to it without a copy.
const std::string& CachedGzipBomb() {
    static const std::string bomb = GzipBomb(kBombInflatedBytes);
    return bomb;
}

} // namespace

// All simulator state; the public methods below forward to it and the request handlers run on the
// servers' worker threads.
struct SearchSimulator::Impl {
    struct Listener {
        std::unique_ptr<httplib::Server> server;
        std::thread thread;
        int port = -1;
    };
    struct Client {
        ClientStats stats;
        // Times, from Now, of admitted searches, oldest first; pruned by Admit.
        std::deque<std::chrono::milliseconds> served; // searches answered within the throttle's window
        // Until this time every search of the client is refused without touching served.
        std::chrono::milliseconds blockedUntil{0};
    };

    SimConfig config;
    // Entries are appended by Serve in the order Start calls it.
    std::vector<Listener> listeners; // the search port first, then the proxies
    // The search port; -1 before Start or after a failed start.
    int port = -1;

    mutable std::mutex clientsMutex;
    // Sized once in the constructor and never resized, so handlers index it without bounds worries
    // once the ports exist.
    std::vector<Client> clients; // indexed like listeners
    // The rankings may be replaced while requests are answered.
    mutable std::shared_mutex rankingsMutex;

    mutable std::mutex logMutex;
    // One "METHOD target" line per request reaching either kind of port.
    std::vector<std::string> log;

    std::mutex waitMutex;
    std::condition_variable wake;
    // Set by Stop and cleared by Start; every Pause returns early while it is set.
    bool stopping = false;

    explicit Impl(SimConfig c)
        : config(std::move(c)), clients(static_cast<size_t>(std::max(config.proxyPorts, 0)) + 1) {
        for (size_t i = 0; i < clients.size(); ++i)
            clients[i].stats.client = ClientName(i);
    }

    std::chrono::milliseconds Now() const {
        // A clock from the configuration wins, so tests can move time for the throttle.
        if (config.clock)
            return config.clock();
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }

    // Counts a search of the client; how to refuse it when the client has asked too often.
    std::optional<BlockForm> Admit(size_t client) {
        // Sliding-window throttle. With searches 3, windowSeconds 10 and penaltySeconds 30,
        // searches at 0, 1 and 2 s are admitted; at 3 s three remain in the window, so
        // blockedUntil becomes 33 s and the search is refused. At 33 s the window starts at 23 s,
        // all three entries are pruned and the search is admitted again.
        const Throttle& limit = config.throttle;
        std::lock_guard lock(clientsMutex);
        Client& c = clients[client];
        ++c.stats.searches;
        // A limit of zero or less turns the throttle off; the search is still counted.
        if (limit.searches <= 0)
            return std::nullopt;
        const auto now = Now();
        if (now >= c.blockedUntil) {
            const auto windowStart = now - std::chrono::seconds(limit.windowSeconds);
            // An entry exactly windowSeconds old already counts as outside the window.
            while (!c.served.empty() && c.served.front() <= windowStart)
                c.served.pop_front();
            if (static_cast<int>(c.served.size()) < limit.searches) {
                c.served.push_back(now);
                return std::nullopt;
            }
            // Refused searches do not lengthen the penalty, so a client that keeps asking sees it end.
            c.blockedUntil = now + std::chrono::seconds(limit.penaltySeconds);
        }
        BlockForm form = limit.form;
        // Alternate looks at the block count before this one: the first refusal is a page, the
        // second a redirect, and so on.
        if (form == BlockForm::Alternate)
            form = c.stats.blocked % 2 == 0 ? BlockForm::Page : BlockForm::Redirect;
        ++c.stats.blocked;
        return form;
    }

    void CountLink(size_t client) {
        std::lock_guard lock(clientsMutex);
        ++clients[client].stats.links;
    }

    // Copies the counters under the lock so callers read a consistent snapshot.
    std::vector<ClientStats> Stats() const {
        std::lock_guard lock(clientsMutex);
        std::vector<ClientStats> stats;
        for (const Client& c : clients)
            stats.push_back(c.stats);
        return stats;
    }

    // Tab-separated table served at /stats, one row per client in index order.
    std::string StatsText() const {
        std::string text = "client\tsearches\tlinks\tblocked\n";
        for (const ClientStats& c : Stats())
            text += c.client + "\t" + std::to_string(c.searches) + "\t" + std::to_string(c.links) + "\t" +
                    std::to_string(c.blocked) + "\n";
        return text;
    }

    // Waits ms milliseconds; false when the simulator is stopping.
    bool Pause(int ms) {
        // False as soon as stopping is set, including when it is already set on entry; negative
        // waits become zero.
        std::unique_lock lock(waitMutex);
        return !wake.wait_for(lock, std::chrono::milliseconds(std::max(ms, 0)), [this] { return stopping; });
    }

    // Holds a request until the simulator stops, the client goes away or the stall limit passes.
    void Stall(int fd) {
        // With fd -1 PeerClosed is always false, so the request is held for the whole stallMs.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(config.stallMs);
        while (std::chrono::steady_clock::now() < until && !PeerClosed(fd)) {
            // Polls every 20 ms because a peer closing its side does not wake the condition
            // variable; only Stop does.
            if (!Pause(20))
                return;
        }
    }

    // The callback runs outside logMutex, so a slow callback never delays other requests' logging.
    void Record(const httplib::Request& req) {
        const std::string line = req.method + " " + req.target;
        {
            std::lock_guard lock(logMutex);
            log.push_back(line);
        }
        if (config.onRequest)
            config.onRequest(line);
    }

    std::string Origin(const httplib::Request& req) const {
        const std::string host = req.get_header_value("Host");
        return "http://" + (PlainHost(host) ? host : config.host + ":" + std::to_string(port));
    }

    // Bodies go out through a content provider with a length: httplib then sends
    // them as they are, instead of compressing text on its own.
    static void SetBody(httplib::Response& res, std::string body, const std::string& contentType) {
        // An empty body gets only its headers and no provider.
        if (body.empty()) {
            res.set_header("Content-Type", contentType);
            res.set_header("Content-Length", "0");
            return;
        }
        auto data = std::make_shared<std::string>(std::move(body));
        res.set_content_provider(data->size(), contentType,
                                 [data](size_t offset, size_t length, httplib::DataSink& sink) {
                                     // Writes at most kChunk per call; httplib calls again with
                                     // the offset advanced by what was written.
                                     return sink.write(data->data() + offset, std::min({length, kChunk}));
                                 });
    }

    void SendPage(const httplib::Request& req, httplib::Response& res, std::string body, PageEncoding encoding) {
        GzipMode gzip = config.gzip;
        // "simgzip" overrides the configuration: "1" always compresses, "accepted" only when the
        // client asks, any other value turns compression off.
        if (req.has_param("simgzip")) {
            const std::string mode = req.get_param_value("simgzip");
            gzip = mode == "1" ? GzipMode::Always : mode == "accepted" ? GzipMode::WhenAccepted : GzipMode::Off;
        }
        if (gzip == GzipMode::Always || (gzip == GzipMode::WhenAccepted && AcceptsGzip(req))) {
            // Compressed in memory, so the Content-Length that SetBody sets is the compressed
            // size.
            body = Gzip(body);
            res.set_header("Content-Encoding", "gzip");
        }
        res.status = 200;
        SetBody(res, std::move(body), ContentType(encoding, config.charsetInHeader));
    }

    void SendError(httplib::Response& res, int status, const char* reason) {
        res.status = status;
        SetBody(res, SmallErrorPage(status, reason), "text/html");
    }

    static void SendRedirect(httplib::Response& res, const std::string& location) {
        res.status = 302;
        res.set_header("Location", location);
        SetBody(res, SmallErrorPage(302, "Found"), "text/html");
    }

    // The fault for this request: a "simfault" query key wins over the word's own.
    bool ChooseFault(const httplib::Request& req, httplib::Response& res, std::string_view word, Fault& fault) {
        {
            // FaultForWord reads the word tables that ReplaceRankings may swap, hence the shared
            // lock.
            std::shared_lock lock(rankingsMutex);
            fault = FaultForWord(config, word);
        }
        if (!req.has_param("simfault"))
            return true;
        const auto chosen = ParseFault(req.get_param_value("simfault"));
        // An unknown fault name is answered with 400 and false, so the caller stops at once.
        if (!chosen) {
            SendError(res, 400, "Bad Request");
            return false;
        }
        fault = *chosen;
        return true;
    }

    // Answers late as configured; false, with a 503 sent, when the simulator stops meanwhile.
    bool Delay(const httplib::Request& req, httplib::Response& res) {
        // "simdelay" overrides config.delayMs; non-numeric text gives 0, and zero or negative
        // means no delay.
        const int delay = req.has_param("simdelay") ? ToInt(req.get_param_value("simdelay"), 0) : config.delayMs;
        if (delay > 0 && !Pause(delay)) {
            SendError(res, 503, "Service Unavailable");
            return false;
        }
        return true;
    }

    // Shared by /s and /link: the delay, then the faults that are about the connection.
    // Returns true when the request has been dealt with.
    bool ConnectionFault(const httplib::Request& req, httplib::Response& res, Fault fault) {
        // If Stop arrives during the delay the 503 has already been set, so the request counts as
        // dealt with.
        if (!Delay(req, res))
            return true;
        switch (fault) {
        case Fault::Stall:
        case Fault::LinkStall: {
            // Nothing has been written yet, so after the hold the client sees the connection reset
            // with no response at all.
            const int fd = FindConnectionSocket(req);
            Stall(fd);
            // When the socket cannot be found the client gets a 503 instead of a reset.
            if (!ResetConnection(fd))
                SendError(res, 503, "Service Unavailable");
            return true;
        }
        case Fault::Reset:
        case Fault::LinkReset:
            if (!ResetConnection(FindConnectionSocket(req)))
                SendError(res, 503, "Service Unavailable");
            return true;
        case Fault::Status500:
        case Fault::Link500:
            SendError(res, 500, "Internal Server Error");
            return true;
        // Every other fault concerns the content and is left to the caller.
        default:
            return false;
        }
    }

    PageRequest PageRequestOf(const httplib::Request& req) const {
        PageRequest page;
        page.word = req.get_param_value("word");
        // pn defaults to 0 and rn to 10 when missing or non-numeric.
        page.pn = ToInt(req.get_param_value("pn"), 0);
        page.rn = ToInt(req.get_param_value("rn"), 10);
        page.origin = Origin(req);
        page.style = config.style;
        // An unknown simstyle keeps the configured style.
        if (const auto style = ParseStyle(req.get_param_value("simstyle")))
            page.style = *style;
        // Any simmu value but "0" turns mu on.
        page.withMu = req.has_param("simmu") ? req.get_param_value("simmu") != "0" : config.withMu;
        page.encoding = config.encoding;
        if (req.has_param("simenc"))
            page.encoding = req.get_param_value("simenc") == "gbk" ? PageEncoding::Gbk : PageEncoding::Utf8;
        const int sizeKb = req.has_param("simsize") ? ToInt(req.get_param_value("simsize"), 0) : config.sizeKb;
        // Size in KiB clamped to 0..65536, so at most 64 MiB; simsize=300 gives padTo 307200.
        page.padTo = static_cast<size_t>(std::clamp(sizeKb, 0, 64 * 1024)) * 1024;
        return page;
    }

    // The verification page, or the redirect to the captcha address that shows it.
    void SendBlock(const httplib::Request& req, httplib::Response& res, BlockForm form, PageEncoding encoding) {
        // The captcha address carries the whole interrupted target, path and query.
        const std::string captcha = CaptchaAddress(Origin(req), req.target);
        if (form == BlockForm::Redirect) {
            SendRedirect(res, captcha);
        } else {
            SendPage(req, res, VerifyPage(encoding, captcha), encoding);
        }
    }

    // Shared lock, so page building may run in parallel but never during ReplaceRankings.
    std::string Page(const PageRequest& page) const {
        std::shared_lock lock(rankingsMutex);
        return ResultPage(config, page);
    }

    void HandleSearch(const httplib::Request& req, httplib::Response& res, size_t client) {
        // Parsed before Admit so that a block page uses the encoding the request asked for.
        PageRequest page = PageRequestOf(req);
        // A refused search still waits out the delay but skips every fault.
        if (const auto form = Admit(client)) {
            if (Delay(req, res))
                SendBlock(req, res, *form, page.encoding);
            return;
        }
        Fault fault;
        // A false ChooseFault has already sent its 400; a true ConnectionFault has already dealt
        // with the request.
        if (!ChooseFault(req, res, page.word, fault) || ConnectionFault(req, res, fault))
            return;
        const std::string contentType = ContentType(page.encoding, config.charsetInHeader);
        switch (fault) {
        case Fault::Verify:
            SendBlock(req, res, BlockForm::Page, page.encoding);
            return;
        case Fault::Empty:
            res.status = 200;
            // A 200 with Content-Length 0 and no body.
            SetBody(res, {}, contentType);
            return;
        case Fault::RedirectLoop:
            SendNextLoopHop(req, res);
            return;
        case Fault::GzipBomb:
            SendGzipBomb(res, contentType);
            return;
        case Fault::Huge:
            // Huge replaces whatever padding simsize asked for.
            page.padTo = kHugeBytes;
            SendStreamedPage(res, page, contentType);
            return;
        case Fault::StallBody:
            SendHalfPageThenStall(req, res, page, contentType);
            return;
        default:
            SendPage(req, res, Page(page), page.encoding);
            return;
        }
    }

    // Each hop adds one to a trailing counter, so no two locations are the same.
    void SendNextLoopHop(const httplib::Request& req, httplib::Response& res) const {
        std::string target = req.target;
        int hop = 0;
        if (const size_t at = target.rfind("&loop="); at != std::string::npos) {
            hop = ToInt(target.substr(at + 6), 0);
            target.erase(at);
        }
        SendRedirect(res, Origin(req) + target + "&loop=" + std::to_string(hop + 1));
    }

    static void SendGzipBomb(httplib::Response& res, const std::string& contentType) {
        const std::string& bomb = CachedGzipBomb();
        res.status = 200;
        res.set_header("Content-Encoding", "gzip");
        res.set_content_provider(bomb.size(), contentType,
                                 [&bomb](size_t offset, size_t length, httplib::DataSink& sink) {
                                     // 4 KiB slices, so the client receives the bomb in many small
                                     // writes.
                                     return sink.write(bomb.data() + offset, std::min({length, size_t{4096}}));
                                 });
    }

    // The page is made as it is sent, never held whole.
    void SendStreamedPage(httplib::Response& res, const PageRequest& page, const std::string& contentType) const {
        // The rankings lock is held only while the stream's pieces are laid out; the bytes are
        // then produced without it.
        std::shared_lock lock(rankingsMutex);
        auto stream = std::make_shared<PageStream>(MakeResultPageStream(config, page));
        lock.unlock();
        auto sent = std::make_shared<size_t>(0);
        res.status = 200;
        res.set_content_provider(stream->Size(), contentType,
                                 [stream, sent](size_t offset, size_t length, httplib::DataSink& sink) {
                                     // Any offset but the next unsent byte ends the answer, since
                                     // a PageStream cannot rewind.
                                     if (offset != *sent)
                                         return false; // the stream only goes forward
                                     const std::string part = stream->Next(std::min(length, kChunk));
                                     *sent += part.size();
                                     // An empty piece before Size bytes have gone out returns
                                     // false and ends the answer.
                                     return !part.empty() && sink.write(part.data(), part.size());
                                 });
    }

    void SendHalfPageThenStall(const httplib::Request& req, httplib::Response& res, const PageRequest& page,
                               const std::string& contentType) {
        auto data = std::make_shared<std::string>(Page(page));
        const int fd = FindConnectionSocket(req);
        res.status = 200;
        res.set_content_provider(
            data->size(), contentType, [this, data, fd](size_t offset, size_t length, httplib::DataSink& sink) {
                // With a 1001-byte page, half is 500: bytes 0 to 499 go out, the call at offset
                // 500 holds the connection and then returns false, so the client receives less
                // than the Content-Length it was promised.
                const size_t half = data->size() / 2;
                if (offset < half)
                    return sink.write(data->data() + offset, std::min({length, half - offset, kChunk}));
                Stall(fd);
                return false;
            });
    }

    void HandleLink(const httplib::Request& req, httplib::Response& res, size_t client) {
        // Counted before the token is checked, so unreadable tokens count as links too.
        CountLink(client);
        // The token alone names the word and position, so no per-search state is kept between /s
        // and /link.
        const auto target = ReadLinkToken(req.get_param_value("url"));
        if (!target) {
            SendError(res, 404, "Not Found");
            return;
        }
        Fault fault;
        if (!ChooseFault(req, res, target->word, fault) || ConnectionFault(req, res, fault))
            return;
        std::shared_lock lock(rankingsMutex);
        // KnownWord maps the token's word to the form the rankings use; the shared lock covers
        // both lookups.
        const SimEntry entry = EntryAt(config, KnownWord(config, target->word), target->id);
        lock.unlock();
        // "simlink=script" chooses the script page; any other simlink value chooses a Location
        // redirect.
        const bool script = req.has_param("simlink") ? req.get_param_value("simlink") == "script" : config.linkScript;
        res.status = 200;
        if (fault == Fault::BadLocation) {
            SendRedirect(res, "ht!tp:/\\bad location \xFF\xFE%zz%%@@:::/");
        } else if (entry.how == ShowAs::MuOnly || entry.how == ShowAs::TitleOnly) {
            SetBody(res, NoRedirectPage(), "text/html; charset=utf-8");
        } else if (script) {
            SetBody(res, ScriptRedirectPage(entry.address), "text/html; charset=utf-8");
        } else {
            SendRedirect(res, entry.address);
        }
    }

    // The simulator's paths, for GET and HEAD; false for anything else.
    bool Route(const httplib::Request& req, httplib::Response& res, size_t client) {
        // A false result leaves the answer to the caller.
        if (req.method != "GET" && req.method != "HEAD")
            return false;
        if (req.path == "/s") {
            HandleSearch(req, res, client);
        } else if (req.path == "/link") {
            HandleLink(req, res, client);
        } else if (req.path == kCaptchaPath) {
            // The captcha page itself is a verification page that points back at its own address.
            SendPage(req, res, VerifyPage(PageEncoding::Utf8, Origin(req) + req.target), PageEncoding::Utf8);
        } else if (req.path == "/stats") {
            res.status = 200;
            SetBody(res, StatsText(), "text/plain; charset=utf-8");
        } else if (req.path == "/") {
            // The home page: a single search form that submits word and rn=20 to /s.
            SendPage(req, res,
                     "<!DOCTYPE html><html><head><meta http-equiv=\"content-type\" content=\"text/html;charset=utf-8\">"
                     "<title>百度一下，你就知道</title></head><body><form action=\"/s\"><input type=\"hidden\" "
                     "name=\"rn\" value=\"20\"><input name=\"word\"><input type=\"submit\" value=\"百度一下\">"
                     "</form></body></html>",
                     PageEncoding::Utf8);
        } else {
            return false;
        }
        return true;
    }

    // host:port forms under which a client may name the search port.
    bool OwnAuthority(std::string_view authority) const {
        const std::string suffix = ":" + std::to_string(port);
        return authority == "127.0.0.1" + suffix || authority == "localhost" + suffix ||
               authority == LowerAscii(config.host) + suffix;
    }

    // A forward proxy that knows one server, the simulator itself: it answers an
    // absolute-URI request for the search port as that port would, as another client.
    void Proxy(const httplib::Request& req, httplib::Response& res, size_t client) {
        constexpr std::string_view scheme = "http://";
        const std::string_view target = req.target;
        if (req.method != "GET" && req.method != "HEAD") {
            SendError(res, 405, "Method Not Allowed");
            return;
        }
        if (!LowerAscii(target.substr(0, scheme.size())).starts_with(scheme)) {
            SendError(res, 400, "Bad Request"); // a proxy is asked with the whole address
            return;
        }
        // With no slash the authority runs to the end of the target and the forwarded path is "/".
        const size_t slash = target.find('/', scheme.size());
        // Any other host gets 502; the proxy reaches nothing but the search port.
        if (!OwnAuthority(LowerAscii(target.substr(scheme.size(), slash - scheme.size())))) {
            SendError(res, 502, "Bad Gateway");
            return;
        }
        httplib::Request forwarded = req;
        forwarded.target = slash == std::string_view::npos ? "/" : std::string(target.substr(slash));
        forwarded.path = forwarded.target.substr(0, forwarded.target.find('?'));
        // Logged with the rewritten target, so proxied and direct requests look alike in the log.
        Record(forwarded);
        // Routed under the proxy's own client index, so throttle and stats count it apart from the
        // direct client.
        if (!Route(forwarded, res, client))
            SendError(res, 404, "Not Found");
    }

    std::unique_ptr<httplib::Server> NewServer(int threads) {
        auto server = std::make_unique<httplib::Server>();
        // Worker count per server; each stalled or delayed answer holds one worker.
        server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
        // httplib's default also sets SO_REUSEPORT, which would let a second simulator
        // share a taken port and split the connections between the two.
        server->set_socket_options([](socket_t sock) {
            const int yes = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        // Idle keep-alive connections close after one second.
        server->set_keep_alive_timeout(1);
        // As web servers do: without it the last piece of every answer waits for
        // the client's delayed acknowledgement.
        server->set_tcp_nodelay(true);
        // Five-second limits on reading requests and writing answers.
        server->set_read_timeout(5);
        server->set_write_timeout(5);
        server->set_error_handler([this](const httplib::Request&, httplib::Response& res) {
            // Fills in a 404 page only when no handler has already produced a body.
            if (res.status == 404 && res.body.empty() && !res.content_provider_)
                SendError(res, 404, "Not Found");
        });
        return server;
    }

    // The search port, for requests straight from the direct client.
    int ServeSearch() {
        auto search = NewServer(kSearchThreads);
        search->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            Record(req);
            // Unhandled lets httplib fall back to its own routing, which has no handlers here.
            return Route(req, res, kDirectClient) ? httplib::Server::HandlerResponse::Handled
                                                  : httplib::Server::HandlerResponse::Unhandled;
        });
        // config.port 0 gives an ephemeral search port, as Serve treats 0.
        return Serve(std::move(search), config.port);
    }

    // A proxy port on an ephemeral port, for one client of its own.
    int ServeProxy(size_t client) {
        auto proxy = NewServer(kProxyThreads);
        proxy->set_pre_routing_handler([this, client](const httplib::Request& req, httplib::Response& res) {
            Proxy(req, res, client);
            // Every request on a proxy port is answered by Proxy, including refusals.
            return httplib::Server::HandlerResponse::Handled;
        });
        return Serve(std::move(proxy), 0);
    }

    // Binds server on config.host (listenPort 0: an ephemeral port) and serves it on
    // a thread of its own. Returns the port, or -1 when it cannot serve.
    int Serve(std::unique_ptr<httplib::Server> server, int listenPort) {
        // bind_to_any_port returns the chosen port, or a negative value on failure.
        const int bound = listenPort == 0 ? server->bind_to_any_port(config.host)
                                          : (server->bind_to_port(config.host, listenPort) ? listenPort : -1);
        if (bound < 0)
            return -1;
        // The thread captures the server, not the Listener: later emplace_back calls may move
        // Listener entries, while the unique_ptr keeps the server in place.
        Listener& listener = listeners.emplace_back();
        listener.server = std::move(server);
        listener.port = bound;
        httplib::Server& running = *listener.server;
        listener.thread = std::thread([&running] { running.listen_after_bind(); });
        // Waits up to five seconds for the listen loop to start before reporting the port.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!running.is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return running.is_running() ? bound : -1;
    }
};

// Nothing is bound until Start.
SearchSimulator::SearchSimulator(SimConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}

SearchSimulator::~SearchSimulator() {
    // Joins the server threads before Impl and its handlers' state are destroyed.
    Stop();
}

int SearchSimulator::Start() {
    Impl& s = *impl_;
    // Start while already running returns the existing port.
    if (!s.listeners.empty())
        return s.port;
    {
        std::lock_guard lock(s.waitMutex);
        // Cleared so that a restart after Stop can pause again.
        s.stopping = false;
    }
    s.port = s.ServeSearch();
    // Proxies start only when the search port bound; one proxy failing marks the whole start as
    // failed.
    for (size_t client = 1; s.port >= 0 && client < s.clients.size(); ++client) {
        if (s.ServeProxy(client) < 0)
            s.port = -1;
    }
    // Tears down whatever listeners did start, and -1 is returned.
    if (s.port < 0)
        Stop();
    return s.port;
}

void SearchSimulator::Stop() {
    Impl& s = *impl_;
    // Without listeners there is nothing to stop, so a second call does nothing.
    if (s.listeners.empty())
        return;
    {
        std::lock_guard lock(s.waitMutex);
        // Set and notified before the servers stop, so handlers paused in delays or stalls return
        // and free their workers for the joins.
        s.stopping = true;
    }
    s.wake.notify_all();
    for (auto& listener : s.listeners)
        listener.server->stop();
    for (auto& listener : s.listeners) {
        if (listener.thread.joinable())
            listener.thread.join();
    }
    // Cleared so Start can bind again; port keeps its last value.
    s.listeners.clear();
}

int SearchSimulator::Port() const {
    return impl_->port;
}

std::vector<int> SearchSimulator::ProxyPorts() const {
    std::vector<int> ports;
    // listeners[0] is the search port; the proxies follow in client order.
    for (size_t i = 1; i < impl_->listeners.size(); ++i)
        ports.push_back(impl_->listeners[i].port);
    return ports;
}

void SearchSimulator::ReplaceRankings(const SimConfig& from) {
    // The exclusive lock waits for page builds and fault lookups that hold the shared lock.
    std::unique_lock lock(impl_->rankingsMutex);
    // Only these four tables are replaced; every other setting keeps its value.
    impl_->config.rankings = from.rankings;
    impl_->config.emptyWords = from.emptyWords;
    impl_->config.wordFaults = from.wordFaults;
    impl_->config.wordPages = from.wordPages;
}

const SimConfig& SearchSimulator::Config() const {
    // The live configuration, whose ranking tables ReplaceRankings can change.
    return impl_->config;
}

int SearchSimulator::RequestCount() const {
    // Counts every logged request, proxied ones included, whatever their answer.
    std::lock_guard lock(impl_->logMutex);
    return static_cast<int>(impl_->log.size());
}

std::vector<std::string> SearchSimulator::RequestLog() const {
    std::lock_guard lock(impl_->logMutex);
    return impl_->log;
}

void SearchSimulator::ClearRequestLog() {
    std::lock_guard lock(impl_->logMutex);
    impl_->log.clear();
}

std::vector<ClientStats> SearchSimulator::Stats() const {
    return impl_->Stats();
}

} // namespace lilan::sim
