#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim_config.h"

namespace lilan::sim {

// What one client of the simulator asked for so far.
struct ClientStats {
    std::string client; // "direct" for the search port, "proxy1", "proxy2", ... for the proxy ports
    int searches = 0;   // /s requests, refused ones included
    int links = 0;      // /link requests
    int blocked = 0;    // searches refused with the verification page for asking too often
};

// A local stand-in for the search engine: answers "/s?rn=20&word=...&pn=..."
// with generated result pages and "/link?url=TOKEN" with the redirect to the
// entry's real address, and can misbehave in the ways of SimConfig's faults.
// Like the engine, it turns away a client that searches too often
// (SimConfig::throttle); its proxy ports let one machine be several clients.
// Usable in-process by tests; the server runs on its own threads.
class SearchSimulator {
public:
    explicit SearchSimulator(SimConfig config);
    ~SearchSimulator();
    SearchSimulator(const SearchSimulator&) = delete;
    SearchSimulator& operator=(const SearchSimulator&) = delete;

    // Binds config.host (127.0.0.1 unless set otherwise), on config.port or an
    // ephemeral port when it is 0, and starts serving; then the proxies, each on
    // an ephemeral port. Returns the search port, or -1 when an address cannot
    // be bound. Start on a running simulator returns its port.
    int Start();
    // Wakes every stalled or delayed answer, closes the listener and joins the
    // server's threads. Safe to call twice; the destructor calls it.
    void Stop();

    // Takes the rankings, empty words, word faults and word pages of from;
    // requests answered after it returns see only the new ones.
    void ReplaceRankings(const SimConfig& from);

    int Port() const;
    // The proxies' ports, in the order of their client names.
    std::vector<int> ProxyPorts() const;
    const SimConfig& Config() const;

    // Requests seen so far, each "METHOD path?query" as it arrived, in order.
    int RequestCount() const;
    std::vector<std::string> RequestLog() const;
    void ClearRequestLog();
    // Every client, "direct" first; the same figures as the path /stats.
    std::vector<ClientStats> Stats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace lilan::sim
