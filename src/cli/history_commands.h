#pragma once

#include <memory>
#include <string>
#include <vector>

#include "history/history_recorder.h"
#include "history/history_store.h"

namespace lilan {

// The history that a check run records into: file, or the default one beside
// the settings when file is empty. When it cannot be opened, both are null and
// a one-line warning has gone to standard error.
struct CheckHistory {
    std::unique_ptr<HistoryStore> store;
    std::unique_ptr<HistoryRecorder> recorder;
};
CheckHistory OpenCheckHistory(const std::string& file);

// The usage lines of the three commands below.
const char* HistoryUsage();

// "history", "changes" and "report"; args[0] is the command. Returns the exit
// code: 0 done, 1 the history or the output could not be read or written, 2
// bad usage.
int HistoryCommand(const std::vector<std::string>& args);
int ChangesCommand(const std::vector<std::string>& args);
int ReportCommand(const std::vector<std::string>& args);

} // namespace lilan
