/*
 * Creates the program's single QApplication on the first call, with the offscreen platform and
 * test-mode paths set before it is built.
 */
#include "bench_app.h"

#include <QStandardPaths>

namespace lilan::bench {

QApplication& BenchApp() {
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QStandardPaths::setTestModeEnabled(true);
        // Static because QApplication keeps references to argc and argv for as long as it lives.
        static int argc = 1;
        static char name[] = "shell_bench";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv); // lives until the process ends
    }();
    return *app;
}

} // namespace lilan::bench
