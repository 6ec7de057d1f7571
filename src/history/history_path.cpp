/*
 * Derives the history database path from the settings path: the path is converted with
 * GbkToUtf8Text, a trailing ".ini" is dropped and ".db" is added, so "dir/app.ini" becomes
 * "dir/app.db".
 */
#include "history/history_path.h"

#include "settings/settings_path.h"
#include "text/code_page.h"

namespace lilan {

std::string HistoryPath(const std::string& executableDir, std::string_view productName) {
    std::string path = GbkToUtf8Text(SettingsPath(executableDir, productName));
    const std::string ini = ".ini";
    if (path.size() >= ini.size() && path.compare(path.size() - ini.size(), ini.size(), ini) == 0)
        path.resize(path.size() - ini.size());
    return path + ".db";
}

} // namespace lilan
