/*
 * Implements the history, changes and report commands, which read a check history and print it,
 * and opens the history that a check run records into. Each command parses its options into a
 * QueryArgs with ParseArgs and opens the store read-only. It then asks the store for checks, for
 * runs and their changes, or for an HTML report, and writes the result to standard output or, for
 * report, to the -o file. Text the store holds as GBK is converted to UTF-8 on output. Usage
 * problems return 2 and read or write failures return 1.
 */
#include "cli/history_commands.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>

#include "core/app_state.h"
#include "history/history_path.h"
#include "history/history_report.h"
#include "text/code_page.h"

namespace lilan {
namespace {

constexpr const char* kHistoryUsage =
    "       lilan-rank-cli history [--history FILE] [--address A] [--keyword K] [--since DATE]\n"
    "                              [--format table|csv|json]\n"
    "       lilan-rank-cli changes [--history FILE] [--format table|csv|json]\n"
    "       lilan-rank-cli report [--history FILE] [--since DATE] -o FILE.html\n";

enum class Format { Table, Csv, Json };

// Prints the problem followed by the full usage text, and returns 2, the bad-usage exit code.
int Usage(const std::string& problem) {
    std::fprintf(stderr, "lilan-rank-cli: %s\nusage:\n%s", problem.c_str(), kHistoryUsage);
    return 2;
}

// Prints the problem alone and returns 1, the exit code for a history or output that could not be
// read or written.
int Fail(const std::string& problem) {
    std::fprintf(stderr, "lilan-rank-cli: %s\n", problem.c_str());
    return 1;
}

// Directory of the running executable, taken from /proc/self/exe. For example,
// /usr/bin/lilan-rank-cli gives /usr/bin and /lilan-rank-cli gives /. An unreadable link, or a
// path with no slash, gives ".".
std::string ExecutableDir() {
    std::array<char, 4096> path{};
    // readlink writes no terminator, so the string is built from the returned length n.
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    std::string exe = n > 0 ? std::string(path.data(), static_cast<std::size_t>(n)) : std::string(".");
    const auto slash = exe.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : exe.substr(0, slash);
}

// The default history beside the executable, named from the product name. A temporary AppState is
// built only to read productName, and its constructor also creates the settings store and web
// client.
std::string DefaultHistoryFile() {
    return HistoryPath(ExecutableDir(), AppState().productName);
}

// YYYY-MM-DD, optionally followed by T and a time: compared with the stored
// times as text, so any prefix of the stored form works.
bool ValidDate(const std::string& date) {
    // Shape of the longest accepted form, 20 characters long: d stands for any digit and every
    // other character must match exactly. For example, 2026-03-01T08:00 (16 characters) passes,
    // 2026-3-01 (9) is too short, and 2026-03-01 08:00 fails at the space where T belongs. Only
    // the shape is checked, so 2026-13-45 passes.
    static const std::string shape = "dddd-dd-ddTdd:dd:ddZ";
    if (date.size() < 10 || date.size() > shape.size())
        return false;
    for (std::size_t i = 0; i < date.size(); ++i) {
        const bool digit = date[i] >= '0' && date[i] <= '9';
        if (shape[i] == 'd' ? !digit : date[i] != shape[i])
            return false;
    }
    return true;
}

// Parsed options of one command. keywordGiven separates an explicit --keyword "" (the empty
// keyword of an inclusion check) from no --keyword at all.
struct QueryArgs {
    std::string file;
    std::string address, keyword, since, out;
    bool keywordGiven = false;
    Format format = Format::Table;
};

// Options of the three commands; allowed says which beyond --history.
bool ParseArgs(const std::vector<std::string>& args, const std::string& allowed, QueryArgs& q, std::string& problem) {
    // Starts at 1 because args[0] is the command name. Every option takes exactly one value.
    // allowed lists names each followed by a space, so an option is looked up as its name plus a
    // space. A repeated option keeps its last value.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg != "--history" && allowed.find(arg + " ") == std::string::npos) {
            problem = "unknown option " + arg;
            return false;
        }
        if (i + 1 >= args.size()) {
            problem = arg + " needs a value";
            return false;
        }
        const std::string& value = args[++i];
        if (arg == "--history")
            q.file = value;
        else if (arg == "--address")
            q.address = value;
        else if (arg == "--keyword") {
            q.keyword = value;
            q.keywordGiven = true;
        } else if (arg == "-o")
            q.out = value;
        else if (arg == "--since") {
            if (!ValidDate(value)) {
                problem = "--since takes a date such as 2026-03-01 or 2026-03-01T08:00";
                return false;
            }
            q.since = value;
        } else if (arg == "--format") {
            if (value != "table" && value != "csv" && value != "json") {
                problem = "--format takes table, csv or json";
                return false;
            }
            q.format = value == "csv" ? Format::Csv : value == "json" ? Format::Json : Format::Table;
        }
    }
    // The default file is used when --history was absent or given an empty value.
    if (q.file.empty())
        q.file = DefaultHistoryFile();
    return true;
}

std::unique_ptr<HistoryStore> OpenForReading(const std::string& file, std::string& problem) {
    return HistoryStore::Open(file, HistoryStore::Access::ReadOnly, problem);
}

// Converts store and program text, which is GBK, to UTF-8 for output.
std::string Utf8(std::string_view programText) {
    return GbkToUtf8Text(programText);
}

std::string JsonString(const std::string& utf8) {
    std::string out = "\"";
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else
            out += c;
    }
    return out + "\"";
}

// Columns a terminal gives a UTF-8 text: wide for CJK and full-width forms.
std::size_t DisplayWidth(const std::string& utf8) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // Sequence length is read from the lead byte. For example, "网址" is six bytes in two 3-byte
        // sequences, giving four columns, while "ab" gives two.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        width += length >= 3 ? 2 : 1;
        i += length;
    }
    return width;
}

// Lays rows out in left-aligned columns, each as wide as its widest cell. Every cell except the
// last in its row is padded to that width plus two spaces, so lines carry no trailing blanks. For
// example, a column of width 4 pads "ab" with four spaces. Rows may differ in length; widths grow
// to cover the longest row.
std::string Table(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> widths;
    for (const auto& row : rows)
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths.resize(std::max(widths.size(), row.size()));
            widths[i] = std::max(widths[i], DisplayWidth(row[i]));
        }
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size())
                line += std::string(widths[i] - DisplayWidth(row[i]) + 2, ' ');
        }
        out += line + "\n";
    }
    return out;
}

// kPageUnreadable is a failed query. An empty keyword marks an inclusion check, where only
// positive versus not matters. Otherwise a positive outcome is a rank (3 gives 第3位), -1 is out of
// range, and any other value means not included.
std::string OutcomeText(const std::string& keyword, int outcome) {
    if (outcome == kPageUnreadable)
        return "查询失败";
    if (keyword.empty())
        return outcome > 0 ? "已收录" : "未收录";
    if (outcome > 0)
        return "第" + std::to_string(outcome) + "位";
    return outcome == -1 ? "超出范围" : "未收录";
}

// An empty keyword is shown as "（收录）", the inclusion check.
std::string KeywordCell(const std::string& keyword) {
    return keyword.empty() ? std::string("（收录）") : Utf8(keyword);
}

// An empty path or "-" means standard output, and success is judged by fflush. Otherwise the file
// is truncated and rewritten, and the stream state after flushing decides.
bool Write(const std::string& path, const std::string& bytes) {
    if (path.empty() || path == "-") {
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        return std::fflush(stdout) == 0;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    return static_cast<bool>(out);
}

// UTF-8 byte order mark placed at the start of every CSV output.
constexpr const char* kBom = "\xEF\xBB\xBF";

// Address, keyword, keywords and entry address come from the store as GBK and are converted. The
// time, matchedBy and failure are written exactly as stored.
std::string HistoryText(const std::vector<HistoryStore::CheckRecord>& checks, Format format) {
    std::string out;
    if (format == Format::Csv) {
        out = kBom + CsvLine({"checked_at", "run", "address", "keyword", "keywords", "outcome", "page", "matched_by",
                              "entry_address", "failure"});
        for (const auto& c : checks)
            out += CsvLine({c.checkedAt, std::to_string(c.runId), Utf8(c.address), Utf8(c.keyword), Utf8(c.keywords),
                            std::to_string(c.outcome), std::to_string(c.page), c.matchedBy, Utf8(c.entryAddress),
                            c.failure});
        return out;
    }
    if (format == Format::Json) {
        out = "[";
        for (const auto& c : checks) {
            // out.size() > 1 means an element already follows "[", so each later element gets a
            // leading comma. With no checks the output is "[\n]\n".
            out += std::string(out.size() > 1 ? ",\n " : "\n ") + "{\"checkedAt\": " + JsonString(c.checkedAt) +
                   ", \"run\": " + std::to_string(c.runId) + ", \"address\": " + JsonString(Utf8(c.address)) +
                   ", \"keyword\": " + JsonString(Utf8(c.keyword)) + ", \"keywords\": " + JsonString(Utf8(c.keywords)) +
                   ", \"outcome\": " + std::to_string(c.outcome) + ", \"page\": " + std::to_string(c.page) +
                   ", \"matchedBy\": " + JsonString(c.matchedBy) +
                   ", \"entryAddress\": " + JsonString(Utf8(c.entryAddress)) +
                   ", \"failure\": " + JsonString(c.failure) + "}";
        }
        return out + "\n]\n";
    }
    std::vector<std::vector<std::string>> rows = {
        {"时间", "网址", "关键词", "结果", "页", "匹配", "匹配地址", "失败原因"}};
    // The page cell stays blank unless the page is positive.
    for (const auto& c : checks)
        rows.push_back({c.checkedAt, Utf8(c.address), KeywordCell(c.keyword), OutcomeText(c.keyword, c.outcome),
                        c.page > 0 ? std::to_string(c.page) : "", c.matchedBy, Utf8(c.entryAddress), c.failure});
    return Table(rows);
}

// Ties one change kind to its CSV/JSON name and table title. The order of kGroups sets the group
// order in all three output formats.
struct Group {
    HistoryStore::ChangeKind kind;
    const char* name;  // CSV and JSON
    const char* title; // table
};
constexpr Group kGroups[] = {
    {HistoryStore::ChangeKind::Improved, "improved", "提升"},
    {HistoryStore::ChangeKind::Dropped, "dropped", "下降"},
    {HistoryStore::ChangeKind::New, "new", "新上榜"},
    {HistoryStore::ChangeKind::Lost, "lost", "跌出"},
    {HistoryStore::ChangeKind::Failed, "failed", "查询失败"},
    {HistoryStore::ChangeKind::Unchanged, "unchanged", "持平"},
};

// Value of the change column. Improved by 3 gives +3 and Dropped by 3 gives -3; Unchanged, or any
// kind not listed, gives 0.
std::string ChangeValue(const HistoryStore::Change& c) {
    using Kind = HistoryStore::ChangeKind;
    switch (c.kind) {
    case Kind::Improved:
        return "+" + std::to_string(c.by);
    case Kind::Dropped:
        return "-" + std::to_string(c.by);
    case Kind::New:
        return "new";
    case Kind::Lost:
        return "lost";
    case Kind::Failed:
        return "failed";
    case Kind::Unchanged:
        break;
    }
    return "0";
}

// Lists the changes of one run grouped by kind in kGroups order. CSV repeats the group name on
// each row. JSON writes an array for every group, empty ones included, with previous set to null
// when there is none. The table prints only groups that have rows.
std::string ChangesText(const std::vector<HistoryStore::Change>& changes, const HistoryStore::RunRecord& run,
                        Format format) {
    std::string out;
    if (format == Format::Csv) {
        out = kBom + CsvLine({"group", "address", "keyword", "previous", "latest", "change"});
        for (const Group& g : kGroups)
            for (const auto& c : changes)
                if (c.kind == g.kind)
                    out += CsvLine({g.name, Utf8(c.address), Utf8(c.keyword),
                                    c.hasPrevious ? std::to_string(c.previous) : "", std::to_string(c.latest),
                                    ChangeValue(c)});
        return out;
    }
    if (format == Format::Json) {
        out = "{\"run\": " + std::to_string(run.id) + ", \"startedAt\": " + JsonString(run.startedAt);
        for (const Group& g : kGroups) {
            out += ",\n \"" + std::string(g.name) + "\": [";
            bool first = true;
            for (const auto& c : changes) {
                if (c.kind != g.kind)
                    continue;
                out += std::string(first ? "" : ",") + "\n  {\"address\": " + JsonString(Utf8(c.address)) +
                       ", \"keyword\": " + JsonString(Utf8(c.keyword)) +
                       ", \"previous\": " + (c.hasPrevious ? std::to_string(c.previous) : "null") +
                       ", \"latest\": " + std::to_string(c.latest) + ", \"change\": " + JsonString(ChangeValue(c)) +
                       "}";
                first = false;
            }
            out += first ? "]" : "\n ]";
        }
        return out + "\n}\n";
    }
    out = "查询 " + std::to_string(run.id) + "（" + run.startedAt + "）与之前的结果相比：\n";
    for (const Group& g : kGroups) {
        std::vector<std::vector<std::string>> rows;
        for (const auto& c : changes)
            if (c.kind == g.kind)
                rows.push_back({Utf8(c.address), KeywordCell(c.keyword),
                                c.hasPrevious ? OutcomeText(c.keyword, c.previous) : "-",
                                OutcomeText(c.keyword, c.latest), ChangeValue(c)});
        if (rows.empty())
            continue;
        // The header is inserted after the emptiness test, so rows.size() - 1 is the count; two
        // improved changes print as 提升（2）.
        rows.insert(rows.begin(), {"网址", "关键词", "上次", "本次", "变化"});
        out += "\n" + std::string(g.title) + "（" + std::to_string(rows.size() - 1) + "）\n" + Table(rows);
    }
    return out;
}

} // namespace

const char* HistoryUsage() {
    return kHistoryUsage;
}

// Opens file, or the default history when file is empty, for reading and writing. If the open
// fails, a warning is printed and both store and recorder come back null. Otherwise the recorder
// is given a callback that prints a warning if recording stops.
CheckHistory OpenCheckHistory(const std::string& file) {
    CheckHistory history;
    std::string problem;
    const std::string path = file.empty() ? DefaultHistoryFile() : file;
    history.store = HistoryStore::Open(path, HistoryStore::Access::ReadWrite, problem);
    if (!history.store) {
        std::fprintf(stderr, "lilan-rank-cli: warning: not recording the history: %s\n", problem.c_str());
        return history;
    }
    history.recorder = std::make_unique<HistoryRecorder>(*history.store, [](const std::string& why) {
        std::fprintf(stderr, "lilan-rank-cli: warning: the history stops recording here: %s\n", why.c_str());
    });
    return history;
}

// The filter's address and keyword are converted to GBK to match stored text. When --keyword is
// absent anyKeyword is true; an explicit --keyword "" sets it false with an empty keyword.
int HistoryCommand(const std::vector<std::string>& args) {
    QueryArgs q;
    std::string problem;
    if (!ParseArgs(args, "--address --keyword --since --format ", q, problem))
        return Usage(problem);
    const auto store = OpenForReading(q.file, problem);
    if (!store)
        return Fail(problem);
    HistoryStore::CheckFilter filter;
    filter.address = Utf8ToGbkText(q.address);
    filter.anyKeyword = !q.keywordGiven;
    filter.keyword = Utf8ToGbkText(q.keyword);
    filter.since = q.since;
    std::vector<HistoryStore::CheckRecord> checks;
    if (!store->Checks(filter, checks, problem))
        return Fail(problem);
    return Write("", HistoryText(checks, q.format)) ? 0 : Fail("cannot write the output");
}

// Compares the first run that Runs returns with earlier results. A history with no runs at all is
// reported as a failure and returns 1.
int ChangesCommand(const std::vector<std::string>& args) {
    QueryArgs q;
    std::string problem;
    if (!ParseArgs(args, "--format ", q, problem))
        return Usage(problem);
    const auto store = OpenForReading(q.file, problem);
    if (!store)
        return Fail(problem);
    std::vector<HistoryStore::RunRecord> runs;
    std::vector<HistoryStore::Change> changes;
    if (!store->Runs(runs, problem))
        return Fail(problem);
    if (runs.empty())
        return Fail("no runs in " + q.file);
    if (!store->Changes(runs.front().id, changes, problem))
        return Fail(problem);
    return Write("", ChangesText(changes, runs.front(), q.format)) ? 0 : Fail("cannot write the output");
}

// -o must name a real file, so a missing -o or "-" is a usage error that returns 2. The report is
// stamped with the current time from IsoUtc.
int ReportCommand(const std::vector<std::string>& args) {
    QueryArgs q;
    std::string problem;
    if (!ParseArgs(args, "--since -o ", q, problem))
        return Usage(problem);
    if (q.out.empty() || q.out == "-")
        return Usage("report needs -o FILE.html");
    const auto store = OpenForReading(q.file, problem);
    if (!store)
        return Fail(problem);
    std::string html;
    if (!BuildHistoryReport(*store, q.since, IsoUtc(std::chrono::system_clock::now()), html, problem))
        return Fail(problem);
    return Write(q.out, html) ? 0 : Fail("cannot write " + q.out);
}

} // namespace lilan
