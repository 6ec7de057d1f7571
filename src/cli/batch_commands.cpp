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
#include "lists/list_file.h"
#include "lists/navigation_page.h"
#include "text/code_page.h"
#include "text/text_basics.h"
#include "window/event_pump.h"
#include "window/memory_window.h"

namespace lilan {
namespace {

constexpr const char* kUsage =
    "usage: lilan-rank-cli check [--host [https://]HOST[:PORT]] [--own-domain D] [--pages N] [--interval MS]\n"
    "                            [--timeout S] [--inclusion-only] [--numeric] [--proxy SERVER[,USER,PASSWORD]]\n"
    "                            [--ranked-only] [--encoding auto|gbk|utf-8] [--quiet] [--history FILE | "
    "--no-history]\n"
    "                            LIST [-o OUT]\n"
    "       lilan-rank-cli nav [--always-address] [--new-window] [--unranked-only] [--encoding auto|gbk|utf-8]\n"
    "                          LIST -o PAGE\n";

volatile std::sig_atomic_t interrupts = 0;

// Every Ctrl-C asks for the stop; the run ends within a second of the first,
// and the finished rows are still written after a second one.
void OnInterrupt(int) {
    interrupts = interrupts + 1;
}

// Ctrl-C is the stop button from the run's start until the output is written.
class InterruptHandler {
public:
    InterruptHandler() : previous_(std::signal(SIGINT, OnInterrupt)) {}
    ~InterruptHandler() { std::signal(SIGINT, previous_); }
    InterruptHandler(const InterruptHandler&) = delete;
    InterruptHandler& operator=(const InterruptHandler&) = delete;

private:
    void (*previous_)(int);
};

// --pages: a decimal number of 1 or more.
bool ValidPageCount(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos && ToInteger(text) >= 1;
}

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

bool IsStandardStream(const std::string& path) {
    return path.empty() || path == "-";
}

int FileProblem(const char* what, const std::string& path, const FileResult& result) {
    std::fprintf(stderr, "lilan-rank-cli: cannot %s %s: %s\n", what, path.c_str(), result.reason.c_str());
    return kFileError;
}

// The list must be a regular file (or "-", standard input) of at most
// kMaxListBytes: a folder, a pipe or /dev/zero gets an answer, not a hang.
FileResult ReadInput(const std::string& path, std::string& bytes) {
    if (path == "-")
        return ReadAllFrom(STDIN_FILENO, bytes, kMaxListBytes);
    return ReadWholeFile(path, bytes, kMaxListBytes);
}

FileResult WriteOutput(const std::string& path, const std::string& bytes) {
    if (IsStandardStream(path)) {
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        if (std::fflush(stdout) != 0)
            return {errno, std::strerror(errno)};
        return {};
    }
    return ReplaceFile(path, bytes);
}

// A Ctrl-C is a click on the start button while the run lets events run.
class InterruptPump final : public EventPump {
public:
    InterruptPump(AppState& app, QueryWindow& window) : app_(app), window_(window) {}
    void ProcessPendingEvents() override {
        if (interrupts > 0 && !clicked_) {
            clicked_ = true;
            RunQuery(app_, window_);
        }
    }
    bool Clicked() const { return clicked_; }

private:
    AppState& app_;
    QueryWindow& window_;
    bool clicked_ = false;
};

class Progress {
public:
    Progress(const MemoryList& list, bool quiet) : list_(list), quiet_(quiet), bar_(isatty(STDERR_FILENO) == 1) {}

    void Moved(int previous, int row) {
        if (quiet_)
            return;
        if (previous >= 0)
            Finished(previous);
        if (row >= 0 && bar_)
            Bar(row);
    }

private:
    void Finished(int row) {
        const std::string line = "[" + std::to_string(row + 1) + "/" + std::to_string(list_.RowCount()) + "] " +
                                 GbkToUtf8Text(list_.CellText(row, kAddressColumn)) + "  " +
                                 GbkToUtf8Text(list_.CellText(row, kResultColumn));
        std::fprintf(stderr, bar_ ? "\r\033[K%s\n" : "%s\n", line.c_str());
    }

    void Bar(int row) {
        constexpr int kWidth = 30;
        const int total = std::max(1, list_.RowCount());
        const int filled = row * kWidth / total;
        std::fprintf(stderr, "\r\033[K[%s%s] %d/%d %s", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                     std::string(static_cast<std::size_t>(kWidth - filled), ' ').c_str(), row + 1, total,
                     GbkToUtf8Text(list_.CellText(row, kAddressColumn)).c_str());
        std::fflush(stderr);
    }

    const MemoryList& list_;
    bool quiet_;
    bool bar_;
};

struct CommonArgs {
    std::string list;
    std::string out;
    ListEncoding encoding = ListEncoding::Auto;
    bool utf8Output = false; // set when the list is read
};

// Takes the options shared by both commands; false with a message on error.
bool TakeCommon(const std::vector<std::string>& args, std::size_t& i, CommonArgs& common, std::string& problem) {
    const std::string& arg = args[i];
    if (arg == "-o") {
        if (i + 1 >= args.size()) {
            problem = "-o needs a file";
            return false;
        }
        common.out = args[++i];
    } else if (arg == "--encoding") {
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
    if (const FileResult read = ReadInput(common.list, bytes); !read) {
        FileProblem("read", common.list, read);
        return false;
    }
    const ListEncoding used = common.encoding == ListEncoding::Auto ? DetectListEncoding(bytes) : common.encoding;
    common.utf8Output = used != ListEncoding::Gbk;
    ImportListText(ListBytesToText(bytes, used), list);
    return true;
}

// Whether -o can take the result, asked before the first request so that a
// long run is not lost.
bool OutputWritable(const std::string& out) {
    if (IsStandardStream(out))
        return true;
    const FileResult check = CheckReplaceable(out);
    if (!check)
        FileProblem("write", out, check);
    return check.Ok();
}

bool AnyQueryFailed(const MemoryList& list) {
    static const std::string failed = Cp936("查询失败");
    for (int row = 0; row < list.RowCount(); ++row) {
        for (const std::string& entry : SplitText(list.CellText(row, kResultColumn), " ")) {
            if (entry == "-2" || FindText(entry, failed) > 0)
                return true;
        }
    }
    return false;
}

int Check(const std::vector<std::string>& args) {
    AppState app;
    MemoryOptions options;
    CommonArgs common;
    bool quiet = false;
    std::string historyFile;
    bool recordHistory = true;
    std::string problem;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) {
                problem = arg + " needs a value";
                return false;
            }
            into = args[++i];
            return true;
        };
        bool ok = true;
        if (arg == "--host") {
            std::string host;
            ok = value(host);
            const std::optional<std::string> searchHost = ok ? SearchHostFrom(host) : std::nullopt;
            if (searchHost) {
                app.deployment.searchHost = *searchHost;
            } else if (ok) {
                problem = "--host takes HOST[:PORT], alone or after http:// or https://";
                ok = false;
            }
        } else if (arg == "--own-domain")
            ok = value(app.deployment.ownDomain);
        else if (arg == "--timeout") {
            std::string seconds;
            ok = value(seconds);
            app.deployment.requestTimeoutSeconds = static_cast<int>(std::clamp<long long>(ToInteger(seconds), 0, 3600));
        } else if (arg == "--pages") {
            ok = value(options.pageLimitText);
            if (ok && !ValidPageCount(options.pageLimitText)) {
                problem = "--pages takes a number of 1 or more";
                ok = false;
            }
        } else if (arg == "--interval")
            ok = value(options.intervalText);
        else if (arg == "--proxy")
            ok = (options.useProxy = value(options.proxyText));
        else if (arg == "--inclusion-only")
            options.inclusionOnly = true;
        else if (arg == "--numeric")
            options.descriptive = false;
        else if (arg == "--ranked-only")
            options.rankedOnly = true;
        else if (arg == "--quiet")
            quiet = true;
        else if (arg == "--history")
            ok = value(historyFile);
        else if (arg == "--no-history")
            recordHistory = false;
        else
            ok = TakeCommon(args, i, common, problem);
        if (!ok)
            return Usage(problem);
    }
    if (common.list.empty())
        return Usage("no list file");
    options.proxyText = Utf8ToGbkText(options.proxyText);

    MemoryList list;
    if (!ImportInto(common, list) || !OutputWritable(common.out))
        return kFileError;

    MemoryCaption startButton;
    startButton.SetText(Cp936("开始查询"));
    BatchDialogs dialogs(true);
    QueryWindow window{list, options, startButton, dialogs};
    const CheckHistory history = recordHistory ? OpenCheckHistory(historyFile) : CheckHistory{};
    window.recorder = history.recorder.get();
    window.source = "batch";
    Progress progress(list, quiet);
    list.onRowSelected = [&](int previous, int row) { progress.Moved(previous, row); };

    InterruptPump pump(app, window);
    EventPump* previousPump = InstallEventPump(&pump);
    interrupts = 0;
    const InterruptHandler interruptHandler;
    RunQuery(app, window);
    InstallEventPump(previousPump);
    list.SelectRow(-1); // reports the last row

    std::string text = ExportListText(list, options.rankedOnly);
    if (common.utf8Output)
        text = GbkToUtf8Text(text);
    if (const FileResult written = WriteOutput(common.out, text); !written)
        return FileProblem("write", common.out, written);
    if (pump.Clicked())
        return 130;
    return AnyQueryFailed(list) ? kSomeQueriesFailed : 0;
}

int Nav(const std::vector<std::string>& args) {
    MemoryOptions options;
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
    if (common.out.empty() || common.out == "-")
        return Usage("nav needs -o PAGE");
    MemoryList list;
    if (!ImportInto(common, list) || !OutputWritable(common.out))
        return kFileError;
    const std::string page = BuildNavigationPage(list, options, PageTitleFromPath(Utf8ToGbkText(common.out)));
    if (const FileResult written = WriteOutput(common.out, page); !written)
        return FileProblem("write", common.out, written);
    return 0;
}

} // namespace

int RunBatch(const std::vector<std::string>& args) {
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
