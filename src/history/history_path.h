#pragma once

#include <string>
#include <string_view>

namespace lilan {

// The history file (UTF-8 path): productName + ".db" in the folder that
// SettingsPath picks for the settings file.
std::string HistoryPath(const std::string& executableDir, std::string_view productName);

} // namespace lilan
