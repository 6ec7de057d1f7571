#include "core/app_state.h"

#include "net/web_client.h"
#include "settings/settings_store.h"
#include "text/code_page.h"

namespace lilan {

// The client creates its component on construction; one that cannot be
// created is not reported, its fetches then give empty results.
AppState::AppState() : settings(std::make_unique<SettingsStore>()), web(std::make_unique<WebClient>()) {
    productName = Cp936("栎澜排名通");
}

AppState::~AppState() {
    productName.clear();
    settings.reset();
    web.reset();
    echoedTitle.clear();
}

} // namespace lilan
