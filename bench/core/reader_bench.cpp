// Reading one real-size result page: the fetch from a simulator on loopback,
// decoding, finding the entries and the first pass over all of them (the
// site stands last on the page). The simulator answers on threads of its own,
// so the CPU time shown is the reader's thread alone.
#include <benchmark/benchmark.h>

#include <string>

#include "core/app_state.h"
#include "core/memory_reuse.h"
#include "core/result_page_reader.h"
#include "search_simulator.h"
#include "text/code_page.h"

namespace {

// Every override returns a constant: a page limit of "1", an interval of "0", no proxy, and false
// for each mode switch, so the reader runs the plainest query.
class Options : public lilan::QueryOptions {
public:
    bool InclusionOnly() const override { return false; }
    bool Descriptive() const override { return false; }
    std::string PageLimitText() const override { return "1"; }
    std::string IntervalText() const override { return "0"; }
    bool UseProxy() const override { return false; }
    std::string ProxyText() const override { return {}; }
    bool RankedOnly() const override { return false; }
    bool AlwaysAddress() const override { return false; }
    bool NewWindow() const override { return false; }
    bool UnrankedOnly() const override { return false; }
};

// Holds its text in a string so that the reader can set and read a caption without a window.
class Button : public lilan::Caption {
public:
    std::string Text() const override { return text_; }
    void SetText(std::string_view text) override { text_ = text; }

private:
    std::string text_;
};

// The value arrives as state.range(0): kByMu turns on withMu and shows the site as MuOnly,
// kByTitle shows it as TitleOnly and matches by title, and kByShownAddress shows the plain
// address.
enum Variant { kByMu = 0, kByShownAddress = 1, kByTitle = 2 };

void BM_ReadResultPage(benchmark::State& state) {
    lilan::KeepFreedMemoryForReuse();
    const auto variant = static_cast<Variant>(state.range(0));
    lilan::sim::SimConfig config;
    config.sizeKb = 370;
    config.withMu = variant == kByMu;
    lilan::sim::RankedSite site;
    // The loop below checks for exactly 20, so these two values must change together.
    site.position = 20;
    site.address = "http://www.example.com";
    site.how = variant == kByMu      ? lilan::sim::ShowAs::MuOnly
               : variant == kByTitle ? lilan::sim::ShowAs::TitleOnly
                                     : lilan::sim::ShowAs::Shown;
    site.title = "示例网站";
    config.rankings["python"] = {site};
    lilan::sim::SearchSimulator simulator(config);
    // A negative port means the simulator could not listen.
    const int port = simulator.Start();
    if (port < 0) {
        state.SkipWithError("the simulator could not listen");
        return;
    }

    lilan::AppState app;
    app.deployment.searchHost = "127.0.0.1:" + std::to_string(port);
    Options options;
    Button button;
    lilan::ReaderContext context{app, options, button};
    // The title goes in only for kByTitle, converted with Cp936; the other variants pass an empty
    // title.
    const std::string title = variant == kByTitle ? lilan::Cp936("示例网站") : std::string();
    for (auto _ : state) {
        std::string keyword = "python";
        // Page 1, and the address without its scheme; title-keyword mode for kByTitle, address
        // mode for the other two, the Mu variant included.
        const int position =
            lilan::ReadResultPage(context, keyword, 1, "www.example.com", title,
                                  variant == kByTitle ? lilan::kModeTitleKeyword : lilan::kModeAddress);
        // A wrong position stops the benchmark with an error instead of timing a search that
        // fails.
        if (position != 20) {
            state.SkipWithError("the site was not found at its position");
            return;
        }
    }
}
BENCHMARK(BM_ReadResultPage)
    ->ArgName("by")
    ->Arg(kByMu)
    ->Arg(kByShownAddress)
    ->Arg(kByTitle)
    ->Unit(benchmark::kMicrosecond);

} // namespace
