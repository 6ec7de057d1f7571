#pragma once

#include <functional>
#include <string>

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
    Caption* poolState = nullptr;    // shows the proxies' state when given
    // When given, only the rows it accepts are checked (resuming a run); the
    // others keep their result.
    std::function<bool(int row)> rowWanted{};
};

// The result text of a finished row, as the run writes it.
std::string RowResultText(const QueryOptions& options, const RowCheck& row);

// Handler of the start button: starts a run, or asks the running one to stop.
void RunQuery(AppState& app, QueryWindow& window);

} // namespace lilan
