#pragma once

#include <string>
#include <string_view>

#include "core/app_state.h"
#include "window/window.h"

namespace lilan {

// ReadResultPage's answer when no attempt gave a readable result page (a
// failed fetch, an error or verification page): distinct from 0, "the site
// is not on this page".
constexpr int kPageUnreadable = -2;

enum ReaderMode : int { kModeAddress = 0, kModeTitleInclusion = 1, kModeTitleKeyword = 2 };

// How a result entry was recognised as the site.
enum class MatchKind { None, ShownAddress, Mu, Redirect, Title };

// Why a page could not be read (kPageUnreadable).
enum class FailureCause { None, Verification, HttpStatus, Connection, Unrecognised };

// What ReadResultPage saw beside the position it returns.
struct PageReading {
    int page = 0;                            // the result page that was read
    MatchKind how = MatchKind::None;         // set when an entry matched
    std::string entryAddress;                // the matching entry's mu, shown address or redirect target
    FailureCause cause = FailureCause::None; // set when the page was unreadable
    int httpStatus = 0;                      // with FailureCause::HttpStatus
};

class ProxyPool;

struct ReaderContext {
    AppState& app;
    const QueryOptions& options;
    Caption& startButton;
    // The run's proxies: with one, a verification page is waited out and the
    // requests go round its members. Without one, the proxy box is read for
    // each attempt and every failure spends an attempt.
    ProxyPool* pool = nullptr;
};

// Searches keyword (the site title, else the address, when empty: keyword is
// then set to it) on result page `page` and returns the matching entry's
// position, 1 for a match when inclusion only is ticked, 0 when the site is
// not on the page, or kPageUnreadable. reading, when given, is filled in.
int ReadResultPage(ReaderContext& context, std::string& keyword, int page, std::string_view address,
                   std::string_view siteTitle, int mode, PageReading* reading = nullptr);

// The Location header of one GET of url that does not follow redirects;
// empty when there is none or the request fails (client.LastStatus() tells
// which). client is one of the reader's own, never the shared one: the link
// requests of one page share its connection.
std::string ResolveRedirect(WebClient& client, std::string_view url);

// host (with "http://" in front unless it has an http or https scheme) +
// "/s?rn=20&word=" + UTF-8 escaped word + "&pn=" + offset.
std::string SearchUrl(std::string_view host, std::string_view word, int page);

} // namespace lilan
