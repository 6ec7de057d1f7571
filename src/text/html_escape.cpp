#include "text/html_escape.h"

#include "text/text_basics.h"

namespace lilan {
namespace {

// The lowest second byte of a double-byte character.
constexpr unsigned char kLowestTrailByte = 0x40;

} // namespace

std::string HtmlEscape(std::string_view text, HtmlQuotes quotes) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A lead byte takes its second byte along only when that can be one, so
        // a broken character (or UTF-8) never hides a "<" behind it.
        if (IsLeadByte(static_cast<unsigned char>(c)) && i + 1 < text.size() &&
            static_cast<unsigned char>(text[i + 1]) >= kLowestTrailByte) {
            out += c;
            out += text[++i];
            continue;
        }
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += quotes == HtmlQuotes::Escape ? "&quot;" : "\"";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace lilan
