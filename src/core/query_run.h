#pragma once

#include "core/app_state.h"
#include "window/window.h"

namespace lilan {

// What the query run touches of the window.
struct QueryWindow {
    ResultsList& list;
    const QueryOptions& options;
    Caption& startButton;
    Dialogs& dialogs;
};

// Handler of the start button: starts a run, or asks the running one to stop.
void RunQuery(AppState& app, QueryWindow& window);

} // namespace lilan
