#include <QApplication>
#include <QIcon>

#include "core/app_state.h"
#include "core/memory_reuse.h"
#include "core/query_run.h"
#include "history/history_path.h"
#include "history/resume_plan.h"
#include "settings/settings_path.h"
#include "settings/settings_store.h"
#include "shell/main_window.h"
#include "shell/qt_event_pump.h"
#include "shell/qt_text.h"
#include "shell/qt_translations.h"
#include "shell/single_instance.h"
#include "shell/tray_icon.h"

// Start-up and shutdown of the desktop program. The command line is not read.
int main(int argc, char* argv[]) {
    lilan::KeepFreedMemoryForReuse();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lilan-rank"));
    QGuiApplication::setDesktopFileName(QStringLiteral("lilan-rank"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/lilan/app.svg")));
    lilan::InstallQtTranslations(app);
    // The window says when the program ends: hiding it to the tray does not.
    QApplication::setQuitOnLastWindowClosed(false);

    lilan::AppState state; // the settings store (not yet open), then the web client
    const std::string settingsPath =
        lilan::SettingsPath(QCoreApplication::applicationDirPath().toStdString(), state.productName);
    lilan::SingleInstance instance(lilan::ToQString(settingsPath));
    if (!instance.Claim())
        return 0; // the running copy has been asked to show its window instead
    lilan::QtEventPump pump;
    state.settings->OpenFile(settingsPath);
    lilan::LoadDeployment(*state.settings, state.deployment);
    {
        lilan::MainWindowSetup setup;
        setup.productName = state.productName;
        setup.deployment = state.deployment;
        setup.settings = state.settings.get();
        // The window's runs are kept like the batch command's, so that one that
        // was stopped or failed can be resumed.
        std::string problem;
        const auto history = lilan::HistoryStore::Open(
            lilan::HistoryPath(QCoreApplication::applicationDirPath().toStdString(), state.productName),
            lilan::HistoryStore::Access::ReadWrite, problem);
        const auto recorder = history ? std::make_unique<lilan::HistoryRecorder>(*history, nullptr) : nullptr;
        setup.runQuery = [&state, &recorder](lilan::QueryWindow& window) {
            window.recorder = recorder.get();
            lilan::RunQuery(state, window);
        };
        if (history) {
            setup.undoneRows = [&history](const lilan::ResultsList& list) {
                lilan::ResumePlan plan;
                std::string why;
                return lilan::PlanResume(*history, list, plan, why) ? plan.undone : 0;
            };
            setup.resumeQuery = [&state, &history, &recorder](lilan::QueryWindow& window) {
                std::string why;
                if (lilan::PrepareResumedRun(*history, recorder.get(), window, why)) {
                    window.recorder = recorder.get();
                    lilan::RunQuery(state, window);
                }
                window.rowWanted = nullptr; // the start button checks every row
                recorder->Resumes(0);
            };
        }
        lilan::MainWindow window(std::move(setup));
        QObject::connect(&window, &lilan::MainWindow::programEnds, &app, &QCoreApplication::quit, Qt::QueuedConnection);
        QObject::connect(&instance, &lilan::SingleInstance::anotherCopyStarted, &window,
                         [&window] { lilan::BringToFront(window); });
        window.show();
        QApplication::exec();
    }
    return 0; // the shared state goes in its own order, then the application
}
