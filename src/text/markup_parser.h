#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/text_basics.h"

namespace lilan {

// Program text, or UTF-8 as a page came (see MarkupParser::LoadMarkup).
enum class MarkupEncoding { ProgramText, Utf8 };

// Finds elements in markup without building a tree: "<" and the tag name at
// a name boundary, attribute tests on the opening tag, and the closing tag
// found by counting nested opening and closing tags of the same name.
// Lists (tags, names, values, wordList) are separated by "|". Case is
// ignored for ASCII letters only; element texts keep their case as written.
// Searches let window events run now and then, so a window handler may run
// in the middle of one; it must not use the same parser.
class MarkupParser {
public:
    // Collects every matching element of each tag in turn (all elements when
    // tags is empty) and returns how many were found. Elements nested in a
    // found element are found too.
    int FindAll(std::string_view markup, std::string_view tags = {}, std::string_view names = {},
                std::string_view values = {}, std::string_view wordList = {}, bool contains = false,
                bool allAttributes = false, bool ignoreCase = true, bool innerOnly = false,
                bool letterTagsOnly = false);

    // Takes markup over (no copy when it is moved in) for FindAllLoaded. UTF-8
    // markup, a page as it came, is searched byte by byte and only the found
    // elements are converted to program text; filters a byte search cannot
    // answer for (no tag, words, values that are not ASCII) convert it whole
    // first.
    void LoadMarkup(std::string markup, MarkupEncoding encoding = MarkupEncoding::ProgramText);

    // FindAll on the markup loaded last.
    int FindAllLoaded(std::string_view tags = {}, std::string_view names = {}, std::string_view values = {},
                      std::string_view wordList = {}, bool contains = false, bool allAttributes = false,
                      bool ignoreCase = true, bool innerOnly = false, bool letterTagsOnly = false);

    // The markup loaded last, as program text.
    std::string MarkupText() const;

    // Found element n (1-based) as program text, with its equals signs closed
    // up unless raw; empty outside 1..FoundCount().
    std::string FoundElement(int n, bool raw = false) const;
    int FoundCount() const;

    // One element of markup: the index-th matching one (index 1 or more) or
    // the first. With index -1 it collects like FindAll instead (appending to
    // the found elements with append) and returns their count as text. An
    // element whose closing tag is missing is its opening tag alone.
    std::string FindElement(std::string_view markup, std::string_view tag = {}, std::string_view names = {},
                            std::string_view values = {}, std::string_view wordList = {}, bool contains = false,
                            bool allAttributes = false, int index = 0, bool ignoreCase = true, bool innerOnly = false,
                            bool letterTagsOnly = false, bool raw = false, bool append = false);

    // One element wanted by FindFirstElement: a tag (not empty) and the
    // attribute filters of FindElement.
    struct ElementQuery {
        std::string_view tag;
        std::string_view names = {};
        std::string_view values = {};
    };

    // Element queries made ready once, for many FindFirstElement calls.
    class ElementQueries {
    public:
        explicit ElementQueries(std::span<const ElementQuery> queries);
        ~ElementQueries();

    private:
        friend class MarkupParser;
        struct Wanted;
        std::vector<Wanted> wanted_;
        bool usable_ = true; // false when a tag is empty
    };

    // What FindElement(markup, q.tag, q.names, q.values) gives for the first
    // query q that finds an element, all of them sought in one pass; empty
    // when none does.
    std::string FindFirstElement(std::string_view markup, const ElementQueries& queries) const;

    // Value of attribute name as written in markup (quoted with " or ', or
    // bare up to a space or ">"), trimmed; empty when absent.
    std::string Attribute(std::string_view markup, std::string_view name) const;

    // Every "=" with up to ten blanks or ideographic spaces on either side
    // becomes a bare "=".
    std::string NormalizeEquals(std::string_view text) const;

private:
    struct Filters;

    std::string ToProgramText(std::string_view piece) const;
    int CollectTag(std::string_view tag, const Filters& filters, bool ignoreCase, bool innerOnly, bool letterTagsOnly);

    // Found element i covers bytes foundStarts_[i] up to (not including)
    // foundEnds_[i] of markup_, 1-based.
    std::vector<Pos> foundStarts_;
    std::vector<Pos> foundEnds_;
    std::string markup_;
    MarkupEncoding encoding_ = MarkupEncoding::ProgramText;
};

// Characters as a reader counts them: an ASCII byte, a double-byte character
// and a CR LF pair are one character each.
Pos CharCount(std::string_view text);

// The first n characters; a negative n keeps all but the last -n.
std::string LeftChars(std::string_view text, Pos n);

} // namespace lilan
