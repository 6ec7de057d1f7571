#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>

#include <curl/curl.h>
#include <httplib.h>

#include "files/whole_file.h"
#include "net/decode_body.h"
#include "net/fetch_page.h"
#include "net/web_client.h"

namespace {

// The shared result page when present, else a page of the same size and
// make-up: ASCII markup with Chinese text, charset declared in a meta tag.
std::string Page() {
    static const std::string page = [] {
        std::string bytes;
        if (lilan::ReadWholeFile(std::string(LILAN_SHARED_FIXTURES) + "/result-page-python.html", bytes))
            return bytes;
        std::string made = "<html><head><meta http-equiv=\"content-type\" content=\"text/html;charset=utf-8\">"
                           "<title>Python_百度搜索</title></head><body>";
        for (int i = 0; made.size() < 370000; ++i)
            made += "<div class=\"result c-container\" id=\"" + std::to_string(i) +
                    "\"><h3><a href=\"http://www.baidu.com/link?url=x\">Python 教程 - 廖雪峰的官方网站</a></h3>"
                    "<div class=\"c-abstract\">Python是一种计算机程序设计语言。你可能已经听说过很多种流行的编程语言"
                    "</div></div>\n";
        return made + "</body></html>";
    }();
    return page;
}

// The same page without its meta tag, so that the UTF-8 test decides.
std::string PageWithoutMeta() {
    std::string page = Page();
    for (std::size_t at; (at = page.find("<meta")) != std::string::npos;)
        page.erase(at, page.find('>', at) - at + 1);
    return page;
}

void BM_DecodeBody(benchmark::State& state) {
    const std::string page = state.range(0) == 0 ? Page() : PageWithoutMeta();
    for (auto _ : state)
        benchmark::DoNotOptimize(lilan::DecodeBody(page));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_DecodeBody)->Arg(0)->Arg(1)->ArgName("noMeta")->Unit(benchmark::kMicrosecond);

void BM_LooksLikeUtf8(benchmark::State& state) {
    const std::string page = Page();
    for (auto _ : state)
        benchmark::DoNotOptimize(lilan::LooksLikeUtf8(page));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_LooksLikeUtf8)->Unit(benchmark::kMicrosecond);

// The page served on loopback for as long as the object lives.
class PageServer {
public:
    PageServer() {
        server_.set_tcp_nodelay(true); // else the header and body writes wait on delayed acknowledgements
        server_.Get("/page", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(Page(), "text/html; charset=utf-8");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~PageServer() {
        server_.stop();
        thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/page"; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

void BM_FetchPageLoopback(benchmark::State& state) {
    PageServer server;
    {
        lilan::WebClient web;
        const std::string url = server.Url();
        for (auto _ : state)
            benchmark::DoNotOptimize(web.FetchPage(url));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Page().size()));
}
BENCHMARK(BM_FetchPageLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

// As the result-page reader fetches: UTF-8 kept, no proxy call. Its CPU time
// (this thread only; the server runs on its own) compares with BM_BareCurl.
void BM_FetchPageAsReader(benchmark::State& state) {
    PageServer server;
    {
        lilan::WebClient web;
        const std::string url = server.Url();
        for (auto _ : state) {
            lilan::FetchOptions fetch;
            fetch.proxy = std::string(lilan::FetchOptions::kNoProxy);
            fetch.keepUtf8 = true;
            benchmark::DoNotOptimize(web.FetchPage(url, fetch));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Page().size()));
}
BENCHMARK(BM_FetchPageAsReader)->Unit(benchmark::kMicrosecond);

size_t AppendBody(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// The floor: one easy handle reused, the body appended to a string.
void BM_BareCurl(benchmark::State& state) {
    PageServer server;
    const std::string url = server.Url();
    CURL* easy = curl_easy_init();
    std::string body;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    for (auto _ : state) {
        body.clear();
        curl_easy_perform(easy);
        benchmark::DoNotOptimize(body.data());
    }
    curl_easy_cleanup(easy);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Page().size()));
}
BENCHMARK(BM_BareCurl)->Unit(benchmark::kMicrosecond);

} // namespace
