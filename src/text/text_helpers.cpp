#include "text/text_helpers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstring>

#include "text/code_page.h"
#include "window/event_pump.h"

namespace lilan {
namespace {

const std::string& HeadMarker() {
    static const std::string marker = Cp936("#栎澜头#");
    return marker;
}
const std::string& TailMarker() {
    static const std::string marker = Cp936("#栎澜尾#");
    return marker;
}

std::string WithoutQuotes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '"')
            out += c;
    }
    return out;
}

struct Entity {
    std::string_view name;
    std::string_view value; // code page 936 bytes
};

// Table order matters: "&amp;" first, "&prime;" before "&Prime;".
constexpr std::array<Entity, 40> kEntities = {{
    {"&amp;", "&"},
    {"&ndash;", "\xA8\x43"},
    {"&mdash;", "\xA1\xAA"},
    {"&ldquo;", "\xA1\xB0"},
    {"&rdquo;", "\xA1\xB1"},
    {"&nbsp;", " "},
    {"&lt;", "<"},
    {"&gt;", ">"},
    {"&quot;", "\""},
    {"&times;", "\xA1\xC1"},
    {"&divide;", "\xA1\xC2"},
    {"&middot;", "\xA1\xA4"},
    {"&hellip;", "\xA1\xAD"},
    {"&lsquo;", "\xA1\xAE"},
    {"&rsquo;", "\xA1\xAF"},
    {"&permil;", "\xA1\xEB"},
    {"&prime;", "\xA1\xE4"},
    {"&Prime;", "\xA1\xE5"},
    {"&larr;", "\xA1\xFB"},
    {"&uarr;", "\xA1\xFC"},
    {"&rarr;", "\xA1\xFA"},
    {"&darr;", "\xA1\xFD"},
    {"&radic;", "\xA1\xCC"},
    {"&prop;", "\xA1\xD8"},
    {"&infin;", "\xA1\xDE"},
    {"&ang;", "\xA1\xCF"},
    {"&and;", "\xA1\xC4"},
    {"&or;", "\xA1\xC5"},
    {"&cap;", "\xA1\xC9"},
    {"&cup;", "\xA1\xC8"},
    {"&int;", "\xA1\xD2"},
    {"&there4;", "\xA1\xE0"},
    {"&sim;", "\xA1\xAB"},
    {"&asymp;", "\xA1\xD6"},
    {"&ne;", "\xA1\xD9"},
    {"&equiv;", "\xA1\xD4"},
    {"&le;", "\xA1\xDC"},
    {"&ge;", "\xA1\xDD"},
    {"&oplus;", "\xA8\x92"},
    {"&perp;", "\xA1\xCD"},
}};

// A name without its "&", lower-cased, to compare with text lower-cased byte
// by byte.
struct LowerName {
    std::array<char, 8> bytes{};
    std::size_t size = 0;
};

constexpr auto kLowerNames = [] {
    std::array<LowerName, kEntities.size()> names{};
    for (std::size_t k = 0; k < kEntities.size(); ++k) {
        const std::string_view name = kEntities[k].name.substr(1);
        for (std::size_t i = 0; i < name.size(); ++i)
            names[k].bytes[i] = AsciiLower(name[i]);
        names[k].size = name.size();
    }
    return names;
}();

// Table indexes by the lower-case first letter of the name, in table order,
// ended by -1: most "&" on a page start query parameters, and a letter no name
// starts with rules out the whole table at once.
constexpr auto kEntitiesByFirstLetter = [] {
    std::array<std::array<std::int8_t, 8>, 26> rows{};
    for (auto& row : rows)
        row.fill(-1);
    std::array<std::size_t, 26> used{};
    for (std::size_t k = 0; k < kEntities.size(); ++k) {
        const auto letter = static_cast<std::size_t>(kLowerNames[k].bytes[0] - 'a');
        rows[letter][used[letter]++] = static_cast<std::int8_t>(k);
    }
    return rows;
}();

// Index of the first entity (from `from` on in table order) whose name,
// without its leading "&", stands at text[at], ignoring case.
int EntityAfterAmpersand(std::string_view text, std::size_t at, std::size_t from) {
    if (at >= text.size())
        return -1;
    const char first = AsciiLower(text[at]);
    if (first < 'a' || first > 'z')
        return -1;
    const std::size_t left = text.size() - at;
    for (const std::int8_t k : kEntitiesByFirstLetter[static_cast<std::size_t>(first - 'a')]) {
        if (k < 0)
            break;
        const LowerName& name = kLowerNames[static_cast<std::size_t>(k)];
        if (static_cast<std::size_t>(k) < from || name.size > left)
            continue;
        std::size_t i = 1;
        while (i < name.size && AsciiLower(text[at + i]) == name.bytes[i])
            ++i;
        if (i == name.size)
            return k;
    }
    return -1;
}

// The first "&" at or after the character start from that begins a
// character; the text's size when there is none.
std::size_t NextAmpersand(std::string_view text, std::size_t from) {
    for (;;) {
        const std::size_t at = text.find('&', from);
        if (at == std::string_view::npos)
            return text.size();
        // The lead-range bytes right before it pair off from a known start:
        // from itself, or the byte after one that ends a character.
        std::size_t run = at;
        while (run > from && IsLeadByte(static_cast<unsigned char>(text[run - 1])))
            --run;
        if ((at - run) % 2 == 0)
            return at;
        // A second byte ends its character: the next one starts behind it.
        from = at + 1;
    }
}

// One scan with the result of replacing the 40 names one after another, as
// separate replace-all passes would: names cannot overlap (each is "&",
// letters, ";"), and the only replacement that can start a new name is the
// "&" of "&amp;", which later names may then complete ("&amp;lt;" -> "<").
std::string DecodeNamedEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // Characters up to the next "&" go over in one piece.
        const std::size_t run = i;
        i = NextAmpersand(text, i);
        out.append(text.substr(run, i - run));
        if (i >= text.size())
            break;
        const int k = EntityAfterAmpersand(text, i + 1, 0);
        if (k < 0) {
            out += '&';
            i += 1;
            continue;
        }
        i += kEntities[static_cast<std::size_t>(k)].name.size();
        if (k == 0) {
            const int next = EntityAfterAmpersand(text, i, 1);
            if (next > 0) {
                out.append(kEntities[static_cast<std::size_t>(next)].value);
                i += kEntities[static_cast<std::size_t>(next)].name.size() - 1;
                continue;
            }
        }
        out.append(kEntities[static_cast<std::size_t>(k)].value);
    }
    return out;
}

// Decimal value of a numeric reference's digits, full-width forms read as
// their ASCII forms; saturates at INT32 limits.
long long ReadReferenceNumber(std::string_view digits) {
    const auto read = [](std::string_view ascii) {
        std::size_t i = 0;
        while (i < ascii.size() && (ascii[i] == ' ' || (ascii[i] >= '\t' && ascii[i] <= '\r')))
            ++i;
        return std::clamp<long long>(ToInteger(ascii.substr(i)), INT32_MIN, INT32_MAX);
    };
    // Without a byte above 0x7F there is nothing full-width to turn.
    if (IsAscii(digits))
        return read(digits);
    std::string ascii;
    ascii.reserve(digits.size());
    for (std::size_t i = 0; i < digits.size();) {
        const std::size_t len = CharLengthAt(digits, i);
        const auto b0 = static_cast<unsigned char>(digits[i]);
        if (len == 2) {
            const auto b1 = static_cast<unsigned char>(digits[i + 1]);
            if (b0 == 0xA3 && b1 >= 0xA1 && b1 <= 0xFE)
                ascii += static_cast<char>(b1 - 0xA1 + 0x21);
            else if (b0 == 0xA1 && b1 == 0xA1)
                ascii += ' ';
            else
                ascii.append(digits.substr(i, 2));
        } else {
            ascii += static_cast<char>(b0);
        }
        i += len;
    }
    return read(ascii);
}

// The value of a reference from the bytes between "&#" and ";": decimal,
// or else hexadecimal behind the "x".
long long ReferenceValue(std::string_view digits) {
    const long long value = ReadReferenceNumber(digits);
    return value != 0 ? value : HexToNumber(digits.substr(digits.empty() ? 0 : 1));
}

// The code page 936 bytes of one UTF-16 code unit. Each unit goes through the
// converter once: bit 31 marks a known entry, bits 16-17 hold the byte count
// and bits 0-15 the bytes, first byte lowest. Threads that race store the
// same value, so relaxed order is enough.
std::string UnitCharacter(char16_t unit) {
    static std::array<std::atomic<std::uint32_t>, 0x10000> known{};
    constexpr std::uint32_t kKnown = 1u << 31;
    std::uint32_t entry = known[unit].load(std::memory_order_relaxed);
    if (entry == 0) {
        std::string bytes = Utf16ToGbkUntilUnmappable(std::u16string_view(&unit, 1));
        if (bytes.size() > 2)
            return bytes;
        entry = kKnown | static_cast<std::uint32_t>(bytes.size()) << 16;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            entry |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
        known[unit].store(entry, std::memory_order_relaxed);
    }
    std::string out;
    for (std::uint32_t i = 0; i < ((entry >> 16) & 3); ++i)
        out += static_cast<char>((entry >> (8 * i)) & 0xFF);
    return out;
}

// A reference's character: the code point itself where it is one (values
// past U+FFFF included), nothing where code page 936 cannot hold it.
std::string ReferenceCharacter(long long value) {
    if (value <= 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return {};
    if (value <= 0xFFFF)
        return UnitCharacter(static_cast<char16_t>(value));
    const auto v = static_cast<char32_t>(value - 0x10000);
    const std::u16string pair = {static_cast<char16_t>(0xD800 + (v >> 10)),
                                 static_cast<char16_t>(0xDC00 + (v & 0x3FF))};
    return Utf16ToGbkUntilUnmappable(pair);
}

// The numeric pass, from the last reference to the first, on a text kept as
// an unprocessed prefix and a processed suffix (stored reversed, so that
// editing at the meeting point is cheap). Searching and rewriting happen at
// that meeting point only, which keeps the pass linear.
class NumericPass {
public:
    explicit NumericPass(std::string text) : head_(std::move(text)) {}

    std::string Run() {
        for (;;) {
            LetEventsRunSometimes();
            const Pos amp = FindLastReference();
            if (amp < 0)
                break;
            const auto c = static_cast<std::size_t>(amp);
            std::size_t semi;
            const bool semiInHead = FindSemicolonInHead(c, semi);
            if (!semiInHead && semis_.empty()) {
                MoveToTail(c); // no ";" anywhere behind: look before this one
                continue;
            }
            std::string digits;
            if (semiInHead) {
                digits = head_.substr(c + 2, semi - c - 2);
                MoveToTail(semi + 1);
            } else {
                // A "#" that a decoded reference put right behind this "&"
                // is already in the processed part.
                if (c + 1 == head_.size())
                    tail_.pop_back();
                digits = head_.substr(std::min(c + 2, head_.size()));
                const std::size_t stop = semis_.back();
                semis_.pop_back();
                while (tail_.size() > stop + 1) {
                    digits += tail_.back();
                    tail_.pop_back();
                }
                tail_.pop_back(); // the ";"
            }
            head_.resize(c);
            PushFront(ReferenceCharacter(ReferenceValue(digits)));
        }
        std::string out = std::move(head_);
        out.append(tail_.rbegin(), tail_.rend());
        return out;
    }

private:
    // Index of the last "&#" on a character boundary that ends at or before
    // the first byte of the processed part; -1 when there is none.
    Pos FindLastReference() {
        if (!head_.empty() && head_.back() == '&' && !tail_.empty() && tail_.back() == '#' &&
            IsCharStart(head_, head_.size() - 1))
            return static_cast<Pos>(head_.size() - 1);
        for (std::size_t i = head_.size() < 2 ? 0 : head_.size() - 1; i-- > 0;) {
            if (head_[i] == '&' && head_[i + 1] == '#' && IsCharStart(head_, i))
                return static_cast<Pos>(i);
        }
        return -1;
    }

    bool FindSemicolonInHead(std::size_t amp, std::size_t& at) const {
        for (std::size_t i = amp; i < head_.size(); i += CharLengthAt(head_, i)) {
            if (head_[i] == ';') {
                at = i;
                return true;
            }
        }
        return false;
    }

    // Moves head_[from..] to the front of the processed part.
    void MoveToTail(std::size_t from) {
        PushFront(std::string_view(head_).substr(from));
        head_.resize(from);
    }

    // Puts whole characters in front of the processed part, noting the
    // boundary ";" among them.
    void PushFront(std::string_view text) {
        std::vector<std::size_t> found;
        for (std::size_t i = 0; i < text.size(); i += CharLengthAt(text, i)) {
            if (text[i] == ';')
                found.push_back(tail_.size() + text.size() - 1 - i);
        }
        tail_.append(text.rbegin(), text.rend());
        semis_.insert(semis_.end(), found.rbegin(), found.rend());
    }

    std::string head_;
    std::string tail_;               // processed part, last byte first
    std::vector<std::size_t> semis_; // tail_ indexes of its ";", frontmost last
};

// The numeric pass in one forward scan, for the usual text where it comes to
// the same: every reference ends with its own ";" before the next one begins,
// and no "&" stands right before one (the backward pass would join such an
// "&" with a "#" that a reference decodes to or that follows it). Returns
// false, leaving out unfinished, for any other text.
bool DecodeNumericForward(std::string_view text, std::string& out) {
    out.reserve(text.size());
    for (std::size_t pos = 0;;) {
        const std::size_t amp = NextAmpersand(text, pos);
        if (amp == text.size()) {
            out.append(text.substr(pos));
            return true;
        }
        if (amp + 1 == text.size() || text[amp + 1] != '#') {
            out.append(text.substr(pos, amp + 1 - pos));
            pos = amp + 1;
            continue;
        }
        if (amp > 0 && text[amp - 1] == '&')
            return false;
        LetEventsRunSometimes();
        std::size_t semi = amp + 2;
        while (semi < text.size() && text[semi] != ';') {
            if (text[semi] == '&' && semi + 1 < text.size() && text[semi + 1] == '#')
                return false;
            semi += CharLengthAt(text, semi);
        }
        if (semi == text.size()) {
            // No ";" behind this one, nor another reference: all stays.
            out.append(text.substr(pos));
            return true;
        }
        out.append(text.substr(pos, amp - pos));
        out.append(ReferenceCharacter(ReferenceValue(text.substr(amp + 2, semi - amp - 2))));
        pos = semi + 1;
    }
}

bool HasQuote(std::string_view text) {
    return text.find('"') != std::string_view::npos;
}

// An empty head stands for the start of the text and an empty tail for its
// end: the default marker takes its place, put in front of or behind the text
// in padded. Returns the text to search.
std::string_view WithDefaultMarkers(std::string_view text, std::string& head, std::string& tail, std::string& padded) {
    if (!head.empty() && !tail.empty())
        return text;
    if (head.empty()) {
        head = HeadMarker();
        padded = head;
    }
    padded.append(text);
    if (tail.empty()) {
        tail = TailMarker();
        padded.append(tail);
    }
    return padded;
}

// The first head at or after from, then the first tail behind it.
bool FindPairForward(std::string_view s, std::string_view head, std::string_view tail, Pos from, Pos& hp, Pos& tp) {
    hp = FindText(s, head, from < 1 ? 1 : from, true);
    if (hp < 0)
        return false;
    tp = FindText(s, tail, hp + static_cast<Pos>(head.size()), true);
    return tp > 0;
}

// The first tail at or after from, then the last head that ends before it;
// a head at or before the previous tail does not count, so that a walk never
// goes back.
bool FindPairBackward(std::string_view s, std::string_view head, std::string_view tail, Pos from, Pos& previousTail,
                      Pos& hp, Pos& tp) {
    tp = FindText(s, tail, from < 1 ? 1 : from, true);
    if (tp < 0)
        return false;
    hp = tp - static_cast<Pos>(head.size()) >= 1 ? FindTextBackward(s, head, tp - 1, true) : -1;
    if (hp < 0)
        return false;
    const bool found = hp > previousTail;
    previousTail = tp;
    return found;
}

// The bytes from position begin up to, not including, position end, cut at
// the end of s; empty when begin lies outside s or end is not behind it.
std::string BytesBetween(std::string_view s, Pos begin, Pos end) {
    const auto size = static_cast<Pos>(s.size());
    if (begin < 1 || begin > size || end - begin <= 0)
        return {};
    return std::string(
        s.substr(static_cast<std::size_t>(begin - 1), static_cast<std::size_t>(std::min(end, size + 1) - begin)));
}

} // namespace

std::string UnescapeQuotes(std::string_view text) {
    return ReplaceAllText(text, "''", "\"");
}

std::string TextBetween(std::string_view text, std::string_view head, std::string_view tail, Pos* start, bool backward,
                        Pos headOffset, Pos tailOffset, bool literalMarkers, Pos* lastTail) {
    Pos localStart = 0, localLastTail = 0;
    Pos& from = start ? *start : localStart;
    Pos& previousTail = lastTail ? *lastTail : localLastTail;
    if (from == -2)
        return {};

    std::string h = literalMarkers ? std::string(head) : UnescapeQuotes(head);
    std::string t = literalMarkers ? std::string(tail) : UnescapeQuotes(tail);
    std::string padded;
    const std::string_view s = WithDefaultMarkers(text, h, t, padded);

    Pos hp = -1, tp = -1;
    const auto attempt = [&] {
        return backward ? FindPairBackward(s, h, t, from, previousTail, hp, tp)
                        : FindPairForward(s, h, t, from, hp, tp);
    };
    bool found = attempt();
    // Markers written with quotes get a second chance without them; without
    // quotes the same search again could not succeed.
    if (!found && (HasQuote(h) || HasQuote(t))) {
        h = WithoutQuotes(h);
        t = WithoutQuotes(t);
        found = attempt();
    }
    if (!found) {
        from = -2;
        return {};
    }
    from = tp + static_cast<Pos>(t.size());
    return BytesBetween(s, hp + static_cast<Pos>(h.size()) + headOffset, tp - tailOffset);
}

std::string BatchReplace(std::string_view text, std::string_view findList, std::string_view replaceList,
                         bool caseSensitive, bool fillFromFirst, std::string_view separator, int count) {
    if (separator.empty())
        separator = "|";
    const std::vector<std::string> finds = SplitText(findList, separator);
    std::vector<std::string> replaces = SplitText(replaceList, separator);
    replaces.resize(finds.size());
    std::string out(text);
    for (std::size_t i = 0; i < finds.size(); ++i) {
        if (fillFromFirst && replaces[i].empty())
            replaces[i] = replaces[0];
        if (!finds[i].empty())
            out = ReplaceAllText(out, finds[i], replaces[i], !caseSensitive, count);
    }
    return out;
}

std::string DecodeEntities(std::string_view text, bool namedOnly) {
    std::string named = DecodeNamedEntities(text);
    // Without "&#" the numeric pass finds nothing to do.
    if (namedOnly || named.find("&#") == std::string::npos)
        return named;
    std::string out;
    if (DecodeNumericForward(named, out))
        return out;
    return NumericPass(std::move(named)).Run();
}

std::int32_t HexToNumber(std::string_view text) {
    std::uint32_t value = 0;
    for (char c : text) {
        const char u = AsciiUpper(c);
        int digit;
        if (u >= '0' && u <= '9')
            digit = u - '0';
        else if (u >= 'A' && u <= 'F')
            digit = u - 'A' + 10;
        else
            break;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return static_cast<std::int32_t>(value);
}

std::string Utf16BytesToText(std::string_view bytes) {
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
    const auto zero = units.find(u'\0');
    if (zero != std::u16string::npos)
        units.resize(zero);
    return Utf16ToGbkUntilUnmappable(units);
}

bool MatchWordList(std::string_view text, std::string_view wordList, bool anyWord, std::string_view separator,
                   std::string* matchedWord, Pos* position, bool tryTraditional, const std::vector<std::string>* words,
                   bool ignoreCase, bool wholeText) {
    std::vector<std::string> own;
    if (words == nullptr) {
        own = SplitText(wordList, separator.empty() ? std::string_view("|") : separator);
        words = &own;
    }
    auto test = [&](std::string_view word) -> Pos {
        if (wholeText) {
            const bool equal = ignoreCase ? ToLowerAscii(text) == ToLowerAscii(word) : text == word;
            return equal ? 1 : -1;
        }
        return FindText(text, word, 1, ignoreCase);
    };
    int tested = 0, found = 0;
    for (const std::string& word : *words) {
        if (word.empty())
            continue;
        ++tested;
        Pos r = test(word);
        if (r == -1 && tryTraditional)
            r = test(ToTraditionalChinese(word));
        if (position)
            *position = r;
        if (r != -1) {
            ++found;
            if (anyWord || matchedWord) {
                if (matchedWord)
                    *matchedWord = word;
                return true;
            }
        } else if (!anyWord) {
            return false;
        }
    }
    return tested > 0 && found == tested;
}

} // namespace lilan
