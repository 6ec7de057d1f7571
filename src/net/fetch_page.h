#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lilan {

// The optional parameters of WebClient::FetchPage. Fields marked in/out are
// rewritten by the fetch.
struct FetchOptions {
    // bodyMode besides the encoding codes of DecodeBody: both give the body's
    // bytes as they came.
    static constexpr int kBodyComponentText = -2;
    static constexpr int kBodyRaw = -1;
    static constexpr float kKeepTimeouts = -1;
    static constexpr std::string_view kNoProxy = "-1";
    static constexpr std::string_view kUserProxy = "IE";
    static constexpr std::string_view kEmptyCookie = "-1";

    std::string postText{};             // request body as text; non-empty makes a POST
    int bodyMode = 0;                   // in/out: -2, -1 raw body; 0 detect; 1..6 an encoding code of DecodeBody
    float timeoutSeconds = 0;           // -1: keep the client's timeouts; below 1: fixed defaults; else all four
    std::optional<std::string> proxy{}; // not given or "-1": no proxy call; "IE": the user's proxy
    bool synchronous = false;
    std::string postBytes{}; // request body as bytes; wins over postText
    std::string referer{};   // empty: the address itself
    std::string cookies{};   // in/out; "-1" sends an empty Cookie header
    bool keepCookies = false;
    std::string contentType{};  // empty: "application/x-www-form-urlencoded"
    std::string userAgent{};    // empty: the default user agent
    std::string extraHeaders{}; // "Name: value" lines separated by "\r\n"
    bool forgeClientAddress = false;
    // A UTF-8 body comes back unconverted, handed over from the client (its
    // ResponseBody() is empty afterwards); bodyMode then receives the code used.
    bool keepUtf8 = false;
};

} // namespace lilan
