#pragma once

#include <memory>
#include <string>

#include "core/deployment.h"

namespace lilan {

class SettingsStore;
class WebClient;

// The process-wide state: one of each, created and released in a fixed order.
struct AppState {
    AppState();  // creates settings (unopened) and web (component created), in that order
    ~AppState(); // releases productName, settings (closing its file), web, echoedTitle, in that order
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    std::string productName; // "栎澜排名通"
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<WebClient> web;
    int stopRequested = 0;
    std::string echoedTitle;
    Deployment deployment;
};

} // namespace lilan
