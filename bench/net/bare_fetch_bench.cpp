// The floor for the client's cost per page: one libcurl easy handle, reused,
// fetching each address read from standard input (one a line) into a string.
// Prints the CPU time (user + system) per request.
#include <sys/resource.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <curl/curl.h>

namespace {

// A libcurl write callback returns the number of bytes it took; anything other than size * count
// makes libcurl abort the transfer.
size_t Append(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// getrusage with RUSAGE_SELF reports the whole process; tv_usec is microseconds, hence the
// division by 1e6.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main() {
    std::vector<std::string> urls;
    for (std::string line; std::getline(std::cin, line);) {
        // Blank lines are skipped, so a trailing newline adds no request.
        if (!line.empty())
            urls.push_back(line);
    }
    if (urls.empty()) {
        std::fprintf(stderr, "usage: bare_fetch_bench < FILE (one address a line)\n");
        // Exit code 2 means no input, and 1 means a setup failure or at least one failed fetch.
        return 2;
    }
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return 1;
    CURL* easy = curl_easy_init();
    if (easy == nullptr)
        return 1;
    std::string body;
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);

    int failed = 0;
    std::size_t bytes = 0;
    const double start = CpuSeconds();
    for (const std::string& url : urls) {
        body.clear();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        long status = 0;
        // A failure is a transport error, a response code that cannot be read, or any status but
        // 200; the body's bytes are counted either way.
        if (curl_easy_perform(easy) != CURLE_OK ||
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200)
            ++failed;
        bytes += body.size();
    }
    // CPU time covers only the fetch loop, leaving out reading the input and setting up libcurl.
    const double cpu = CpuSeconds() - start;
    curl_easy_cleanup(easy);
    curl_global_cleanup();

    // n is never zero here, because an empty list returned earlier.
    const auto n = static_cast<double>(urls.size());
    std::printf("%zu requests, %d failed, %.0f bytes per page, %.3f ms CPU per request\n", urls.size(), failed,
                static_cast<double>(bytes) / n, cpu * 1000 / n);
    return failed == 0 ? 0 : 1;
}
