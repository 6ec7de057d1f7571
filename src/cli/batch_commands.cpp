/*
 * Runs the command-line commands by name: check queries every address in a list file, and nav
 * writes a page of links from a list; history, changes and report are passed to their own
 * handlers. check reads its options through the kCheckOptions table plus TakeCommon, imports the
 * list into a MemoryList, checks that the output can be written, and then runs the query through a
 * QueryWindow built from memory-backed parts. During the run a SIGINT handler and InterruptPump
 * turn Ctrl-C into a click of the start button, and Progress prints one line per finished row.
 * After the run the list is exported in the input's encoding and the exit code reports a usage
 * error (2), a file error (1), an interrupt (130) or failed queries (4).
 */
#include "cli/batch_commands.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>

#include "cli/batch_window.h"
#include "cli/history_commands.h"
#include "core/deployment.h"
#include "core/query_run.h"
#include "files/whole_file.h"
#include "history/resume_plan.h"
#include "lists/list_file.h"
#include "lists/navigation_page.h"
#include "text/code_page.h"
#include "text/text_basics.h"
#include "window/event_pump.h"
#include "window/memory_window.h"

namespace lilan {
namespace {

// The usage text is always printed together with HistoryUsage, on stderr after an error and on
// stdout for help.
constexpr const char* kUsage =
    "usage: lilan-rank-cli check [--host [https://]HOST[:PORT]] [--own-domain D] [--pages N] [--interval MS]\n"
    "                            [--timeout S] [--inclusion-only] [--numeric]\n"
    "                            [--proxy SERVER[,USER,PASSWORD][;SERVER...]] [--proxy-file FILE]\n"
    "                            [--cooldown S] [--cooldown-max S] [--cooldowns N] [--interval-jitter PERCENT]\n"
    "                            [--ranked-only] [--encoding auto|gbk|utf-8] [--quiet] [--history FILE | "
    "--no-history]\n"
    "                            [--resume] LIST [-o OUT]\n"
    "       lilan-rank-cli nav [--always-address] [--new-window] [--unranked-only] [--encoding auto|gbk|utf-8]\n"
    "                          LIST -o PAGE\n";

// The counter is volatile sig_atomic_t so that the value written by the signal handler is seen by
// the pump's check during the run; Check resets it to 0 before installing the handler.
volatile std::sig_atomic_t interrupts = 0;

// Every Ctrl-C asks for the stop; the run ends within a second of the first,
// and the finished rows are still written after a second one.
void OnInterrupt(int) {
    interrupts = interrupts + 1;
}

// Ctrl-C is the stop button from the run's start until the output is written.
class InterruptHandler {
public:
    // The previous SIGINT handler is saved and restored on destruction; copying is deleted so it
    // is restored only once.
    InterruptHandler() : previous_(std::signal(SIGINT, OnInterrupt)) {}
    ~InterruptHandler() { std::signal(SIGINT, previous_); }
    InterruptHandler(const InterruptHandler&) = delete;
    InterruptHandler& operator=(const InterruptHandler&) = delete;

private:
    void (*previous_)(int);
};

// --pages: a decimal number of 1 or more.
bool ValidPageCount(const std::string& text) {
    // The digits-only test rejects signs and spaces, and the ToInteger check rejects "0" and
    // "000"; for example "3" passes and "-1" fails.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos && ToInteger(text) >= 1;
}

// An empty problem prints only the usage text; the return value 2 is the usage exit code.
int Usage(const std::string& problem) {
    if (!problem.empty())
        std::fprintf(stderr, "lilan-rank-cli: %s\n", problem.c_str());
    std::fputs(kUsage, stderr);
    std::fputs(HistoryUsage(), stderr);
    return 2;
}

// Exit codes besides 0, 2 (usage) and 130 (Ctrl-C).
constexpr int kFileError = 1;
constexpr int kSomeQueriesFailed = 4;

// An empty path means no -o was given; both an empty path and "-" mean standard output.
bool IsStandardStream(const std::string& path) {
    return path.empty() || path == "-";
}

// Returns kFileError, so a caller can pass the result straight back as its exit code.
int FileProblem(const char* what, const std::string& path, const FileResult& result) {
    std::fprintf(stderr, "lilan-rank-cli: cannot %s %s: %s\n", what, path.c_str(), result.reason.c_str());
    return kFileError;
}

// The list must be a regular file (or "-", standard input) of at most
// kMaxListBytes: a folder, a pipe or /dev/zero gets an answer, not a hang.
FileResult ReadInput(const std::string& path, std::string& bytes) {
    // Standard input is read with the same size limit as a file.
    if (path == "-")
        return ReadAllFrom(STDIN_FILENO, bytes, kMaxListBytes);
    return ReadWholeFile(path, bytes, kMaxListBytes);
}

FileResult WriteOutput(const std::string& path, const std::string& bytes) {
    if (IsStandardStream(path)) {
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        // The fflush return is the only error check here, and errno is read right after the failed
        // flush.
        if (std::fflush(stdout) != 0)
            return {errno, std::strerror(errno)};
        return {};
    }
    // Any other path is written through ReplaceFile.
    return ReplaceFile(path, bytes);
}

// A Ctrl-C is a click on the start button while the run lets events run.
class InterruptPump final : public EventPump {
public:
    InterruptPump(AppState& app, QueryWindow& window) : app_(app), window_(window) {}
    void ProcessPendingEvents() override {
        // Only the first Ctrl-C seen while events are being processed calls RunQuery; clicked_
        // makes every later one do nothing here.
        if (interrupts > 0 && !clicked_) {
            clicked_ = true;
            RunQuery(app_, window_);
        }
    }
    // Check uses this to return 130 after the output has been written.
    bool Clicked() const { return clicked_; }

private:
    AppState& app_;
    QueryWindow& window_;
    bool clicked_ = false;
};

// Prints a line on stderr for each row the run leaves, and a progress bar only when stderr is a
// terminal.
class Progress {
public:
    Progress(const MemoryList& list, bool quiet, const Caption& poolState)
        : list_(list), quiet_(quiet), bar_(isatty(STDERR_FILENO) == 1), poolState_(poolState) {}

    void Moved(int previous, int row) {
        if (quiet_)
            return;
        // Row selection moving on means the previous row is finished; a row of -1, as Check passes
        // at the end, prints the last line with no new bar.
        if (previous >= 0)
            Finished(previous);
        if (row >= 0 && bar_)
            Bar(row);
    }

private:
    void Finished(int row) {
        // Row numbers are shown from 1, for example "[3/10] address  result  [pool text]"; the
        // bracketed pool part is left out while the caption is empty.
        const std::string line = "[" + std::to_string(row + 1) + "/" + std::to_string(list_.RowCount()) + "] " +
                                 GbkToUtf8Text(list_.CellText(row, kAddressColumn)) + "  " +
                                 GbkToUtf8Text(list_.CellText(row, kResultColumn)) +
                                 (poolState_.Text().empty() ? "" : "  [" + poolState_.Text() + "]");
        // On a terminal, "\r\033[K" erases the bar before the finished line is printed.
        std::fprintf(stderr, bar_ ? "\r\033[K%s\n" : "%s\n", line.c_str());
    }

    void Bar(int row) {
        constexpr int kWidth = 30;
        // Using at least 1 keeps the division below defined for an empty list.
        const int total = std::max(1, list_.RowCount());
        // For example row 5 of 10 gives 5 * 30 / 10 = 15 "#" characters followed by 15 spaces.
        const int filled = row * kWidth / total;
        std::fprintf(stderr, "\r\033[K[%s%s] %d/%d %s", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                     std::string(static_cast<std::size_t>(kWidth - filled), ' ').c_str(), row + 1, total,
                     GbkToUtf8Text(list_.CellText(row, kAddressColumn)).c_str());
        std::fflush(stderr);
    }

    const MemoryList& list_;
    bool quiet_;
    bool bar_;
    const Caption& poolState_;
};

struct CommonArgs {
    std::string list;
    std::string out;
    ListEncoding encoding = ListEncoding::Auto;
    // Set by ImportInto from the encoding actually used to read the list.
    bool utf8Output = false; // set when the list is read
};

// Takes the options shared by both commands; false with a message on error.
bool TakeCommon(const std::vector<std::string>& args, std::size_t& i, CommonArgs& common, std::string& problem) {
    // On success i points at the last argument consumed, so "-o" and "--encoding" step past their
    // value.
    const std::string& arg = args[i];
    if (arg == "-o") {
        if (i + 1 >= args.size()) {
            problem = "-o needs a file";
            return false;
        }
        common.out = args[++i];
    } else if (arg == "--encoding") {
        // A missing value becomes "", which fails the check below with the same message as a wrong
        // name.
        const std::string name = i + 1 < args.size() ? args[i + 1] : "";
        if (name != "auto" && name != "gbk" && name != "utf-8") {
            problem = "--encoding takes auto, gbk or utf-8";
            return false;
        }
        ++i;
        common.encoding = name == "auto" ? ListEncoding::Auto : name == "gbk" ? ListEncoding::Gbk : ListEncoding::Utf8;
    } else if (arg.size() > 1 && arg[0] == '-') {
        problem = "unknown option " + arg;
        return false;
    } else if (common.list.empty()) {
        common.list = arg;
    } else {
        problem = "more than one list file";
        return false;
    }
    return true;
}

// The output is written in the list's own encoding: UTF-8 for a list read
// as UTF-8 or UTF-16, code page 936 otherwise.
bool ImportInto(CommonArgs& common, MemoryList& list) {
    std::string bytes;
    // On a read failure the message is printed here and false is returned; the callers then return
    // kFileError.
    if (const FileResult read = ReadInput(common.list, bytes); !read) {
        FileProblem("read", common.list, read);
        return false;
    }
    // An explicit --encoding overrides detection.
    const ListEncoding used = common.encoding == ListEncoding::Auto ? DetectListEncoding(bytes) : common.encoding;
    // Any encoding other than Gbk, including a detected UTF-16, sets UTF-8 output.
    common.utf8Output = used != ListEncoding::Gbk;
    ImportListText(ListBytesToText(bytes, used), list);
    return true;
}

// Whether -o can take the result, asked before the first request so that a
// long run is not lost.
bool OutputWritable(const std::string& out) {
    if (IsStandardStream(out))
        return true;
    // This runs before any request is made, so an unwritable path fails before the run starts.
    const FileResult check = CheckReplaceable(out);
    if (!check)
        FileProblem("write", out, check);
    return check.Ok();
}

bool AnyQueryFailed(const MemoryList& list) {
    // The failure text is converted to code page 936 once and then compared with the result cells.
    static const std::string failed = Cp936("查询失败");
    for (int row = 0; row < list.RowCount(); ++row) {
        for (const std::string& entry : SplitText(list.CellText(row, kResultColumn), " ")) {
            // Each space-separated entry of a result cell counts as failed if it is "-2" or if
            // FindText returns a position above zero for the failure text.
            if (entry == "-2" || FindText(entry, failed) > 0)
                return true;
        }
    }
    return false;
}

// What the check command's options set.
struct CheckArgs {
    // app and options are references, so the table's lambdas write directly into the objects that
    // Check then passes to the run.
    AppState& app;
    MemoryOptions& options;
    CommonArgs common{};
    std::vector<std::string> proxies{}; // UTF-8, as given
    bool quiet = false;
    std::string historyFile{};
    bool recordHistory = true;
    bool resume = false;
};

// A whole number from low to high; false with a message otherwise.
bool TakeNumber(const std::string& name, const std::string& text, int low, int high, int& into, std::string& problem) {
    // The nine-digit limit keeps the text below 1,000,000,000 before ToInteger converts it; for
    // example "--cooldown 0" fails because its low bound is 1.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos ||
        ToInteger(text) < low || ToInteger(text) > high) {
        problem = name + " takes a number from " + std::to_string(low) + " to " + std::to_string(high);
        return false;
    }
    into = static_cast<int>(ToInteger(text));
    return true;
}

// One proxy a line; blank lines and lines starting with "#" are skipped.
bool TakeProxyFile(CheckArgs& a, const std::string& path, std::string& problem) {
    std::string bytes;
    // The proxy file has the same size limit as a list file.
    if (const FileResult read = ReadWholeFile(path, bytes, kMaxListBytes); !read) {
        problem = "cannot read " + path + ": " + read.reason;
        return false;
    }
    for (std::string line : SplitText(bytes, "\n")) {
        // A trailing "\r" is removed, so files with CRLF line endings give the same lines.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        line = TrimSpaces(line);
        if (!line.empty() && line[0] != '#')
            a.proxies.push_back(line);
    }
    // A file with no usable line is an error rather than an empty proxy list.
    if (a.proxies.empty())
        problem = path + " names no proxy";
    return !a.proxies.empty();
}

bool TakeHost(CheckArgs& a, const std::string& host, std::string& problem) {
    const std::optional<std::string> searchHost = SearchHostFrom(host);
    if (!searchHost)
        problem = "--host takes HOST[:PORT], alone or after http:// or https://";
    else
        a.app.deployment.searchHost = *searchHost;
    return searchHost.has_value();
}

struct CheckOption {
    const char* name;
    bool takesValue;
    // take returns false and sets problem on error; options that take no value receive an empty
    // string.
    bool (*take)(CheckArgs& a, const std::string& value, std::string& problem);
};

using V = const std::string&;
using P = std::string&;
// Several lambdas return true through the comma operator or through "!" on an assignment of false,
// as "--numeric" and "--no-history" do.
constexpr CheckOption kCheckOptions[] = {
    {"--host", true, [](CheckArgs& a, V v, P p) { return TakeHost(a, v, p); }},
    {"--own-domain", true, [](CheckArgs& a, V v, P) { return a.app.deployment.ownDomain = v, true; }},
    {"--timeout", true,
     [](CheckArgs& a, V v, P) {
         // The timeout is not checked for digits: ToInteger's result is clamped to 0..3600
         // seconds.
         a.app.deployment.requestTimeoutSeconds = static_cast<int>(std::clamp<long long>(ToInteger(v), 0, 3600));
         return true;
     }},
    {"--pages", true,
     [](CheckArgs& a, V v, P p) {
         // The text is stored before it is validated, but the false return stops parsing, so the
         // invalid value is never used.
         a.options.pageLimitText = v;
         if (!ValidPageCount(v))
             p = "--pages takes a number of 1 or more";
         return ValidPageCount(v);
     }},
    {"--interval", true, [](CheckArgs& a, V v, P) { return a.options.intervalText = v, true; }},
    {"--proxy", true, [](CheckArgs& a, V v, P) { return a.proxies.push_back(v), true; }},
    {"--proxy-file", true, [](CheckArgs& a, V v, P p) { return TakeProxyFile(a, v, p); }},
    {"--cooldown", true,
     [](CheckArgs& a, V v, P p) { return TakeNumber("--cooldown", v, 1, 86400, a.app.deployment.cooldownSeconds, p); }},
    {"--cooldown-max", true,
     [](CheckArgs& a, V v, P p) {
         return TakeNumber("--cooldown-max", v, 1, 86400, a.app.deployment.cooldownMaxSeconds, p);
     }},
    {"--cooldowns", true,
     [](CheckArgs& a, V v, P p) { return TakeNumber("--cooldowns", v, 0, 100, a.app.deployment.cooldowns, p); }},
    {"--interval-jitter", true,
     [](CheckArgs& a, V v, P p) {
         return TakeNumber("--interval-jitter", v, 0, 100, a.app.deployment.intervalJitterPercent, p);
     }},
    {"--inclusion-only", false, [](CheckArgs& a, V, P) { return a.options.inclusionOnly = true; }},
    {"--numeric", false, [](CheckArgs& a, V, P) { return !(a.options.descriptive = false); }},
    {"--ranked-only", false, [](CheckArgs& a, V, P) { return a.options.rankedOnly = true; }},
    {"--quiet", false, [](CheckArgs& a, V, P) { return a.quiet = true; }},
    {"--history", true, [](CheckArgs& a, V v, P) { return a.historyFile = v, true; }},
    {"--no-history", false, [](CheckArgs& a, V, P) { return !(a.recordHistory = false); }},
    {"--resume", false, [](CheckArgs& a, V, P) { return a.resume = true; }},
};

// false with a message in problem on bad usage.
bool TakeCheckArgs(const std::vector<std::string>& args, CheckArgs& a, std::string& problem) {
    // Parsing starts at 1 because args[0] is the command name; names not found in the table go to
    // TakeCommon.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto option = std::find_if(std::begin(kCheckOptions), std::end(kCheckOptions),
                                         [&](const CheckOption& o) { return arg == o.name; });
        if (option == std::end(kCheckOptions)) {
            if (!TakeCommon(args, i, a.common, problem))
                return false;
            continue;
        }
        if (option->takesValue && i + 1 >= args.size()) {
            problem = arg + " needs a value";
            return false;
        }
        // args[++i] consumes the value so the loop continues after it.
        if (!option->take(a, option->takesValue ? args[++i] : std::string(), problem))
            return false;
    }
    if (a.resume && !a.recordHistory) {
        problem = "--resume needs the history, not --no-history";
        return false;
    }
    if (a.common.list.empty())
        problem = "no list file";
    // Success is decided by problem being empty, which covers the missing list file set just
    // above.
    return problem.empty();
}

// The proxies' state, shown after each row's line.
class PoolStateLine final : public Caption {
public:
    std::string Text() const override { return text_; }
    // Line breaks in the pool state become "; " so the state fits on the row's one line, and the
    // text is converted to UTF-8 for the terminal.
    void SetText(std::string_view text) override { text_ = GbkToUtf8Text(ReplaceAllText(text, "\n", "; ")); }

private:
    std::string text_;
};

int Check(const std::vector<std::string>& args) {
    AppState app;
    MemoryOptions options;
    CheckArgs a{app, options};
    if (std::string problem; !TakeCheckArgs(args, a, problem))
        return Usage(problem);
    // Proxies given as UTF-8 are joined with ";" in code page 936, the form the run reads from
    // proxyText.
    options.useProxy = !a.proxies.empty();
    options.proxyText.clear();
    for (const std::string& proxy : a.proxies)
        options.proxyText += (options.proxyText.empty() ? "" : ";") + Utf8ToGbkText(proxy);

    MemoryList list;
    // The list is read and the output checked before any request is made; each failure has already
    // printed its message.
    if (!ImportInto(a.common, list) || !OutputWritable(a.common.out))
        return kFileError;

    MemoryCaption startButton;
    // The start button caption is set to the start text before the run, so the run begins from
    // that state.
    startButton.SetText(Cp936("开始查询"));
    BatchDialogs dialogs(a.quiet);
    QueryWindow window{list, options, startButton, dialogs};
    // With --no-history both the store and the recorder stay empty.
    const CheckHistory history = a.recordHistory ? OpenCheckHistory(a.historyFile) : CheckHistory{};
    if (std::string problem;
        a.resume && (!history.store || !PrepareResumedRun(*history.store, history.recorder.get(), window, problem))) {
        std::fprintf(stderr, "lilan-rank-cli: cannot resume: %s\n",
                     history.store ? problem.c_str() : "the history is not open");
        return kFileError;
    }
    window.recorder = history.recorder.get();
    window.source = "batch";
    PoolStateLine poolState;
    window.poolState = &poolState;
    Progress progress(list, a.quiet, poolState);
    // Progress learns of each finished row through the list's row-selection callback.
    list.onRowSelected = [&](int previous, int row) { progress.Moved(previous, row); };

    InterruptPump pump(app, window);
    // The previous pump is restored right after RunQuery returns, while the SIGINT handler stays
    // in place until Check returns.
    EventPump* previousPump = InstallEventPump(&pump);
    // The counter is reset before the handler is installed, so a Ctrl-C from an earlier run is not
    // seen by this one.
    interrupts = 0;
    const InterruptHandler interruptHandler;
    RunQuery(app, window);
    InstallEventPump(previousPump);
    list.SelectRow(-1); // reports the last row

    // With --ranked-only only ranked rows are exported; the text is in code page 936 until it is
    // converted below.
    std::string text = ExportListText(list, options.rankedOnly);
    if (a.common.utf8Output)
        text = GbkToUtf8Text(text);
    if (const FileResult written = WriteOutput(a.common.out, text); !written)
        return FileProblem("write", a.common.out, written);
    // The finished rows are written even after an interrupt; only then is 130 returned.
    if (pump.Clicked())
        return 130;
    return AnyQueryFailed(list) ? kSomeQueriesFailed : 0;
}

int Nav(const std::vector<std::string>& args) {
    MemoryOptions options;
    // Both flags are cleared here, and each is set again only by its own option below.
    options.newWindow = options.unrankedOnly = false; // each only when asked for
    CommonArgs common;
    std::string problem;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--always-address")
            options.alwaysAddress = true;
        else if (arg == "--new-window")
            options.newWindow = true;
        else if (arg == "--unranked-only")
            options.unrankedOnly = true;
        else if (!TakeCommon(args, i, common, problem))
            return Usage(problem);
    }
    if (common.list.empty())
        return Usage("no list file");
    // nav always needs a real file: an empty path and "-" are both rejected.
    if (common.out.empty() || common.out == "-")
        return Usage("nav needs -o PAGE");
    MemoryList list;
    if (!ImportInto(common, list) || !OutputWritable(common.out))
        return kFileError;
    // The page title comes from the output path, converted to code page 936 to match the page's
    // text.
    const std::string page = BuildNavigationPage(list, options, PageTitleFromPath(Utf8ToGbkText(common.out)));
    if (const FileResult written = WriteOutput(common.out, page); !written)
        return FileProblem("write", common.out, written);
    return 0;
}

} // namespace

int RunBatch(const std::vector<std::string>& args) {
    // With no arguments the usage goes to stderr with exit code 2; an explicit help request prints
    // it to stdout and returns 0.
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        if (args.empty())
            return Usage("");
        std::fputs(kUsage, stdout);
        std::fputs(HistoryUsage(), stdout);
        return 0;
    }
    if (args[0] == "check")
        return Check(args);
    if (args[0] == "nav")
        return Nav(args);
    if (args[0] == "history")
        return HistoryCommand(args);
    if (args[0] == "changes")
        return ChangesCommand(args);
    if (args[0] == "report")
        return ReportCommand(args);
    return Usage("unknown command " + args[0]);
}

} // namespace lilan
