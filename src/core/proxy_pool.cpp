#include "core/proxy_pool.h"

#include <algorithm>
#include <ctime>
#include <random>

#include "text/code_page.h"
#include "text/text_basics.h"
#include "window/event_pump.h"

namespace lilan {
namespace {

using std::chrono::milliseconds;

constexpr const char* kNoProxy = "-1"; // FetchPage makes no proxy call

RunClock& InstalledClock() {
    static RunClock clock;
    return clock;
}

milliseconds Now() {
    if (const RunClock& clock = InstalledClock())
        return clock();
    return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

// Whole seconds, rounded up: "1 秒" until the wait is over.
long long SecondsLeft(milliseconds left) {
    return (left.count() + 999) / 1000;
}

// Waits ms in steps of a second. The steps are counted rather than the clock
// read again, so a sleeper that does not really sleep still ends the wait.
void Wait(long long ms, Caption& caption, bool cooling, const int& stop) {
    static const std::string head = Cp936("等待验证解除 "), tail = Cp936(" 秒");
    const std::string before = caption.Text();
    while (ms > 0 && stop == 0) {
        if (cooling)
            caption.SetText(head + std::to_string(SecondsLeft(milliseconds(ms))) + tail);
        const long long step = std::min<long long>(ms, 1000);
        PauseWithEvents(static_cast<int>(step), stop);
        ms -= step;
    }
    if (cooling && stop == 0)
        caption.SetText(before);
}

std::string ClockText(milliseconds at) {
    const auto wall = std::chrono::system_clock::now() + (at - Now());
    const std::time_t t = std::chrono::system_clock::to_time_t(wall);
    std::tm local{};
    localtime_r(&t, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

} // namespace

RunClock InstallRunClock(RunClock clock) {
    RunClock previous = std::move(InstalledClock());
    InstalledClock() = std::move(clock);
    return previous;
}

int JitteredMs(int ms, int percent) {
    percent = std::clamp(percent, 0, 100);
    if (ms <= 0 || percent == 0)
        return ms;
    static std::mt19937 generator{std::random_device{}()};
    const int spread = static_cast<int>(static_cast<long long>(ms) * percent / 100);
    return std::uniform_int_distribution<int>(ms - spread, ms + spread)(generator);
}

ProxyPool::ProxyPool(bool useProxy, std::string_view proxyText, const Deployment& deployment)
    : useProxy_(useProxy), proxyText_(proxyText), deployment_(deployment) {
    if (useProxy) {
        for (const std::string& piece : SplitText(proxyText, ";")) {
            const std::string proxy = TrimSpaces(piece);
            if (!proxy.empty())
                members_.push_back(Member{proxy});
        }
        proxies_ = !members_.empty();
    }
    if (members_.empty())
        members_.push_back(Member{useProxy ? TrimSpaces(proxyText) : std::string(kNoProxy)});
}

bool ProxyPool::Matches(bool useProxy, std::string_view proxyText) const {
    return useProxy == useProxy_ && (!useProxy || proxyText == proxyText_);
}

milliseconds ProxyPool::ReadyAt(const Member& m) const {
    return m.lastAsked.count() < 0 ? m.readyAt : std::max(m.readyAt, m.lastAsked + m.gap);
}

int ProxyPool::TakeTurn(Caption& caption, const int& stop) {
    if (stop != 0)
        return -1;
    // The member whose wait ends first; ties go to the next one in turn.
    std::size_t best = next_;
    for (std::size_t k = 1; k < members_.size(); ++k) {
        const std::size_t i = (next_ + k) % members_.size();
        if (ReadyAt(members_[i]) < ReadyAt(members_[best]))
            best = i;
    }
    Member& m = members_[best];
    const milliseconds wait = ReadyAt(m) - Now();
    if (wait.count() > 0) {
        Wait(wait.count(), caption, m.resting, stop);
        if (stop != 0)
            return -1;
    }
    m.resting = false;
    m.lastAsked = Now();
    current_ = static_cast<int>(best);
    next_ = (best + 1) % members_.size();
    Show();
    return current_;
}

void ProxyPool::Pace(int ms, const int& stop) {
    ms = JitteredMs(ms, deployment_.intervalJitterPercent);
    if (members_.size() == 1) {
        PauseWithEvents(ms, stop);
        return;
    }
    Member& m = members_[static_cast<std::size_t>(current_)];
    m.readyAt = std::max(m.readyAt, Now() + milliseconds(ms));
}

void ProxyPool::Answered(int member) {
    Member& m = members_[static_cast<std::size_t>(member)];
    m.refusalsInARow = 0;
    ++m.answeredSinceRest;
}

void ProxyPool::Refused(int member) {
    Member& m = members_[static_cast<std::size_t>(member)];
    ++m.failures;
    if (deployment_.cooldowns <= 0) {
        Show();
        return; // no cool-downs: the refusal is an ordinary failure
    }
    ++m.refusalsInARow;
    const milliseconds first(std::max(1, deployment_.cooldownSeconds) * 1000LL);
    const milliseconds most(std::max(deployment_.cooldownSeconds, deployment_.cooldownMaxSeconds) * 1000LL);
    milliseconds cooldown = first;
    for (int n = 1; n < m.refusalsInARow && cooldown < most; ++n)
        cooldown *= 2;
    cooldown = std::min(cooldown, most);
    // It was let through answeredSinceRest times before the refusal: from
    // now on it asks a little slower than that many per cool-down.
    if (m.answeredSinceRest > 0)
        m.gap = std::max(first * 105 / 100 / m.answeredSinceRest, m.gap * 3 / 2);
    m.answeredSinceRest = 0;
    m.readyAt = Now() + cooldown;
    m.resting = true;
    Show();
}

int ProxyPool::RefusalsAllowed() const {
    return std::max(0, deployment_.cooldowns) * static_cast<int>(members_.size());
}

std::string ProxyPool::StateText() const {
    if (!proxies_)
        return {};
    std::string text;
    const milliseconds now = Now();
    for (std::size_t i = 0; i < members_.size(); ++i) {
        const Member& m = members_[i];
        std::string state;
        if (m.resting && m.readyAt > now)
            state = Cp936("休息至 ") + ClockText(m.readyAt);
        else
            state = static_cast<int>(i) == current_ ? Cp936("使用中") : Cp936("可用");
        // The server only: a password has no place on the screen.
        const std::string server = m.proxy.substr(0, m.proxy.find(','));
        if (!text.empty())
            text += '\n';
        text += server + " " + state + Cp936("，失败 ") + std::to_string(m.failures) + Cp936(" 次");
    }
    return text;
}

void ProxyPool::Show() const {
    if (display_)
        display_->SetText(StateText());
}

} // namespace lilan
