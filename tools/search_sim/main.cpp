/*
 * Turns the command line into a simulator configuration through a table of option specs, loads the
 * first rankings file and starts a SearchSimulator, then prints its search and proxy ports. The
 * main thread then waits for signals: each SIGHUP loads the next rankings file in turn, and SIGINT
 * or SIGTERM stops the simulator. The signals are blocked before the simulator starts so every
 * server thread inherits the mask and only the main thread's sigwait receives them. Exit code 2
 * means bad usage or an unreadable first rankings file, 1 means the listen failed.
 */
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "search_simulator.h"

namespace {

constexpr const char* kUsage = "usage: lilan-search-sim [options]\n"
                               "  --port N              port to listen on (default: an ephemeral port)\n"
                               "  --host ADDRESS        address to bind (default 127.0.0.1)\n"
                               "  --rankings FILE       which site stands where (see README.md); given "
                               "more than once,\n"
                               "                        each SIGHUP switches to the next file (one file: "
                               "SIGHUP reads it again)\n"
                               "  --style STYLE         modern (default), classic or table\n"
                               "  --no-mu               leave the mu attribute off modern entries\n"
                               "  --encoding ENC        utf-8 (default) or gbk\n"
                               "  --bare-content-type   send Content-Type without charset (the meta tag "
                               "decides)\n"
                               "  --gzip                gzip every page\n"
                               "  --gzip-when-accepted  gzip pages only for requests accepting gzip\n"
                               "  --link-script         result links answer with a script page instead of "
                               "Location\n"
                               "  --fault MODE          verify, stall, stall-body, reset, 500, empty, "
                               "gzip-bomb, huge,\n"
                               "                        redirect-loop, bad-location, link-stall, "
                               "link-reset, link-500\n"
                               "  --empty-word WORD     WORD gets a page without entries (may be "
                               "repeated)\n"
                               "  --delay-ms N          answer every request N ms late\n"
                               "  --size-kb N           pad result pages to N KiB\n"
                               "  --pages-per-word N    result pages each word has (default 5)\n"
                               "  --stall-ms N          longest stall before the connection is dropped "
                               "(default 30000)\n"
                               "  --limit N/SECONDS     a client making more than N searches within "
                               "SECONDS gets\n"
                               "                        the verification page (the search port is one "
                               "client,\n"
                               "                        each proxy port another)\n"
                               "  --penalty SECONDS     how long a client stays refused (default 60)\n"
                               "  --block-form FORM     page (status 200, default), redirect (302 to the "
                               "captcha\n"
                               "                        address) or alternate\n"
                               "  --proxy-ports N       also act as N forward HTTP proxies, one client "
                               "each\n"
                               "  --clock-scale F       the limit's clock runs F times as fast (e.g. 60: "
                               "a minute a second)\n"
                               "  --verbose             log each request to stderr\n";

int Fail(const std::string& message) {
    std::cerr << "lilan-search-sim: " << message << "\n" << kUsage;
    return 2;
}

// Accepts only a whole decimal string inside [low, high]: "12x" stops at the x and "" leaves end
// at text, so both are rejected, and out is untouched on any failure. An overflowing number comes
// back from strtol as LONG_MAX or LONG_MIN, which lies outside every range used here.
bool ReadNumber(const char* text, int low, int high, int& out) {
    if (!text)
        return false;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high)
        return false;
    out = static_cast<int>(value);
    return true;
}

// A flag's effect.
template <class T> bool Set(T& field, T value) {
    // Always true, so options built on it never reach their refusal, which is why those table
    // entries carry nullptr.
    field = value;
    return true;
}

// Stores the named value; false when the name is missing or unknown.
template <class T> bool SetNamed(const char* name, std::optional<T> (*parse)(std::string_view), T& field) {
    // A null name, from a value-taking option given last, skips the parser and reports failure,
    // leaving field as it was.
    const std::optional<T> value = name ? parse(name) : std::nullopt;
    if (value)
        field = *value;
    return value.has_value();
}

// What the command line asks for.
struct Options {
    // Filled by the option table, then by the first rankings file, then moved into the simulator
    // by main.
    lilan::sim::SimConfig config;
    // Every --rankings value in command-line order; the first is loaded at start and the others
    // are reached by SIGHUP.
    std::vector<std::string> rankings;
    bool verbose = false;
    // Set by --limit and checked only after all options are read, so --penalty or --block-form may
    // come before --limit.
    bool limited = false;
    bool throttleTuned = false; // --penalty or --block-form, which mean nothing without --limit
    // Left at 1, main installs no scaled clock.
    double clockScale = 1;
};

// One option: whether it takes a value, what it does with it (nullptr when
// the command line ends before the value) and the complaint when that fails.
struct OptionSpec {
    std::string_view name;
    bool takesValue;
    // Gets nullptr when a value-taking option is last on the command line, and must return false
    // then so the refusal is shown.
    bool (*apply)(const char* value, Options& o);
    const char* refusal;
};

using lilan::sim::BlockForm;
using lilan::sim::GzipMode;
using lilan::sim::PageEncoding;

// Looked up by exact name; a repeated option is applied again, so later values win, except
// --rankings and --empty-word, which accumulate.
const OptionSpec kOptions[] = {
    {"--port", true, [](const char* v, Options& o) { return ReadNumber(v, 0, 65535, o.config.port); },
     "--port needs a number from 0 to 65535"},
    {"--host", true,
     [](const char* v, Options& o) {
         if (!v || !*v)
             return false;
         o.config.host = v;
         return true;
     },
     "--host needs an address"},
    {"--rankings", true,
     [](const char* v, Options& o) {
         if (v)
             o.rankings.push_back(v);
         return v != nullptr;
     },
     "--rankings needs a file"},
    {"--style", true, [](const char* v, Options& o) { return SetNamed(v, lilan::sim::ParseStyle, o.config.style); },
     "--style must be modern, classic or table"},
    {"--no-mu", false, [](const char*, Options& o) { return Set(o.config.withMu, false); }, nullptr},
    {"--encoding", true,
     [](const char* v, Options& o) {
         const std::string_view enc = v ? v : "";
         if (enc == "gbk" || enc == "GBK")
             o.config.encoding = PageEncoding::Gbk;
         else if (enc == "utf-8" || enc == "UTF-8" || enc == "utf8")
             o.config.encoding = PageEncoding::Utf8;
         else
             return false;
         return true;
     },
     "--encoding must be utf-8 or gbk"},
    {"--bare-content-type", false, [](const char*, Options& o) { return Set(o.config.charsetInHeader, false); },
     nullptr},
    {"--gzip", false, [](const char*, Options& o) { return Set(o.config.gzip, GzipMode::Always); }, nullptr},
    {"--gzip-when-accepted", false, [](const char*, Options& o) { return Set(o.config.gzip, GzipMode::WhenAccepted); },
     nullptr},
    {"--link-script", false, [](const char*, Options& o) { return Set(o.config.linkScript, true); }, nullptr},
    {"--fault", true, [](const char* v, Options& o) { return SetNamed(v, lilan::sim::ParseFault, o.config.fault); },
     "unknown --fault mode"},
    {"--empty-word", true,
     [](const char* v, Options& o) {
         if (!v || !*v)
             return false;
         o.config.emptyWords.insert(v);
         return true;
     },
     "--empty-word needs a word"},
    {"--delay-ms", true, [](const char* v, Options& o) { return ReadNumber(v, 0, 600000, o.config.delayMs); },
     "--delay-ms needs a number from 0 to 600000"},
    {"--size-kb", true, [](const char* v, Options& o) { return ReadNumber(v, 0, 65536, o.config.sizeKb); },
     "--size-kb needs a number from 0 to 65536"},
    {"--pages-per-word", true, [](const char* v, Options& o) { return ReadNumber(v, 0, 1000, o.config.pagesPerWord); },
     "--pages-per-word needs a number from 0 to 1000"},
    {"--stall-ms", true, [](const char* v, Options& o) { return ReadNumber(v, 0, 3600000, o.config.stallMs); },
     "--stall-ms needs a number from 0 to 3600000"},
    {"--limit", true,
     [](const char* v, Options& o) {
         o.limited = v && lilan::sim::ParseLimit(v, o.config.throttle);
         return o.limited;
     },
     "--limit needs N/SECONDS, both positive numbers"},
    {"--penalty", true,
     [](const char* v, Options& o) {
         // The upper bound is one week in seconds, 7 * 24 * 3600 = 604800, matching the refusal
         // text.
         if (!ReadNumber(v, 0, 7 * 24 * 3600, o.config.throttle.penaltySeconds))
             return false;
         o.throttleTuned = true;
         return true;
     },
     "--penalty needs a number of seconds from 0 to 604800"},
    {"--block-form", true,
     [](const char* v, Options& o) {
         if (!SetNamed(v, lilan::sim::ParseBlockForm, o.config.throttle.form))
             return false;
         o.throttleTuned = true;
         return true;
     },
     "--block-form must be page, redirect or alternate"},
    {"--proxy-ports", true, [](const char* v, Options& o) { return ReadNumber(v, 0, 32, o.config.proxyPorts); },
     "--proxy-ports needs a number from 0 to 32"},
    {"--clock-scale", true,
     [](const char* v, Options& o) {
         char* end = nullptr;
         // For example "60" parses to 60 with end on the terminator, while "abc" leaves end equal
         // to v and is refused; a NaN fails the above-zero test.
         o.clockScale = v ? std::strtod(v, &end) : 0;
         return v && end != v && *end == '\0' && o.clockScale > 0 && o.clockScale <= 1e6;
     },
     "--clock-scale needs a number above 0, at most 1000000"},
    {"--verbose", false, [](const char*, Options& o) { return Set(o.verbose, true); }, nullptr},
};

// Reads the command line into o; an exit code when the program is done
// (help shown, or bad usage).
std::optional<int> ReadOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        const auto spec = std::find_if(std::begin(kOptions), std::end(kOptions),
                                       [&](const OptionSpec& option) { return option.name == arg; });
        if (spec == std::end(kOptions))
            return Fail("unknown option " + std::string(arg));
        // The next argument is taken as the value whatever it looks like; when none is left, value
        // stays nullptr and apply refuses.
        const char* value = spec->takesValue && i + 1 < argc ? argv[++i] : nullptr;
        if (!spec->apply(value, o))
            return Fail(spec->refusal);
    }
    // Checked after the loop so option order does not matter.
    if (o.throttleTuned && !o.limited)
        return Fail("--penalty and --block-form need --limit");
    return std::nullopt;
}

// The throttle's clock, running scale times as fast as the steady clock.
std::function<std::chrono::milliseconds()> ScaledClock(double scale) {
    // The clock counts from when it is made, so it starts near zero at startup; with scale 60,
    // 1500 ms of real time reads as 90000 ms.
    const auto start = std::chrono::steady_clock::now();
    return [start, scale] {
        const std::chrono::duration<double, std::milli> real = std::chrono::steady_clock::now() - start;
        return std::chrono::milliseconds(static_cast<long long>(real.count() * scale));
    };
}

void LogRequest(const std::string& line) {
    // One mutex shared by every call, so lines logged concurrently do not interleave; endl flushes
    // each line as it is written.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::cerr << line << std::endl;
}

// Server threads inherit the blocked signals, so only sigwait sees them.
sigset_t BlockSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    // Must run before the simulator starts its threads: a thread without this mask could take the
    // signal, and its default action would end the process instead of sigwait seeing it.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // With SIGPIPE ignored, a write to a closed connection fails with an error instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);
    return signals;
}

// A file that does not load leaves the rankings as they were.
// --empty-word words stay whatever the file says.
bool ReloadRankings(lilan::sim::SearchSimulator& simulator, const std::string& file,
                    const std::set<std::string>& emptyWords) {
    // Starts from a default config, so the replacement holds the command-line empty words plus
    // whatever the file loads, not the other command-line settings.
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

// Until SIGINT or SIGTERM; each SIGHUP turns to the next rankings file.
void ServeUntilStopped(lilan::sim::SearchSimulator& simulator, const sigset_t& signals,
                       const std::vector<std::string>& rankings, const std::set<std::string>& emptyWords) {
    int received = 0;
    // Index 0 was loaded by main, so the first SIGHUP moves to index 1; with three files,
    // successive SIGHUPs load 1, 2, 0, and with one file (0 + 1) % 1 reloads it.
    std::size_t current = 0;
    // SIGINT, SIGTERM or a failing sigwait ends the loop.
    while (sigwait(&signals, &received) == 0 && received == SIGHUP) {
        // Without any rankings file, SIGHUP is ignored.
        if (rankings.empty())
            continue;
        // The index advances even when the reload fails, so the next SIGHUP tries the file after
        // the one that failed.
        current = (current + 1) % rankings.size();
        if (ReloadRankings(simulator, rankings[current], emptyWords))
            std::cout << "rankings " << rankings[current] << std::endl;
    }
}

} // namespace

int main(int argc, char** argv) {
    using namespace lilan::sim;
    Options o;
    // 0 after help, 2 after bad usage; no value means keep going.
    if (const std::optional<int> exitCode = ReadOptions(argc, argv, o))
        return *exitCode;
    SimConfig& config = o.config;
    if (o.clockScale != 1)
        config.clock = ScaledClock(o.clockScale);
    // Copied before the first file loads, so reloads get only the --empty-word words, not anything
    // that load puts into config.emptyWords.
    const std::set<std::string> emptyWords = config.emptyWords;
    if (!o.rankings.empty()) {
        std::string error;
        // A failure here is fatal with exit code 2, unlike a failed reload, which keeps the old
        // rankings.
        if (!LoadRankingsFile(o.rankings.front(), config, error)) {
            std::cerr << "lilan-search-sim: " << error << "\n";
            return 2;
        }
    }
    if (o.verbose)
        config.onRequest = LogRequest;
    // Done after parsing and loading and before Start creates any server thread.
    const sigset_t signals = BlockSignals();

    // Copied because config is moved into the simulator on the next line.
    const std::string host = config.host;
    SearchSimulator simulator(std::move(config));
    // Start returns the listening port, negative on failure; printing it tells the caller which
    // ephemeral port was chosen when --port was left out.
    const int port = simulator.Start();
    if (port < 0) {
        std::cerr << "lilan-search-sim: cannot listen on " << host << "\n";
        return 1;
    }
    std::cout << "listening on " << host << ":" << port << "\n";
    int proxy = 0;
    // Proxies are numbered from 1 in the order ProxyPorts lists them.
    for (const int proxyPort : simulator.ProxyPorts())
        std::cout << "proxy" << ++proxy << " on " << host << ":" << proxyPort << "\n";
    // Flushed so a process reading stdout sees every port before the main thread blocks in
    // sigwait.
    std::cout << std::flush;
    ServeUntilStopped(simulator, signals, o.rankings, emptyWords);
    // Reached only after SIGINT, SIGTERM or a sigwait failure ends ServeUntilStopped.
    simulator.Stop();
    return 0;
}
