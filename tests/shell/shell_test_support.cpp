#include "shell_test_support.h"

#include <QStandardPaths>

namespace lilan::test {

QApplication& TestApp() {
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QStandardPaths::setTestModeEnabled(true);
        static int argc = 1;
        static char name[] = "shell_tests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv); // lives until the process ends
    }();
    return *app;
}

} // namespace lilan::test

// Fontconfig keeps its caches for the life of the process; under the leak
// checker that is not ours to answer for.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}
