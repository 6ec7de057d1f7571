/*
 * Builds depth nested elements around a single x: depth 2 gives two opening tags, the x, then two
 * closing tags, and a depth of 0 or less gives just x.
 */
#include "support/nested_markup.h"

namespace lilan::test {

std::string NestedDivs(int depth) {
    std::string markup;
    for (int i = 0; i < depth; ++i)
        markup += "<div class=\"r\">";
    markup += "x";
    for (int i = 0; i < depth; ++i)
        markup += "</div>";
    return markup;
}

} // namespace lilan::test
