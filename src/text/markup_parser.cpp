#include "text/markup_parser.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

#include "text/code_page.h"
#include "text/text_helpers.h"
#include "window/event_pump.h"

namespace lilan {
namespace {

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// FindText for program text, FindUtf8Text for markup still in UTF-8.
using Finder = Pos (*)(std::string_view, std::string_view, Pos, bool);

// TrimSpaces for UTF-8: the ideographic space is E3 80 80 there.
std::string_view TrimUtf8Spaces(std::string_view text) {
    static constexpr std::string_view kIdeographic = "\xE3\x80\x80";
    for (;;) {
        if (text.starts_with(' '))
            text.remove_prefix(1);
        else if (text.starts_with(kIdeographic))
            text.remove_prefix(kIdeographic.size());
        else if (text.ends_with(' '))
            text.remove_suffix(1);
        else if (text.ends_with(kIdeographic))
            text.remove_suffix(kIdeographic.size());
        else
            return text;
    }
}

// Whether needle ("<" and a tag name) opens a tag at index: a match that only
// starts a longer tag name ("<a" in "<abbr" or "<a1") does not.
bool NeedleAt(std::string_view text, std::size_t index, std::string_view needle, bool ignoreCase, bool utf8) {
    if (!TextAt(text, index, needle, ignoreCase, utf8))
        return false;
    const std::size_t after = index + needle.size();
    if (needle.size() == 1 || after >= text.size())
        return true;
    const char c = ignoreCase ? AsciiLower(text[after]) : text[after];
    return !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'));
}

// The needles ("<tag" at a name boundary) and closing tags ("</tag>") of one
// tag, read in a single pass over the markup's "<", as far as asked. The walk
// over candidates and the search for each element's end share the pass.
//
// The end of an element is the first closing tag after its start with as
// many needles as closing tags between the two. Counting that afresh for
// every element is quadratic in the nesting depth (10,000 nested divs each
// counted to the end of the page), so every closing tag keeps the balance of
// needles minus closing tags before it. An element starting at p then ends at
// the first closing tag after p whose balance equals the balance just after p.
class TagStream {
public:
    // Nothing before from (0-based, a character start) is read: elements
    // starting there or later may be asked for.
    TagStream(std::string_view markup, std::string_view tag, bool ignoreCase, bool utf8, std::size_t from = 0)
        : markup_(markup), needle_("<" + std::string(tag)), closing_("</" + std::string(tag) + ">"),
          ignoreCase_(ignoreCase), utf8_(utf8), scanned_(from) {}

    std::size_t ClosingLength() const { return closing_.size(); }

    // The first needle after position (1-based; 0 for the start), or -1.
    Pos NeedleAfter(Pos position) {
        for (;;) {
            const auto it = std::upper_bound(needles_.begin(), needles_.end(), position);
            if (it != needles_.end())
                return *it;
            if (!ReadNext())
                return -1;
        }
    }

    // Position of the closing tag that ends the element starting at p (a
    // needle already read), or -1.
    Pos ClosingFor(Pos p) {
        while (scanned_ < static_cast<std::size_t>(p) && ReadNext()) {
        }
        const auto opened = std::upper_bound(needles_.begin(), needles_.end(), p) - needles_.begin();
        const auto closed = std::upper_bound(closings_.begin(), closings_.end(), p) - closings_.begin();
        const long target = static_cast<long>(opened - closed);
        if (const auto it = byBalance_.find(target); it != byBalance_.end()) {
            const auto q = std::upper_bound(it->second.begin(), it->second.end(), p);
            if (q != it->second.end())
                return *q;
        }
        for (;;) {
            const std::size_t known = closings_.size();
            const long before = balance_;
            if (!ReadNext())
                return -1;
            // A "<" that both closes and opens is a closing tag first.
            if (closings_.size() > known && before == target)
                return closings_[known];
        }
    }

private:
    // Reads the next "<" that is a needle or a closing tag; false at the end.
    // Most "<" of a page start other tags: the byte after it tells.
    bool ReadNext() {
        const char afterNeedle = needle_.size() > 1 ? AsciiLower(needle_[1]) : 0;
        const char afterSlash = AsciiLower(closing_[2]);
        while (scanned_ < markup_.size()) {
            LetEventsRunSometimes();
            const void* hit = std::memchr(markup_.data() + scanned_, '<', markup_.size() - scanned_);
            if (hit == nullptr)
                break;
            const auto i = static_cast<std::size_t>(static_cast<const char*>(hit) - markup_.data());
            scanned_ = i + 1;
            const char next = i + 1 < markup_.size() ? markup_[i + 1] : 0;
            const bool mayClose = next == '/' && i + 2 < markup_.size() && AsciiLower(markup_[i + 2]) == afterSlash;
            const bool mayOpen = needle_.size() == 1 || AsciiLower(next) == afterNeedle;
            // In program text a "<" right after an odd run of lead-range
            // bytes is the second byte of a character, as the finders count.
            if (!(mayClose || mayOpen) || !(utf8_ || IsCharStart(markup_, i)))
                continue;
            const Pos at = static_cast<Pos>(i + 1);
            bool read = false;
            if (mayClose && TextAt(markup_, i, closing_, ignoreCase_, utf8_)) {
                closings_.push_back(at);
                byBalance_[balance_].push_back(at);
                --balance_;
                read = true;
            }
            if (mayOpen && NeedleAt(markup_, i, needle_, ignoreCase_, utf8_)) {
                needles_.push_back(at);
                ++balance_;
                read = true;
            }
            if (read)
                return true;
        }
        scanned_ = markup_.size() + 1;
        return false;
    }

    std::string_view markup_;
    std::string needle_;
    std::string closing_;
    bool ignoreCase_;
    bool utf8_;
    std::size_t scanned_; // every "<" before this has been read
    long balance_ = 0;    // needles minus closing tags read so far
    std::vector<Pos> needles_;
    std::vector<Pos> closings_;
    std::unordered_map<long, std::vector<Pos>> byBalance_; // closing tags by the balance before them
};

// Text between the first head and the next tail after it, markers found
// ignoring case; what TextBetween gives for markers without quote marks. from
// (a character start) may skip text known to hold no head.
std::string_view Between(Finder find, std::string_view text, std::string_view head, std::string_view tail,
                         Pos from = 1) {
    const Pos h = find(text, head, from, true);
    if (h < 0)
        return {};
    const Pos begin = h + static_cast<Pos>(head.size());
    const Pos t = find(text, tail, begin, true);
    if (t < 0 || t <= begin)
        return {};
    return text.substr(static_cast<std::size_t>(begin - 1), static_cast<std::size_t>(t - begin));
}

// One attribute key (" name=" or "name=") and how to cut values after it.
struct AttributeKey {
    std::string key;
    std::string quoted;     // key and a double quote
    std::string apostrophe; // key and an apostrophe
    bool plain;             // no quote marks in the name: the cheap search gives TextBetween's answer

    std::string Value(std::string_view text, std::string_view head, std::string_view tail) const {
        return plain ? std::string(Between(FindText, text, head, tail)) : TextBetween(text, head, tail);
    }
};

AttributeKey MakeKey(std::string_view prefix, std::string_view name) {
    AttributeKey k;
    k.key.append(prefix).append(name).append("=");
    k.quoted = k.key + "\"";
    k.apostrophe = k.key + "'";
    k.plain = name.find('"') == std::string_view::npos && name.find('\'') == std::string_view::npos;
    return k;
}

// Equal once both are lower-cased (ASCII letters of single-byte characters).
bool SameTextNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size();) {
        const std::size_t len = CharLengthAt(a, i);
        if (len == 1 ? AsciiLower(a[i]) != AsciiLower(b[i]) : a.compare(i, 2, b, i, 2) != 0)
            return false;
        i += len;
    }
    return true;
}

// candidate(0) to candidate(3) in order, each taken only when the ones before
// it did not match. Candidates of UTF-8 markup are UTF-8; wanted is ASCII then.
template <typename Candidate>
bool ValueMatches(bool utf8, std::string_view wanted, Candidate candidate, bool contains) {
    const Finder find = utf8 ? FindUtf8Text : FindText;
    for (int c = 0; c < 4; ++c) {
        const auto value = candidate(c);
        const std::string_view text = value;
        if (contains ? find(text, wanted, 1, true) > 0
            : utf8   ? SameTextNoCase(wanted, TrimUtf8Spaces(text))
                     : SameTextNoCase(wanted, TrimSpaces(text)))
            return true;
    }
    return false;
}

bool IsBlank(std::string_view text, std::size_t i, std::size_t len) {
    if (len == 2)
        return text[i] == '\xA1' && text[i + 1] == '\xA1';
    return text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r');
}

// Start of the run of blank characters that ends right before the character
// start end; known is a character start at or before the run.
std::size_t BlankRunBefore(std::string_view text, std::size_t known, std::size_t end) {
    // Bytes that may belong to blanks: ASCII blanks (never second bytes) and A1.
    std::size_t s = end;
    while (s > known && (text[s - 1] == '\xA1' || IsBlank(text, s - 1, 1)))
        --s;
    // s begins a character unless it is the second byte of the double-byte
    // character before it: decided by the parity of the lead-range run.
    if (s > known && IsLeadByte(static_cast<unsigned char>(text[s - 1]))) {
        std::size_t r = s - 1;
        while (r > known && IsLeadByte(static_cast<unsigned char>(text[r - 1])))
            --r;
        if ((s - r) % 2 == 1)
            s = std::min(s + 1, end);
    }
    std::size_t run = end;
    for (std::size_t i = s, len; i < end; i += len) {
        len = CharLengthAt(text, i);
        if (!IsBlank(text, i, len))
            run = end;
        else if (run == end)
            run = i;
    }
    return run;
}

// A run of blanks and "=" as the pattern's global replace leaves it: from
// each place, up to ten blanks, "=" and up to ten blanks become one "=". A
// place with more than ten blanks before its "=" is no match and keeps its
// first blank.
std::string CloseUpRun(std::string_view run) {
    constexpr int kMostBlanks = 10;
    std::string out;
    for (std::size_t i = 0; i < run.size();) {
        std::size_t j = i;
        int blanks = 0;
        while (j < run.size() && run[j] != '=' && blanks <= kMostBlanks) {
            j += CharLengthAt(run, j);
            ++blanks;
        }
        if (j < run.size() && run[j] == '=' && blanks <= kMostBlanks) {
            ++j;
            for (blanks = 0; j < run.size() && run[j] != '=' && blanks < kMostBlanks; ++blanks)
                j += CharLengthAt(run, j);
            out += '=';
            i = j;
        } else {
            const std::size_t len = CharLengthAt(run, i);
            out.append(run.substr(i, len));
            i += len;
        }
    }
    return out;
}

} // namespace

struct MarkupParser::Filters {
    std::vector<AttributeKey> keys; // " name=" per name
    std::vector<std::string> values;
    std::vector<std::string> words;
    bool hasWords = false;
    bool contains = false;
    bool allAttributes = false;
    bool utf8 = false; // the markup being walked is UTF-8: names and values are ASCII then

    Filters(std::string_view names, std::string_view valueList, std::string_view wordList, bool contains_,
            bool allAttributes_)
        : hasWords(!wordList.empty()), contains(contains_), allAttributes(allAttributes_) {
        for (const std::string& name : SplitText(names, "|"))
            keys.push_back(MakeKey(" ", name));
        values = SplitText(valueList, "|");
        values.resize(keys.size());
        words = SplitText(wordList, "|");
    }

    Finder Find() const { return utf8 ? FindUtf8Text : FindText; }

    bool Pass(std::string_view openTag) const {
        const Finder find = Find();
        bool r = true;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const AttributeKey& k = keys[i];
            const Pos at = find(openTag, k.key, 1, true);
            if (values[i].empty() || at < 0) {
                // Without the key every candidate value is empty, and an
                // empty candidate never matches a wanted value.
                r = values[i].empty() && at > 0;
            } else if (k.plain) {
                // Every head begins with the key: none lies before its first
                // place. Each candidate lies inside the rest of the tag after
                // it, so a wanted value missing there is in none of them (nor
                // equal to one).
                // The tag's one ">" is its last byte (see WalkElements): the
                // rest ends there, and it is the candidate up to ">" too.
                const std::size_t begin = static_cast<std::size_t>(at - 1) + k.key.size();
                const std::string_view rest = openTag.substr(begin, openTag.size() - 1 - begin);
                r = find(rest, values[i], 1, true) > 0 &&
                    ValueMatches(
                        utf8, values[i],
                        [&](int c) {
                            if (c == 0)
                                return Between(find, openTag, k.quoted, "\"", at);
                            if (c == 1)
                                return Between(find, openTag, k.apostrophe, "'", at);
                            if (c == 3)
                                return rest;
                            const Pos space = find(rest, " ", 1, true);
                            return space < 0 ? std::string_view() : rest.substr(0, static_cast<std::size_t>(space - 1));
                        },
                        contains);
            } else {
                r = ValueMatches(
                    utf8, values[i],
                    [&](int c) {
                        return c == 0   ? TextBetween(openTag, k.quoted, "\"")
                               : c == 1 ? TextBetween(openTag, k.apostrophe, "'")
                                        : TextBetween(openTag, k.key, c == 2 ? " " : ">");
                    },
                    contains);
            }
            if (r != allAttributes)
                break;
        }
        if (!r)
            return false;
        return !hasWords || MatchWordList(openTag, {}, !allAttributes, "|", nullptr, nullptr, false, &words, true);
    }
};

namespace {

struct Element {
    Pos start = 0;         // the "<" of the opening tag
    Pos openLength = 0;    // bytes of the opening tag
    Pos end = 0;           // exclusive
    Pos closingLength = 0; // bytes of the closing tag that was sought
    bool selfClosing = false;
};

// The name of the tag open opens, up to the first space or line break.
std::string TagNameOf(std::string_view open, bool ignoreCase) {
    const std::string_view inside = open.substr(1, open.size() - 2);
    Pos cut = FindText(inside, " ");
    if (cut < 0)
        cut = FindText(inside, "\r\n");
    std::string name(inside.substr(0, cut < 0 ? inside.size() : static_cast<std::size_t>(cut - 1)));
    if (ignoreCase)
        name = ToLowerAscii(name);
    return name;
}

// The opening tag of the candidate at p: up to the first ">" after it, gt,
// which is kept from the candidate before while it lies beyond p. Empty when
// no ">" follows, and then no later candidate has one either.
std::string_view CandidateTag(Finder find, std::string_view markup, Pos p, Pos& gt) {
    if (gt <= p)
        gt = find(markup, ">", p + 1, false);
    if (gt < 0)
        return {};
    return markup.substr(static_cast<std::size_t>(p - 1), static_cast<std::size_t>(gt - p + 1));
}

// The element whose opening tag open starts at p and ends at gt; it runs to its
// closing tag when tags find one.
Element ElementAt(std::string_view open, Pos p, Pos gt, TagStream& tags) {
    Element e;
    e.start = p;
    e.openLength = static_cast<Pos>(open.size());
    e.closingLength = static_cast<Pos>(tags.ClosingLength());
    e.selfClosing = open.ends_with("/>");
    e.end = gt + 1;
    if (!e.selfClosing) {
        const Pos q = tags.ClosingFor(p);
        if (q > 0)
            e.end = q + e.closingLength;
    }
    return e;
}

// Walks the opening tags of markup. take(element) returns false to stop, or
// true to go on from the position it leaves in next.
template <typename Take>
void WalkElements(std::string_view markup, std::string_view tag, const auto& filters, int index, bool ignoreCase,
                  bool letterTagsOnly, Take take) {
    TagStream tags(markup, tag, ignoreCase, filters.utf8);
    std::map<std::string, TagStream> streamByName; // for a search without a tag
    int passed = 0;
    Pos gt = 0; // the first ">" after the last candidate
    const Finder find = filters.Find();
    for (Pos p = 0;;) {
        p = tags.NeedleAfter(p);
        if (p < 0)
            return;
        const std::string_view open = CandidateTag(find, markup, p, gt);
        if (open.empty())
            return;
        if (open.starts_with("</") || !filters.Pass(open))
            continue;
        if (index >= 1 && ++passed != index)
            continue;

        TagStream* ends = &tags;
        if (tag.empty()) {
            if (letterTagsOnly && !(open.size() > 1 && IsAsciiLetter(open[1]))) {
                if (index >= 1)
                    return; // the index-th candidate is gone
                continue;
            }
            const std::string name = TagNameOf(open, ignoreCase);
            auto it = streamByName.find(name);
            if (it == streamByName.end())
                it = streamByName
                         .try_emplace(name, markup, name, ignoreCase, filters.utf8, static_cast<std::size_t>(p - 1))
                         .first;
            ends = &it->second;
        }

        const Element e = ElementAt(open, p, gt, *ends);
        Pos next = p;
        if (!take(e, next))
            return;
        p = next;
    }
}

} // namespace

void MarkupParser::LoadMarkup(std::string markup, MarkupEncoding encoding) {
    markup_ = std::move(markup);
    encoding_ = encoding;
    LetEventsRunSometimes();
}

namespace {

// Whether a search of UTF-8 markup byte by byte finds what the same search
// finds in the converted markup: tags given, and every tag, name and value
// ASCII without "?" (what the conversion puts for a character code page 936
// lacks) and names without quote marks.
bool SearchableAsUtf8(std::string_view tags, std::string_view names, std::string_view values,
                      std::string_view wordList) {
    const auto plainAscii = [](std::string_view text, std::string_view refused) {
        return std::all_of(text.begin(), text.end(), [&](char c) {
            return static_cast<unsigned char>(c) < 0x80 && refused.find(c) == std::string_view::npos;
        });
    };
    const std::vector<std::string> tagList = SplitText(tags, "|");
    return !tagList.empty() && std::none_of(tagList.begin(), tagList.end(), [](const auto& t) { return t.empty(); }) &&
           plainAscii(tags, "?") && plainAscii(names, "?\"'") && plainAscii(values, "?") && wordList.empty();
}

} // namespace

std::string MarkupParser::ToProgramText(std::string_view piece) const {
    if (encoding_ != MarkupEncoding::Utf8)
        return std::string(piece);
    // The converter DecodeBody uses: a piece cut at ASCII bytes gives the
    // bytes it has in the converted page.
    std::string text;
    ConvertCharset(piece, "UTF-8", "windows-936", text);
    return text;
}

std::string MarkupParser::MarkupText() const {
    return ToProgramText(markup_);
}

int MarkupParser::CollectTag(std::string_view tag, const Filters& filters, bool ignoreCase, bool innerOnly,
                             bool letterTagsOnly) {
    const std::string wanted = ignoreCase ? ToLowerAscii(tag) : std::string(tag);
    WalkElements(markup_, wanted, filters, -1, ignoreCase, letterTagsOnly, [&](const Element& e, Pos& next) {
        if (!innerOnly) {
            foundStarts_.push_back(e.start);
            foundEnds_.push_back(e.end);
            return true;
        }
        const Pos start = e.start + e.openLength;
        foundStarts_.push_back(start);
        foundEnds_.push_back(e.selfClosing ? start : e.end - e.closingLength);
        // Go on from the first byte of the content, so that an element
        // standing right at its start is found as well.
        next = start - 1;
        return true;
    });
    return FoundCount();
}

int MarkupParser::FindAll(std::string_view markup, std::string_view tags, std::string_view names,
                          std::string_view values, std::string_view wordList, bool contains, bool allAttributes,
                          bool ignoreCase, bool innerOnly, bool letterTagsOnly) {
    LoadMarkup(std::string(markup));
    return FindAllLoaded(tags, names, values, wordList, contains, allAttributes, ignoreCase, innerOnly, letterTagsOnly);
}

int MarkupParser::FindAllLoaded(std::string_view tags, std::string_view names, std::string_view values,
                                std::string_view wordList, bool contains, bool allAttributes, bool ignoreCase,
                                bool innerOnly, bool letterTagsOnly) {
    foundStarts_.clear();
    foundEnds_.clear();
    if (encoding_ == MarkupEncoding::Utf8 && !SearchableAsUtf8(tags, names, values, wordList)) {
        markup_ = MarkupText();
        encoding_ = MarkupEncoding::ProgramText;
    }
    Filters filters(names, values, wordList, contains, allAttributes);
    filters.utf8 = encoding_ == MarkupEncoding::Utf8;
    if (tags.empty()) {
        CollectTag({}, filters, ignoreCase, innerOnly, letterTagsOnly);
    } else {
        for (const std::string& tag : SplitText(tags, "|"))
            CollectTag(tag, filters, ignoreCase, innerOnly, letterTagsOnly);
    }
    return FoundCount();
}

std::string MarkupParser::FoundElement(int n, bool raw) const {
    if (n < 1 || n > FoundCount())
        return {};
    const Pos start = foundStarts_[static_cast<std::size_t>(n - 1)];
    const Pos end = foundEnds_[static_cast<std::size_t>(n - 1)];
    if (end <= start)
        return {};
    const std::string text = ToProgramText(
        std::string_view(markup_).substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(end - start)));
    return raw ? text : NormalizeEquals(text);
}

int MarkupParser::FoundCount() const {
    return static_cast<int>(foundStarts_.size());
}

std::string MarkupParser::FindElement(std::string_view markup, std::string_view tag, std::string_view names,
                                      std::string_view values, std::string_view wordList, bool contains,
                                      bool allAttributes, int index, bool ignoreCase, bool innerOnly,
                                      bool letterTagsOnly, bool raw, bool append) {
    const Filters filters(names, values, wordList, contains, allAttributes);
    if (index == -1) {
        if (!append) {
            foundStarts_.clear();
            foundEnds_.clear();
        }
        LoadMarkup(std::string(markup));
        CollectTag(tag, filters, ignoreCase, innerOnly, letterTagsOnly);
        return std::to_string(FoundCount());
    }

    // One element: the found elements and their markup stay as they are.
    const std::string wanted = ignoreCase ? ToLowerAscii(tag) : std::string(tag);
    LetEventsRunSometimes();
    std::string result;
    bool found = false;
    WalkElements(markup, wanted, filters, index, ignoreCase, letterTagsOnly, [&](const Element& e, Pos&) {
        const std::string_view open =
            markup.substr(static_cast<std::size_t>(e.start - 1), static_cast<std::size_t>(e.openLength));
        result.assign(markup.substr(static_cast<std::size_t>(e.start - 1), static_cast<std::size_t>(e.end - e.start)));
        if (innerOnly) {
            if (e.selfClosing) {
                result.clear();
            } else {
                const Pos at = FindText(result, open, 1, true);
                if (at > 0)
                    result.erase(static_cast<std::size_t>(at - 1), open.size());
                result = LeftChars(result, -e.closingLength);
            }
        }
        found = true;
        return false;
    });
    if (!found)
        return {};
    return raw ? result : NormalizeEquals(result);
}

struct MarkupParser::ElementQueries::Wanted {
    std::string tag;
    std::string needle;
    Filters filters;
};

MarkupParser::ElementQueries::ElementQueries(std::span<const ElementQuery> queries) {
    wanted_.reserve(queries.size());
    for (const ElementQuery& q : queries) {
        // An empty tag would need a pass of its own: outside the contract.
        usable_ = usable_ && !q.tag.empty();
        std::string tag = ToLowerAscii(q.tag);
        std::string needle = "<" + tag;
        wanted_.push_back({std::move(tag), std::move(needle), Filters(q.names, q.values, {}, false, false)});
    }
}

MarkupParser::ElementQueries::~ElementQueries() = default;

std::string MarkupParser::FindFirstElement(std::string_view markup, const ElementQueries& queries) const {
    if (!queries.usable_)
        return {};
    const auto& wanted = queries.wanted_;
    // Candidates come in page order, so the first element a query passes is
    // its FindElement answer; once one has passed, only queries before it
    // are still looked for.
    std::size_t best = wanted.size();
    Pos bestAt = 0;
    Pos bestGt = 0;
    std::string_view bestOpen;
    Pos gt = 0; // the first ">" after the last candidate
    for (std::size_t i = 0; best > 0 && i < markup.size(); ++i) {
        LetEventsRunSometimes();
        const void* hit = std::memchr(markup.data() + i, '<', markup.size() - i);
        if (hit == nullptr)
            break;
        i = static_cast<std::size_t>(static_cast<const char*>(hit) - markup.data());
        const Pos p = static_cast<Pos>(i + 1);
        const char next = i + 1 < markup.size() ? AsciiLower(markup[i + 1]) : 0;
        int start = -1; // whether the "<" begins a character, once asked
        for (std::size_t q = 0; q < best; ++q) {
            const std::string& needle = wanted[q].needle;
            if ((needle.size() > 1 && AsciiLower(needle[1]) != next) || !NeedleAt(markup, i, needle, true, false))
                continue;
            if (start < 0)
                start = IsCharStart(markup, i) ? 1 : 0;
            if (start == 0)
                break;
            const std::string_view open = CandidateTag(FindText, markup, p, gt);
            if (open.empty())
                break;
            if (open.starts_with("</") || !wanted[q].filters.Pass(open))
                continue;
            best = q;
            bestAt = p;
            bestOpen = open;
            bestGt = gt;
            break;
        }
        if (gt < 0)
            break;
    }
    if (best == wanted.size())
        return {};
    TagStream tags(markup, wanted[best].tag, true, false, static_cast<std::size_t>(bestAt - 1));
    const Element e = ElementAt(bestOpen, bestAt, bestGt, tags);
    return NormalizeEquals(
        markup.substr(static_cast<std::size_t>(e.start - 1), static_cast<std::size_t>(e.end - e.start)));
}

std::string MarkupParser::Attribute(std::string_view markup, std::string_view name) const {
    std::string v;
    for (std::string_view prefix : {std::string_view(" "), std::string_view()}) {
        const AttributeKey k = MakeKey(prefix, name);
        v = k.Value(markup, k.quoted, "\"");
        if (v.empty()) {
            if (FindText(markup, k.key + "\"\"", 1, true) > 0)
                return {}; // present and empty
            v = k.Value(markup, k.apostrophe, "'");
            if (v.empty()) {
                if (FindText(markup, k.key + "''", 1, true) > 0)
                    return {};
                const std::string upToSpace = k.Value(markup, k.key, " ");
                const std::string upToBracket = k.Value(markup, k.key, ">");
                v = !upToBracket.empty() && (upToSpace.empty() || upToSpace.size() > upToBracket.size()) ? upToBracket
                                                                                                         : upToSpace;
            }
        }
        if (!v.empty())
            break;
    }
    return TrimSpaces(v);
}

std::string MarkupParser::NormalizeEquals(std::string_view text) const {
    // What "[\s　]{0,10}=[\s　]{0,10}" replaced by "=" gives. A match of that
    // pattern holds nothing but blanks and "=", and in code page 936 the
    // blanks it knows are the ASCII ones and A1 A1. So only runs of such
    // characters that hold an "=" and a blank can change, and only those are
    // closed up.
    std::string out;
    std::size_t copied = 0; // text before this is in out, or unchanged
    std::size_t known = 0;  // a character start at or before the next "="
    for (Pos at = FindText(text, "="); at > 0;) {
        const auto equals = static_cast<std::size_t>(at - 1);
        const std::size_t begin = BlankRunBefore(text, known, equals);
        std::size_t end = equals + 1;
        bool blank = begin < equals;
        for (std::size_t len; end < text.size(); end += len) {
            len = CharLengthAt(text, end);
            const bool isBlank = IsBlank(text, end, len);
            if (!isBlank && !(len == 1 && text[end] == '='))
                break;
            blank = blank || isBlank;
        }
        if (blank) {
            out.append(text.substr(copied, begin - copied));
            out.append(CloseUpRun(text.substr(begin, end - begin)));
            copied = end;
        }
        known = end;
        at = FindText(text, "=", static_cast<Pos>(end + 1));
    }
    if (copied == 0)
        return std::string(text);
    out.append(text.substr(copied));
    return out;
}

Pos CharCount(std::string_view text) {
    Pos count = 0;
    for (std::size_t i = 0; i < text.size(); ++count)
        i += text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : CharLengthAt(text, i);
    return count;
}

std::string LeftChars(std::string_view text, Pos n) {
    if (n == 0)
        return {};
    const Pos total = CharCount(text);
    const Pos keep = n > 0 ? std::min(n, total) : total + n;
    std::size_t i = 0;
    for (Pos c = 0; c < keep; ++c)
        i += text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : CharLengthAt(text, i);
    return std::string(text.substr(0, i));
}

} // namespace lilan
