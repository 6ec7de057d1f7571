#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "search_simulator.h"

namespace {

constexpr const char* kUsage =
    "usage: lilan-search-sim [options]\n"
    "  --port N              port to listen on (default: an ephemeral port)\n"
    "  --host ADDRESS        address to bind (default 127.0.0.1)\n"
    "  --rankings FILE       which site stands where (see README.md); given more than once,\n"
    "                        each SIGHUP switches to the next file (one file: SIGHUP reads it again)\n"
    "  --style STYLE         modern (default), classic or table\n"
    "  --no-mu               leave the mu attribute off modern entries\n"
    "  --encoding ENC        utf-8 (default) or gbk\n"
    "  --bare-content-type   send Content-Type without charset (the meta tag decides)\n"
    "  --gzip                gzip every page\n"
    "  --gzip-when-accepted  gzip pages only for requests accepting gzip\n"
    "  --link-script         result links answer with a script page instead of Location\n"
    "  --fault MODE          verify, stall, stall-body, reset, 500, empty, gzip-bomb, huge,\n"
    "                        redirect-loop, bad-location, link-stall, link-reset, link-500\n"
    "  --empty-word WORD     WORD gets a page without entries (may be repeated)\n"
    "  --delay-ms N          answer every request N ms late\n"
    "  --size-kb N           pad result pages to N KiB\n"
    "  --pages-per-word N    result pages each word has (default 5)\n"
    "  --stall-ms N          longest stall before the connection is dropped (default 30000)\n"
    "  --limit N/SECONDS     a client making more than N searches within SECONDS gets\n"
    "                        the verification page (the search port is one client,\n"
    "                        each proxy port another)\n"
    "  --penalty SECONDS     how long a client stays refused (default 60)\n"
    "  --block-form FORM     page (status 200, default), redirect (302 to the captcha\n"
    "                        address) or alternate\n"
    "  --proxy-ports N       also act as N forward HTTP proxies, one client each\n"
    "  --clock-scale F       the limit's clock runs F times as fast (e.g. 60: a minute a second)\n"
    "  --verbose             log each request to stderr\n";

int Fail(const std::string& message) {
    std::cerr << "lilan-search-sim: " << message << "\n" << kUsage;
    return 2;
}

bool ReadNumber(const char* text, int low, int high, int& out) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high)
        return false;
    out = static_cast<int>(value);
    return true;
}

// A file that does not load leaves the rankings as they were.
// --empty-word words stay whatever the file says.
bool ReloadRankings(lilan::sim::SearchSimulator& simulator, const std::string& file,
                    const std::set<std::string>& emptyWords) {
    lilan::sim::SimConfig fresh;
    fresh.emptyWords = emptyWords;
    std::string error;
    if (!lilan::sim::LoadRankingsFile(file, fresh, error)) {
        std::cerr << "lilan-search-sim: " << error << " (rankings kept)\n";
        return false;
    }
    simulator.ReplaceRankings(fresh);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    using namespace lilan::sim;
    SimConfig config;
    std::vector<std::string> rankings;
    bool verbose = false;
    bool limited = false;
    bool throttleTuned = false; // --penalty or --block-form, which mean nothing without --limit
    double clockScale = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const auto number = [&](int low, int high, int& out) {
            const char* text = value();
            return text && ReadNumber(text, low, high, out);
        };
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--port") {
            if (!number(0, 65535, config.port))
                return Fail("--port needs a number from 0 to 65535");
        } else if (arg == "--host") {
            const char* host = value();
            if (!host || !*host)
                return Fail("--host needs an address");
            config.host = host;
        } else if (arg == "--rankings") {
            const char* file = value();
            if (!file)
                return Fail("--rankings needs a file");
            rankings.push_back(file);
        } else if (arg == "--style") {
            const char* name = value();
            const auto style = name ? ParseStyle(name) : std::nullopt;
            if (!style)
                return Fail("--style must be modern, classic or table");
            config.style = *style;
        } else if (arg == "--no-mu") {
            config.withMu = false;
        } else if (arg == "--encoding") {
            const char* name = value();
            const std::string_view enc = name ? name : "";
            if (enc == "gbk" || enc == "GBK")
                config.encoding = PageEncoding::Gbk;
            else if (enc == "utf-8" || enc == "UTF-8" || enc == "utf8")
                config.encoding = PageEncoding::Utf8;
            else
                return Fail("--encoding must be utf-8 or gbk");
        } else if (arg == "--bare-content-type") {
            config.charsetInHeader = false;
        } else if (arg == "--gzip") {
            config.gzip = GzipMode::Always;
        } else if (arg == "--gzip-when-accepted") {
            config.gzip = GzipMode::WhenAccepted;
        } else if (arg == "--link-script") {
            config.linkScript = true;
        } else if (arg == "--fault") {
            const char* name = value();
            const auto fault = name ? ParseFault(name) : std::nullopt;
            if (!fault)
                return Fail("unknown --fault mode");
            config.fault = *fault;
        } else if (arg == "--empty-word") {
            const char* word = value();
            if (!word || !*word)
                return Fail("--empty-word needs a word");
            config.emptyWords.insert(word);
        } else if (arg == "--delay-ms") {
            if (!number(0, 600000, config.delayMs))
                return Fail("--delay-ms needs a number from 0 to 600000");
        } else if (arg == "--size-kb") {
            if (!number(0, 65536, config.sizeKb))
                return Fail("--size-kb needs a number from 0 to 65536");
        } else if (arg == "--pages-per-word") {
            if (!number(0, 1000, config.pagesPerWord))
                return Fail("--pages-per-word needs a number from 0 to 1000");
        } else if (arg == "--stall-ms") {
            if (!number(0, 3600000, config.stallMs))
                return Fail("--stall-ms needs a number from 0 to 3600000");
        } else if (arg == "--limit") {
            const char* text = value();
            if (!text || !ParseLimit(text, config.throttle))
                return Fail("--limit needs N/SECONDS, both positive numbers");
            limited = true;
        } else if (arg == "--penalty") {
            if (!number(0, 7 * 24 * 3600, config.throttle.penaltySeconds))
                return Fail("--penalty needs a number of seconds from 0 to 604800");
            throttleTuned = true;
        } else if (arg == "--block-form") {
            const char* name = value();
            const auto form = name ? ParseBlockForm(name) : std::nullopt;
            if (!form)
                return Fail("--block-form must be page, redirect or alternate");
            config.throttle.form = *form;
            throttleTuned = true;
        } else if (arg == "--proxy-ports") {
            if (!number(0, 32, config.proxyPorts))
                return Fail("--proxy-ports needs a number from 0 to 32");
        } else if (arg == "--clock-scale") {
            const char* text = value();
            char* end = nullptr;
            clockScale = text ? std::strtod(text, &end) : 0;
            if (!text || end == text || *end != '\0' || !(clockScale > 0 && clockScale <= 1e6))
                return Fail("--clock-scale needs a number above 0, at most 1000000");
        } else if (arg == "--verbose") {
            verbose = true;
        } else {
            return Fail("unknown option " + std::string(arg));
        }
    }
    if (throttleTuned && !limited)
        return Fail("--penalty and --block-form need --limit");
    if (clockScale != 1) {
        const auto start = std::chrono::steady_clock::now();
        config.clock = [start, clockScale] {
            const std::chrono::duration<double, std::milli> real = std::chrono::steady_clock::now() - start;
            return std::chrono::milliseconds(static_cast<long long>(real.count() * clockScale));
        };
    }
    const std::set<std::string> emptyWords = config.emptyWords;
    if (!rankings.empty()) {
        std::string error;
        if (!LoadRankingsFile(rankings.front(), config, error)) {
            std::cerr << "lilan-search-sim: " << error << "\n";
            return 2;
        }
    }
    if (verbose) {
        config.onRequest = [](const std::string& line) {
            static std::mutex mutex;
            std::lock_guard lock(mutex);
            std::cerr << line << std::endl;
        };
    }

    // Server threads inherit the blocked signals, so only sigwait below sees them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    const std::string host = config.host;
    SearchSimulator simulator(std::move(config));
    const int port = simulator.Start();
    if (port < 0) {
        std::cerr << "lilan-search-sim: cannot listen on " << host << "\n";
        return 1;
    }
    std::cout << "listening on " << host << ":" << port << "\n";
    int proxy = 0;
    for (const int proxyPort : simulator.ProxyPorts())
        std::cout << "proxy" << ++proxy << " on " << host << ":" << proxyPort << "\n";
    std::cout << std::flush;
    int received = 0;
    std::size_t current = 0;
    while (sigwait(&signals, &received) == 0 && received == SIGHUP) {
        if (rankings.empty())
            continue;
        current = (current + 1) % rankings.size();
        if (ReloadRankings(simulator, rankings[current], emptyWords))
            std::cout << "rankings " << rankings[current] << std::endl;
    }
    simulator.Stop();
    return 0;
}
