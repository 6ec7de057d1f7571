#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lilan {

class SettingsStore;

// Values of the program's maker: where it searches and which links it shows.
// Read from a section of the settings file that the program never writes;
// the batch command takes them as options.
struct Deployment {
    std::string searchHost = "www.baidu.com";    // [http[s]://]host[:port] of the web search (see SearchHostFrom)
    std::string ownDomain = "baidu.com";         // rows on this domain are matched by their page title
    std::string experienceSubdomain = "jingyan"; // ...unless their host holds this name
    std::string browserSearchHost = "www.baidu.com";
    std::string homeAddress;    // logo button
    std::string productAddress; // 软件主页
    std::string contactText;    // caption of the contact link
    std::string contactAddress;
    std::string tutorialAddress;   // named in the help text
    int requestTimeoutSeconds = 0; // search requests; 0 keeps the client's fixed defaults
    // When the engine asks for verification: the first cool-down, its upper
    // bound while it doubles, and how many one request may wait out.
    int cooldownSeconds = 60;
    int cooldownMaxSeconds = 960;
    int cooldowns = 4;
    int intervalJitterPercent = 30; // the pause between requests varies by ± this much
};

// Reads the maker's values from their own section of the settings file
// ("部署"); missing keys, and a search host that SearchHostFrom refuses, keep
// the values deployment already holds. The numbers ("验证冷却秒数",
// "验证冷却上限秒数", "验证冷却次数", "访问间隔浮动") are kept within sane bounds.
void LoadDeployment(SettingsStore& settings, Deployment& deployment);

// A search host as the user gives it: host[:port], alone or after "http://" or
// "https://" (any case; a search without scheme goes over http). Returns it
// with the scheme in lower case and without a trailing "/", or nothing when
// the text is not such a host.
std::optional<std::string> SearchHostFrom(std::string_view text);

} // namespace lilan
