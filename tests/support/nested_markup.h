#pragma once

#include <string>

namespace lilan::test {

// depth <div class="r"> elements nested around "x", each closed: the deepest
// nesting the parser is held to, shared by its test and its benchmark.
std::string NestedDivs(int depth);

} // namespace lilan::test
