#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/deployment.h"
#include "window/window.h"

namespace lilan {

using RunClock = std::function<std::chrono::milliseconds()>;

// The clock of cool-downs and per-proxy pauses; nullptr restores the steady
// clock. Tests step a fake one from their Sleeper. Returns the previous one
// (empty for the steady clock).
RunClock InstallRunClock(RunClock clock);

// The proxies of one run ("server[,user,password]" separated by ";"), or the
// one direct address when none is given. Requests go to the members in turn;
// a member that the engine asked for verification, or that could not be
// reached, rests for its own cool-down while the others go on. Each member
// keeps its own pause between requests, so N members ask N times as often.
class ProxyPool {
public:
    // proxyText is used only when useProxy is set; an empty text then means
    // the client's default proxy configuration, as a single proxy did.
    ProxyPool(bool useProxy, std::string_view proxyText, const Deployment& deployment);

    // Whether the pool is still the one for these option values.
    bool Matches(bool useProxy, std::string_view proxyText) const;

    // Waits until a member may ask (showing "等待验证解除 N 秒" on caption
    // while the whole pool rests) and returns it; -1 when stop became set.
    int TakeTurn(Caption& caption, const int& stop);
    // The FetchPage proxy argument of member ("-1": none).
    const std::string& Proxy(int member) const { return members_[static_cast<std::size_t>(member)].proxy; }

    // The pause of the run after member's request: ±jitter around ms. With
    // one member the run waits now (its own rhythm); with several, only the
    // member waits before its next request.
    void Pace(int ms, const int& stop);

    void Answered(int member);
    // The engine asked for verification (or, for a proxy, it could not be
    // reached): the member rests for its cool-down, doubling while it keeps
    // failing, and slows down to the pace it was allowed. With no cool-downs
    // set, only its failures are counted.
    void Refused(int member);

    // How many refusals one request may meet before it fails.
    int RefusalsAllowed() const;
    bool HasProxies() const { return proxies_; }

    // One line per member: in use, resting until, failures. Empty without
    // proxies.
    std::string StateText() const;
    void ShowStateOn(Caption* display) { display_ = display; }

private:
    struct Member {
        std::string proxy;
        std::chrono::milliseconds readyAt{0};    // its pause or cool-down ends
        std::chrono::milliseconds lastAsked{-1}; // when it last sent a request
        std::chrono::milliseconds gap{0};        // the pace the engine allowed it
        int answeredSinceRest = 0;
        int refusalsInARow = 0;
        int failures = 0;
        bool resting = false;
    };

    std::chrono::milliseconds ReadyAt(const Member& m) const;
    void Show() const;

    bool useProxy_;
    std::string proxyText_;
    bool proxies_ = false;
    Deployment deployment_;
    std::vector<Member> members_;
    std::size_t next_ = 0;
    int current_ = 0;
    Caption* display_ = nullptr;
};

// ms varied by ±percent, uniformly, so the mean stays ms.
int JitteredMs(int ms, int percent);

} // namespace lilan
