#pragma once

#include <string>
#include <string_view>

namespace lilan {

enum class HtmlQuotes { Escape, Keep };

// "&", "<", ">" and (unless quotes is Keep, for element text) '"' as
// character references. Serves program text and UTF-8 alike: the four are
// ASCII bytes, below any second byte of a double-byte character.
std::string HtmlEscape(std::string_view text, HtmlQuotes quotes = HtmlQuotes::Escape);

} // namespace lilan
