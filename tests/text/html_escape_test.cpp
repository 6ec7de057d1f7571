/*
 * Checks HtmlEscape in both quote modes: by default it escapes &, <, > and the double quote, with
 * HtmlQuotes::Keep the quote is left as it is, and a byte inside a double-byte character is never
 * taken for one of these four.
 */
#include <gtest/gtest.h>

#include "support/gbk.h"
#include "text/html_escape.h"

namespace lilan {
namespace {

using test::Gbk;

TEST(HtmlEscape, EscapesTheFourBytesOnlyOutsideDoubleByteCharacters) {
    struct Case {
        const char* name;
        std::string text, attribute, element;
    };
    // In the UTF-8 case, E4 and B8 read as one double-byte character, and AD cannot pair with the
    // following < (0x3C lies below every trail byte), so the < is still escaped, as it is after a
    // lone lead byte.
    const Case cases[] = {
        {"all four", "a&b<c>d\"e", "a&amp;b&lt;c&gt;d&quot;e", "a&amp;b&lt;c&gt;d\"e"},
        {"empty", "", "", ""},
        {"double-byte text", Gbk("中文<b>\""), Gbk("中文") + "&lt;b&gt;&quot;", Gbk("中文") + "&lt;b&gt;\""},
        {"lone lead byte before a tag", "\x81<i>", "\x81&lt;i&gt;", "\x81&lt;i&gt;"},
        {"lead byte at the end", "&\xFE", "&amp;\xFE", "&amp;\xFE"},
        {"UTF-8 text", "\xE4\xB8\xAD<\"", "\xE4\xB8\xAD&lt;&quot;", "\xE4\xB8\xAD&lt;\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HtmlEscape(c.text), c.attribute) << c.name;
        EXPECT_EQ(HtmlEscape(c.text, HtmlQuotes::Keep), c.element) << c.name;
    }
}

} // namespace
} // namespace lilan
