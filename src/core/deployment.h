#pragma once

#include <string>

namespace lilan {

class SettingsStore;

// Values of the program's maker: where it searches and which links it shows.
// Read from a section of the settings file that the program never writes;
// the batch command takes them as options.
struct Deployment {
    std::string searchHost = "www.baidu.com";    // host[:port] of the web search ("http://" + host + "/s?...")
    std::string ownDomain = "baidu.com";         // rows on this domain are matched by their page title
    std::string experienceSubdomain = "jingyan"; // ...unless their host holds this name
    std::string browserSearchHost = "www.baidu.com";
    std::string homeAddress;    // logo button
    std::string productAddress; // 软件主页
    std::string contactText;    // caption of the contact link
    std::string contactAddress;
    std::string tutorialAddress;   // named in the help text
    int requestTimeoutSeconds = 0; // search requests; 0 keeps the client's fixed defaults
};

// Reads the maker's values from their own section of the settings file
// ("部署"); missing keys keep the values deployment already holds.
void LoadDeployment(SettingsStore& settings, Deployment& deployment);

} // namespace lilan
