/*
 * Test helpers that convert text between UTF-8 and code page 936, and that read a shared fixture
 * file by name from the folder that LILAN_SHARED_FIXTURES names.
 */
#include "support/gbk.h"

#include "files/whole_file.h"
#include "text/code_page.h"

namespace lilan::test {

std::string Gbk(std::string_view utf8) {
    return Utf8ToGbkText(utf8);
}
std::string Utf8(std::string_view gbk) {
    return GbkToUtf8Text(gbk);
}

std::string ReadSharedFixture(const char* name) {
#ifdef LILAN_SHARED_FIXTURES
    std::string bytes;
    ReadWholeFile(std::string(LILAN_SHARED_FIXTURES) + "/" + name, bytes);
    return bytes;
#else
    (void)name;
    // Without that folder, every fixture reads as empty.
    return {};
#endif
}

} // namespace lilan::test
