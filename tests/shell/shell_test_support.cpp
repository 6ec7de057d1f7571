#include "shell_test_support.h"

// Fontconfig keeps its caches for the life of the process; under the leak
// checker that is not ours to answer for.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}
