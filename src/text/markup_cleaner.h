#pragma once

#include <string>
#include <string_view>

namespace lilan {

// Turns markup, or text taken out of it, into plain text. The operations
// used on every result page are direct loops: linear in the text, with no
// engine limit that could cut them short.
class MarkupCleaner {
public:
    // Removes lines made only of spaces, ideographic spaces and tabs (with
    // their line break) and those characters at the start and end of every
    // line. A line ends at CR LF, LF or a lone CR. With apply false, returns
    // the operation's pattern instead.
    std::string TrimLines(std::string_view text, bool apply = true) const;

    // Every tag removed, as replacing each match of "<[\s\S]+?>" by nothing
    // would: a "<", at least one character, the next ">".
    std::string RemoveTags(std::string_view text) const;
};

} // namespace lilan
