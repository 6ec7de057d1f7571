/*
 * Fills a Deployment from the settings section 部署, where each read falls back to the value already
 * in the struct. It also validates a search host given as text. Text keys are read through member
 * pointers. The search host read from settings must pass SearchHostFrom, or the value held before
 * the read is kept. Number keys take effect only when their text is all digits, and they are
 * clamped to a fixed range.
 */
#include "core/deployment.h"

#include <algorithm>
#include <utility>

#include "settings/settings_store.h"
#include "text/code_page.h"
#include "text/text_basics.h"

namespace lilan {

void LoadDeployment(SettingsStore& settings, Deployment& deployment) {
    const std::pair<const char*, std::string Deployment::*> keys[] = {
        {"搜索主机", &Deployment::searchHost},
        {"本站域名", &Deployment::ownDomain},
        {"经验子域名", &Deployment::experienceSubdomain},
        {"浏览器搜索主机", &Deployment::browserSearchHost},
        {"主页地址", &Deployment::homeAddress},
        {"软件主页地址", &Deployment::productAddress},
        {"联系文字", &Deployment::contactText},
        {"联系地址", &Deployment::contactAddress},
        {"教程地址", &Deployment::tutorialAddress},
    };
    // Saved so that an unusable setting cannot replace the host that was held before the reads.
    const std::string givenHost = deployment.searchHost;
    // The reads below give only a key, so the section is set before any of them.
    settings.SetSection(Cp936("部署"));
    for (const auto& [key, field] : keys)
        deployment.*field = settings.ReadText(Cp936(key), deployment.*field);
    deployment.searchHost = SearchHostFrom(deployment.searchHost).value_or(givenHost);

    struct NumberKey {
        const char* key;
        int Deployment::*field;
        int low, high;
    };
    const NumberKey numbers[] = {
        {"验证冷却秒数", &Deployment::cooldownSeconds, 1, 86400},
        {"验证冷却上限秒数", &Deployment::cooldownMaxSeconds, 1, 86400},
        {"验证冷却次数", &Deployment::cooldowns, 0, 100},
        {"访问间隔浮动", &Deployment::intervalJitterPercent, 0, 100},
    };
    for (const NumberKey& n : numbers) {
        const std::string text = settings.ReadText(Cp936(n.key), std::string());
        // Only unsigned digit strings count; empty, signed or other text leaves the field
        // unchanged. For example, 90000 for 验证冷却秒数 is clamped to 86400.
        if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos)
            deployment.*n.field = static_cast<int>(std::clamp<long long>(ToInteger(text), n.low, n.high));
    }
}

std::optional<std::string> SearchHostFrom(std::string_view text) {
    std::string scheme;
    for (const std::string_view prefix : {"http://", "https://"}) {
        if (text.size() > prefix.size() && ToLowerAscii(text.substr(0, prefix.size())) == prefix) {
            scheme = prefix;
            text.remove_prefix(prefix.size());
            break;
        }
    }
    if (!scheme.empty() && text.ends_with('/'))
        text.remove_suffix(1);
    std::string_view host = text, port;
    // A bracketed literal allows only hex digits, colons and dots inside the brackets, followed by
    // nothing or by a colon and a non-empty port.
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = text.substr(1, close - 1);
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':'))
            return std::nullopt;
        port = rest.empty() ? rest : rest.substr(1);
        if (host.empty() || host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos)
            return std::nullopt;
        if (!rest.empty() && port.empty())
            return std::nullopt;
    } else {
        const auto colon = text.find(':');
        if (colon != std::string_view::npos) {
            host = text.substr(0, colon);
            port = text.substr(colon + 1);
            if (port.empty())
                return std::nullopt;
        }
        constexpr std::string_view kHostChars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_";
        if (host.empty() || host.find_first_not_of(kHostChars) != std::string_view::npos)
            return std::nullopt;
    }
    if (!port.empty()) {
        if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        const long long number = ToInteger(port);
        if (number < 1 || number > 65535)
            return std::nullopt;
    }
    return scheme + std::string(text);
}

} // namespace lilan
