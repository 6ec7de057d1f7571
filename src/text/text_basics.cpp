#include "text/text_basics.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace lilan {
namespace {

// Folds only single-byte letters: a double-byte character is compared whole,
// so its second byte (often in the letter range) never folds. The match
// begins on a boundary of text, and what's characters pair off with text's.
bool SameAt(std::string_view text, std::size_t index, std::string_view what, bool ignoreCase) {
    if (!ignoreCase)
        return std::memcmp(text.data() + index, what.data(), what.size()) == 0;
    for (std::size_t i = 0; i < what.size();) {
        if (CharLengthAt(what, i) == 2) {
            if (text[index + i] != what[i] || text[index + i + 1] != what[i + 1])
                return false;
            i += 2;
            continue;
        }
        if (AsciiLower(text[index + i]) != AsciiLower(what[i]))
            return false;
        ++i;
    }
    return true;
}

// Byte by byte, for UTF-8 text.
bool SameBytesAt(std::string_view text, std::size_t index, std::string_view what, bool ignoreCase) {
    if (!ignoreCase)
        return std::memcmp(text.data() + index, what.data(), what.size()) == 0;
    for (std::size_t i = 0; i < what.size(); ++i) {
        if (AsciiLower(text[index + i]) != AsciiLower(what[i]))
            return false;
    }
    return true;
}

bool HasSingleByteLetter(std::string_view text, bool utf8) {
    for (std::size_t i = 0; i < text.size(); i += utf8 ? 1 : CharLengthAt(text, i)) {
        if (AsciiLower(text[i]) != AsciiUpper(text[i]))
            return true;
    }
    return false;
}

// Index of the first byte of what that no case folding changes, or npos.
std::size_t CaselessByte(std::string_view what) {
    for (std::size_t k = 0; k < what.size(); ++k)
        if (AsciiLower(what[k]) == AsciiUpper(what[k]))
            return k;
    return std::string_view::npos;
}

constexpr std::uint64_t kEach = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Answers "does byte i begin a character?" for increasing i, counting
// characters from a known start. Each byte is looked at a bounded number of
// times over all questions, so a forward search stays linear.
class BoundaryTracker {
public:
    BoundaryTracker(std::string_view text, std::size_t knownStart) : text_(text), known_(knownStart) {}

    bool IsStart(std::size_t i) {
        // A byte outside the lead range always ends a character, so only the
        // run of lead-range bytes right before i decides (by its parity).
        std::size_t runBegin = i;
        while (runBegin > known_ && IsLeadByte(static_cast<unsigned char>(text_[runBegin - 1])))
            --runBegin;
        const bool start = (i - runBegin) % 2 == 0;
        known_ = start ? i : i + 1;
        return start;
    }

    // from is known to begin a character.
    void MoveTo(std::size_t from) { known_ = std::max(known_, from); }

private:
    std::string_view text_;
    std::size_t known_;
};

// Forward search of one text for one needle at increasing start positions.
// The scans for the needle's first byte go on where they stopped, so a
// replace-all looks at each byte a bounded number of times.
class ForwardSearch {
public:
    // utf8: every byte may begin a match (see FindUtf8Text).
    ForwardSearch(std::string_view text, std::string_view what, bool ignoreCase, bool utf8 = false)
        : text_(text), what_(what), ignoreCase_(ignoreCase && HasSingleByteLetter(what, utf8)), utf8_(utf8),
          boundary_(text, 0) {
        lower_ = ignoreCase_ ? AsciiLower(what[0]) : what[0];
        upper_ = AsciiUpper(what[0]);
        twoFirsts_ = ignoreCase_ && lower_ != upper_;
    }

    // 0-based index of the first match at or after from, which must begin a
    // character and must not lie before an earlier call's from; npos when
    // there is none.
    std::size_t Next(std::size_t from) {
        if (what_.size() > text_.size() || from > text_.size() - what_.size())
            return std::string_view::npos;
        const std::size_t last = text_.size() - what_.size();
        boundary_.MoveTo(from);
        if (fresh_ || nextLower_ < from)
            nextLower_ = text_.find(lower_, from);
        if (twoFirsts_ && (fresh_ || nextUpper_ < from))
            nextUpper_ = text_.find(upper_, from);
        fresh_ = false;
        for (;;) {
            const std::size_t i = std::min(nextLower_, twoFirsts_ ? nextUpper_ : std::string_view::npos);
            if (i == std::string_view::npos || i > last)
                return std::string_view::npos;
            if (utf8_ ? SameBytesAt(text_, i, what_, ignoreCase_)
                      : SameAt(text_, i, what_, ignoreCase_) && boundary_.IsStart(i))
                return i;
            if (nextLower_ == i)
                nextLower_ = text_.find(lower_, i + 1);
            if (twoFirsts_ && nextUpper_ == i)
                nextUpper_ = text_.find(upper_, i + 1);
        }
    }

private:
    std::string_view text_;
    std::string_view what_;
    bool ignoreCase_;
    bool utf8_;
    char lower_ = 0, upper_ = 0;
    bool twoFirsts_ = false;
    bool fresh_ = true;
    std::size_t nextLower_ = 0, nextUpper_ = 0; // found so far; below from means "look again"
    BoundaryTracker boundary_;
};

} // namespace

std::string ToLowerAscii(std::string_view text) {
    std::string out(text);
    const std::size_t size = out.size();
    for (std::size_t i = 0; i < size;) {
        // Eight bytes without a high bit are eight single-byte characters:
        // fold them together.
        if (i + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, out.data() + i, 8);
            if ((word & kHighBits) == 0) {
                const std::uint64_t atLeastA = word + kEach * (0x80 - 'A');
                const std::uint64_t pastZ = word + kEach * (0x80 - 'Z' - 1);
                word |= ((atLeastA & ~pastZ) & kHighBits) >> 2;
                std::memcpy(out.data() + i, &word, 8);
                i += 8;
                continue;
            }
        }
        const std::size_t len = CharLengthAt(out, i);
        if (len == 1)
            out[i] = AsciiLower(out[i]);
        i += len;
    }
    return out;
}

std::string ToUpperAscii(std::string_view text) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size();) {
        const std::size_t len = CharLengthAt(out, i);
        if (len == 1)
            out[i] = AsciiUpper(out[i]);
        i += len;
    }
    return out;
}

bool IsCharStart(std::string_view text, std::size_t index) {
    if (index == 0 || index >= text.size())
        return index == 0 || index == text.size();
    // Count the lead-range bytes right before index; the byte before them ends
    // a character, so they pair off from there.
    std::size_t run = 0;
    while (run < index && IsLeadByte(static_cast<unsigned char>(text[index - 1 - run])))
        ++run;
    return run % 2 == 0;
}

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

namespace {

// The first place at or after from where what stands (ASCII letters folded
// when fold) and accept agrees, found by scanning for what's byte k, one that
// folding leaves alone; npos when there is none.
template <typename Accept>
std::size_t ScanFor(std::string_view text, std::string_view what, std::size_t from, bool fold, std::size_t k,
                    Accept accept) {
    const std::size_t last = text.size() - what.size();
    const bool hasNext = k + 1 < what.size();
    const char next = hasNext ? AsciiLower(what[k + 1]) : 0;
    for (std::size_t i = from; i <= last; ++i) {
        const void* hit = std::memchr(text.data() + i + k, what[k], last + 1 - i);
        if (hit == nullptr)
            break;
        i = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) - k;
        // Most "<" of a page start another tag: the next byte tells.
        if (hasNext && AsciiLower(text[i + k + 1]) != next)
            continue;
        if (SameBytesAt(text, i, what, fold) && accept(i))
            return i;
    }
    return std::string_view::npos;
}

} // namespace

bool TextAt(std::string_view text, std::size_t index, std::string_view what, bool ignoreCase, bool utf8) {
    if (index > text.size() || what.size() > text.size() - index)
        return false;
    return utf8 ? SameBytesAt(text, index, what, ignoreCase) : SameAt(text, index, what, ignoreCase);
}

Pos FindText(std::string_view text, std::string_view what, Pos start, bool ignoreCase) {
    if (what.empty() || what.size() > text.size())
        return -1;
    const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start - 1);
    const bool fold = ignoreCase && HasSingleByteLetter(what, false);
    const std::size_t k = fold ? CaselessByte(what) : 0;
    std::size_t at;
    if (k != std::string_view::npos && IsAscii(what)) {
        // An ASCII byte always ends a character, so a match of ASCII bytes is
        // whole characters once its first byte begins one: one scan for a
        // byte, and the boundary test only where the rest matches too.
        BoundaryTracker boundary(text, from);
        at = ScanFor(text, what, from, fold, k, [&](std::size_t i) { return boundary.IsStart(i); });
    } else {
        at = ForwardSearch(text, what, ignoreCase).Next(from);
    }
    return at == std::string_view::npos ? -1 : static_cast<Pos>(at + 1);
}

Pos FindUtf8Text(std::string_view text, std::string_view what, Pos start, bool ignoreCase) {
    if (what.empty() || what.size() > text.size())
        return -1;
    const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start - 1);
    std::size_t at;
    if (!ignoreCase || !HasSingleByteLetter(what, true)) {
        at = text.find(what, from);
    } else if (const std::size_t k = CaselessByte(what); k != std::string_view::npos) {
        // A byte without case ("<", " ", "-"): one scan for it. Markup
        // searches are mostly of this kind and run once per tag, so the
        // general search's set-up would cost more than the scan.
        at = ScanFor(text, what, from, true, k, [](std::size_t) { return true; });
    } else {
        at = ForwardSearch(text, what, true, true).Next(from);
    }
    return at == std::string_view::npos ? -1 : static_cast<Pos>(at + 1);
}

Pos FindTextBackward(std::string_view text, std::string_view what, Pos end, bool ignoreCase) {
    if (what.empty() || what.size() > text.size())
        return -1;
    std::size_t limit = text.size(); // one past the last byte the match may use
    if (end >= 0)
        limit = std::min<std::size_t>(text.size(), static_cast<std::size_t>(end));
    if (limit < what.size())
        return -1;
    // Known stretch [runBegin, runEnd) of lead-range bytes with runBegin on a
    // boundary: positions inside it are boundaries at even distance. Caching it
    // keeps a walk through a long run of double-byte text linear.
    std::size_t runBegin = 1, runEnd = 0;
    for (std::size_t i = limit - what.size() + 1; i-- > 0;) {
        if (!SameAt(text, i, what, ignoreCase))
            continue;
        bool boundary;
        if (i >= runBegin && i <= runEnd) {
            boundary = (i - runBegin) % 2 == 0;
        } else {
            std::size_t b = i;
            while (b > 0 && IsLeadByte(static_cast<unsigned char>(text[b - 1])))
                --b;
            runBegin = b;
            runEnd = i;
            boundary = (i - b) % 2 == 0;
        }
        if (boundary)
            return static_cast<Pos>(i + 1);
    }
    return -1;
}

std::string ReplaceAllText(std::string_view text, std::string_view what, std::string_view with, bool ignoreCase,
                           int count) {
    if (what.empty() || what.size() > text.size())
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    ForwardSearch search(text, what, ignoreCase);
    std::size_t copied = 0;
    int done = 0;
    for (std::size_t at = search.Next(0); at != std::string_view::npos && (count < 1 || done < count);
         at = search.Next(copied)) {
        out.append(text.substr(copied, at - copied));
        out.append(with);
        copied = at + what.size();
        ++done;
    }
    out.append(text.substr(copied));
    return out;
}

std::string TrimSpaces(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    for (;;) {
        if (begin < end && text[begin] == ' ')
            ++begin;
        else if (begin + 1 < end && text[begin] == '\xA1' && text[begin + 1] == '\xA1')
            begin += 2;
        else
            break;
    }
    for (;;) {
        if (end > begin && text[end - 1] == ' ')
            --end;
        // A1 A1 at the end is a full-width space only when it starts on a
        // character boundary (A1 is also a valid second byte).
        else if (end >= begin + 2 && text[end - 1] == '\xA1' && text[end - 2] == '\xA1' &&
                 IsCharStart(text.substr(begin, end - begin), end - 2 - begin))
            end -= 2;
        else
            break;
    }
    return std::string(text.substr(begin, end - begin));
}

long long ToInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        if (value > (LLONG_MAX - digit) / 10)
            return negative ? LLONG_MIN : LLONG_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

std::vector<std::string> SplitText(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    if (text.empty())
        return pieces;
    if (separator.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }
    std::size_t from = 0;
    for (;;) {
        const Pos at = FindText(text, separator, static_cast<Pos>(from + 1));
        if (at < 0) {
            if (from < text.size())
                pieces.emplace_back(text.substr(from));
            break;
        }
        const auto index = static_cast<std::size_t>(at - 1);
        pieces.emplace_back(text.substr(from, index - from));
        from = index + separator.size();
    }
    return pieces;
}

} // namespace lilan
