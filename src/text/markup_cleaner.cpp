/*
 * Turns markup into plain text with two linear scans that step over code page 936 double-byte
 * characters as whole units. TrimLines walks line by line, keeps only the span from the first to
 * the last non-blank character of each line together with its line break, and drops lines with no
 * such character. RemoveTags copies the text between tags and skips each span from a "<" to its
 * closing ">".
 */
#include "text/markup_cleaner.h"

#include "text/code_page.h"
#include "text/text_basics.h"

namespace lilan {
namespace {

// Length of the blank (space, tab, ideographic space) at index, or 0.
std::size_t BlankLengthAt(std::string_view text, std::size_t index) {
    if (text[index] == ' ' || text[index] == '\t')
        return 1;
    // The length test comes first, so index + 1 is read only when a whole two-byte character
    // starts at index.
    if (CharLengthAt(text, index) == 2 && text[index] == '\xA1' && text[index + 1] == '\xA1')
        return 2;
    return 0;
}

std::size_t LineBreakLengthAt(std::string_view text, std::size_t index) {
    if (index >= text.size())
        return 0;
    // CR LF counts as two bytes, a lone CR or LF as one; at the end of the text it is 0, so a last
    // line without a break stays without one.
    return text[index] == '\r' && index + 1 < text.size() && text[index + 1] == '\n' ? 2 : 1;
}

} // namespace

std::string MarkupCleaner::TrimLines(std::string_view text, bool apply) const {
    // With apply false, text is ignored and the equivalent regular expression is returned, turned
    // into program text.
    if (!apply)
        return Cp936("^[　 \\t]*$(\\r\\n)|^[ 　\\t]+|[ 　\\t]+$");
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // contentBegin stays npos until a non-blank character is seen; contentEnd is one past the
        // last non-blank one. For "  ab \r\n" they are 2 and 4, giving "ab\r\n".
        std::size_t contentBegin = std::string_view::npos, contentEnd = 0;
        std::size_t end = i;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') {
            const std::size_t blank = BlankLengthAt(text, end);
            const std::size_t length = blank > 0 ? blank : CharLengthAt(text, end);
            if (blank == 0) {
                if (contentBegin == std::string_view::npos)
                    contentBegin = end;
                contentEnd = end + length;
            }
            end += length;
        }
        const std::size_t lineBreak = LineBreakLengthAt(text, end);
        // A blank line goes with its line break.
        if (contentBegin != std::string_view::npos) {
            out.append(text.substr(contentBegin, contentEnd - contentBegin));
            out.append(text.substr(end, lineBreak));
        }
        i = end + lineBreak;
    }
    return out;
}

std::string MarkupCleaner::RemoveTags(std::string_view text) const {
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (;;) {
        // "<" and ">" are never the second byte of a double-byte character.
        const std::size_t open = text.find('<', copied);
        // No ">" two or more bytes after this "<" means none after any later one.
        const std::size_t close = open == std::string_view::npos ? open : text.find('>', open + 2);
        // Reached when no "<" is left or a "<" has no later ">"; everything from copied on is kept
        // as it is.
        if (close == std::string_view::npos)
            break;
        out.append(text.substr(copied, open - copied));
        copied = close + 1;
    }
    out.append(text.substr(copied));
    return out;
}

} // namespace lilan
