/*
 * Creates the program's single QApplication on the first call and returns that same one on every
 * later call.
 */
#include "support/offscreen_app.h"

#include <QStandardPaths>

#include "shell/qt_translations.h"

namespace lilan::test {

QApplication& OffscreenApp() {
    static QApplication* app = [] {
        // Set before the QApplication is built, because the platform is chosen when it is
        // constructed.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QStandardPaths::setTestModeEnabled(true);
        // Static because QApplication keeps referring to argc and argv after construction.
        static int argc = 1;
        static char name[] = "lilan-offscreen";
        static char* argv[] = {name, nullptr};
        auto* app = new QApplication(argc, argv); // lives until the process ends
        InstallQtTranslations(*app);
        return app;
    }();
    return *app;
}

} // namespace lilan::test
