#pragma once

#include "core/app_state.h"
#include "core/run_recorder.h"
#include "window/window.h"

namespace lilan {

// What the query run touches of the window.
struct QueryWindow {
    ResultsList& list;
    const QueryOptions& options;
    Caption& startButton;
    Dialogs& dialogs;
    RunRecorder* recorder = nullptr; // told of every finished row when given
    std::string source = "window";   // where the run came from, for the recorder
};

// Handler of the start button: starts a run, or asks the running one to stop.
void RunQuery(AppState& app, QueryWindow& window);

} // namespace lilan
