/*
 * Turns a tab-separated rankings text into the SimConfig maps, and answers which fault and which
 * configured word apply to a query word. Every line goes through AddRankingsLine: a first field
 * starting with "!" is dispatched by exact name through kDirectives, and any other line is a
 * ranked site. ParseRankings adds to whatever config already holds and stops at the first bad
 * line, so lines before it stay added. The name tables back the public Parse* functions and also
 * FaultForWord's prefix scan, where their order matters.
 */
#include "sim_config.h"

#include <algorithm>
#include <charconv>

#include "files/whole_file.h"

namespace lilan::sim {
namespace {

// One row of a lookup table; tables are scanned front to back and the first exact match wins.
template <class T> struct NameEntry {
    std::string_view name;
    T value;
};

// Comparison is exact and case-sensitive, so "Stall" finds nothing; a name absent from the table
// yields nullopt.
template <class T, size_t N> std::optional<T> FindName(const NameEntry<T> (&table)[N], std::string_view name) {
    for (const NameEntry<T>& entry : table) {
        if (name == entry.name)
            return entry.value;
    }
    return std::nullopt;
}

// "stall-body" comes before "stall" so that the word prefix "fault-stall-body-" finds the longer name.
constexpr NameEntry<Fault> kFaultNames[] = {
    {"redirect-loop", Fault::RedirectLoop},
    {"bad-location", Fault::BadLocation},
    {"stall-body", Fault::StallBody},
    {"link-stall", Fault::LinkStall},
    {"link-reset", Fault::LinkReset},
    {"gzip-bomb", Fault::GzipBomb},
    {"link-500", Fault::Link500},
    {"verify", Fault::Verify},
    {"stall", Fault::Stall},
    {"reset", Fault::Reset},
    {"empty", Fault::Empty},
    {"huge", Fault::Huge},
    {"none", Fault::None},
    {"500", Fault::Status500},
};

// The empty name maps to Shown, so a missing fourth field and an empty one both give the default.
constexpr NameEntry<ShowAs> kShowAsNames[] = {
    {"", ShowAs::Shown},    {"shown", ShowAs::Shown},           {"slash", ShowAs::ShownSlash},
    {"mu", ShowAs::MuOnly}, {"redirect", ShowAs::RedirectOnly}, {"title", ShowAs::TitleOnly},
};

constexpr NameEntry<MarkupStyle> kStyleNames[] = {
    {"modern", MarkupStyle::Modern},
    {"classic", MarkupStyle::Classic},
    {"table", MarkupStyle::Table},
};

constexpr NameEntry<BlockForm> kBlockFormNames[] = {
    {"page", BlockForm::Page},
    {"redirect", BlockForm::Redirect},
    {"alternate", BlockForm::Alternate},
};

// Upper bound for a throttle window: one week, 604800 seconds.
constexpr int kMaxSeconds = 7 * 24 * 3600;

using Fields = std::vector<std::string_view>;

// Always yields at least one field: an empty line gives one empty field, "a\t\tb" gives "a", "",
// "b", and a trailing tab gives an empty last field.
Fields SplitTabs(std::string_view line) {
    Fields fields;
    size_t start = 0;
    while (true) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            return fields;
        start = tab + 1;
    }
}

// The whole text must be the number: "12x", "", "0", "-3" and values past int's range are all
// rejected.
std::optional<int> ParsePositive(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 1)
        return std::nullopt;
    return value;
}

std::string LineError(size_t lineNo, const std::string& reason) {
    return "line " + std::to_string(lineNo) + ": " + reason;
}

// True when the word is a key, exactly as written, in any of the four collections.
bool Names(const SimConfig& config, const std::string& word) {
    return config.rankings.count(word) || config.emptyWords.count(word) || config.wordFaults.count(word) ||
           config.wordPages.count(word);
}

// Scheme and trailing slashes off, host case folded: "HTTP://A.com/" -> "a.com".
std::string BareAddress(std::string_view word) {
    if (const size_t scheme = word.find("://"); scheme != std::string_view::npos)
        word.remove_prefix(scheme + 3);
    while (!word.empty() && word.back() == '/')
        word.remove_suffix(1);
    std::string bare(word);
    const size_t hostEnd = std::min(bare.find('/'), bare.size());
    for (size_t i = 0; i < hostEnd; ++i)
        bare[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(bare[i])));
    return bare;
}

// Why a line of f.size() fields is not of the form, or empty when it is.
std::string FieldCountError(const Fields& f, size_t low, size_t high, const char* form) {
    return f.size() >= low && f.size() <= high ? std::string() : std::string("expected ") + form;
}

std::string AddEmptyWord(const Fields& f, SimConfig& config) {
    if (std::string bad = FieldCountError(f, 2, 2, "!empty<TAB>word"); !bad.empty())
        return bad;
    // A set, so a word listed twice stays one entry.
    config.emptyWords.insert(std::string(f[1]));
    return {};
}

std::string AddWordFault(const Fields& f, SimConfig& config) {
    if (std::string bad = FieldCountError(f, 3, 3, "!fault<TAB>word<TAB>mode"); !bad.empty())
        return bad;
    const auto fault = FindName(kFaultNames, f[2]);
    if (!fault)
        return "unknown fault mode \"" + std::string(f[2]) + "\"";
    // A later "!fault" line for the same word replaces the earlier mode; "!pages" behaves the
    // same.
    config.wordFaults[std::string(f[1])] = *fault;
    return {};
}

std::string AddWordPages(const Fields& f, SimConfig& config) {
    if (std::string bad = FieldCountError(f, 3, 3, "!pages<TAB>word<TAB>count"); !bad.empty())
        return bad;
    const auto pages = ParsePositive(f[2]);
    if (!pages)
        return "page count must be a positive number";
    config.wordPages[std::string(f[1])] = *pages;
    return {};
}

constexpr NameEntry<std::string (*)(const Fields&, SimConfig&)> kDirectives[] = {
    {"!empty", AddEmptyWord},
    {"!fault", AddWordFault},
    {"!pages", AddWordPages},
};

// word, position, address, [how, [title]]
std::string AddRankedSite(const Fields& f, SimConfig& config) {
    if (std::string bad = FieldCountError(f, 3, 5, "word<TAB>position<TAB>address[<TAB>how[<TAB>title]]"); !bad.empty())
        return bad;
    RankedSite site;
    const auto position = ParsePositive(f[1]);
    if (!position)
        return "position must be a positive number";
    site.position = *position;
    site.address = std::string(f[2]);
    if (site.address.empty() || site.address.find_first_of(" <>\"") != std::string::npos)
        return "address must be non-empty, without blanks, quotes or angle brackets";
    // With three fields there is no how, and the empty view selects Shown.
    const auto how = FindName(kShowAsNames, f.size() > 3 ? f[3] : std::string_view());
    if (!how)
        return "how must be shown, slash, mu, redirect or title";
    site.how = *how;
    if (f.size() > 4)
        site.title = std::string(f[4]);
    // Positions must be unique per word but need not be in order; sites keep the order of their
    // lines.
    auto& sites = config.rankings[std::string(f[0])];
    const bool taken = std::any_of(sites.begin(), sites.end(),
                                   [&](const RankedSite& other) { return other.position == site.position; });
    if (taken)
        return "position " + std::to_string(site.position) + " of this word given twice";
    sites.push_back(std::move(site));
    return {};
}

// Adds one line of a rankings text to config; why the line is bad, or empty.
std::string AddRankingsLine(std::string_view line, SimConfig& config) {
    // "#" counts only as the very first character; "  # note" is parsed as a site line and fails
    // the field count.
    if (line.find_first_not_of(" \t") == std::string_view::npos || line.front() == '#')
        return {};
    const Fields f = SplitTabs(line);
    // A line starting with a tab has an empty first field.
    if (f[0].empty())
        return "empty word";
    if (f[0].front() != '!')
        return AddRankedSite(f, config);
    if (const auto add = FindName(kDirectives, f[0]))
        return (*add)(f, config);
    return "unknown directive \"" + std::string(f[0]) + "\"";
}

} // namespace

std::optional<Fault> ParseFault(std::string_view name) {
    return FindName(kFaultNames, name);
}

std::optional<ShowAs> ParseShowAs(std::string_view name) {
    return FindName(kShowAsNames, name);
}

std::optional<MarkupStyle> ParseStyle(std::string_view name) {
    return FindName(kStyleNames, name);
}

std::optional<BlockForm> ParseBlockForm(std::string_view name) {
    return FindName(kBlockFormNames, name);
}

// "10/60" sets searches to 10 and windowSeconds to 60; both are assigned only after both parse,
// and penaltySeconds and form are never touched.
bool ParseLimit(std::string_view text, Throttle& throttle) {
    const size_t slash = text.find('/');
    if (slash == std::string_view::npos)
        return false;
    const auto searches = ParsePositive(text.substr(0, slash));
    const auto seconds = ParsePositive(text.substr(slash + 1));
    if (!searches || !seconds || *seconds > kMaxSeconds)
        return false;
    throttle.searches = *searches;
    throttle.windowSeconds = *seconds;
    return true;
}

bool ParseRankings(std::string_view text, SimConfig& config, std::string& error) {
    size_t lineNo = 0;
    size_t start = 0;
    // Line numbers count every line, blank and comment lines included; a final "\n" ends the loop
    // without an extra empty line.
    while (start < text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNo;
        // Strips the carriage return of CRLF files so it does not end up in the last field.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // The UTF-8 byte order mark is removed from the first line only.
        if (lineNo == 1 && line.starts_with("\xEF\xBB\xBF"))
            line.remove_prefix(3);
        if (const std::string reason = AddRankingsLine(line, config); !reason.empty()) {
            error = LineError(lineNo, reason);
            return false;
        }
    }
    return true;
}

bool LoadRankingsFile(const std::string& path, SimConfig& config, std::string& error) {
    std::string bytes;
    if (const FileResult read = ReadWholeFile(path, bytes); !read) {
        error = "cannot read " + path + ": " + read.reason;
        return false;
    }
    if (!ParseRankings(bytes, config, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

// Table order decides overlapping names: "fault-stall-body-x" matches "stall-body" before "stall"
// is tried, while "fault-stall-x" fails "stall-body" and matches "stall".
Fault FaultForWord(const SimConfig& config, std::string_view word) {
    constexpr std::string_view prefix = "fault-";
    if (word.starts_with(prefix)) {
        const std::string_view rest = word.substr(prefix.size());
        for (const auto& entry : kFaultNames) {
            const std::string_view name = entry.name;
            // The name must end the rest or be followed by "-", so "fault-stallx" matches nothing
            // and falls through to the word's "!fault" line.
            if (rest.starts_with(name) && (rest.size() == name.size() || rest[name.size()] == '-'))
                return entry.value;
        }
    }
    if (const auto it = config.wordFaults.find(KnownWord(config, word)); it != config.wordFaults.end())
        return it->second;
    return config.fault;
}

// An exact key wins first; a word with an empty bare form is returned unchanged.
std::string KnownWord(const SimConfig& config, std::string_view word) {
    std::string exact(word);
    const std::string bare = BareAddress(word);
    if (Names(config, exact) || bare.empty())
        return exact;
    const auto sameSite = [&](const std::string& key) { return BareAddress(key) == bare; };
    for (const auto& entry : config.rankings)
        if (sameSite(entry.first))
            return entry.first;
    for (const std::string& key : config.emptyWords)
        if (sameSite(key))
            return key;
    for (const auto& entry : config.wordFaults)
        if (sameSite(entry.first))
            return entry.first;
    for (const auto& entry : config.wordPages)
        if (sameSite(entry.first))
            return entry.first;
    return exact;
}

} // namespace lilan::sim
