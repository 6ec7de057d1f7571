/*
 * Measures the text helpers on generated inputs: entity decoding on a 1 MB text and on a single
 * result entry, URL encoding, a TextBetween walk, and BatchReplace. Every input is built once
 * before its timed loop, and SetBytesProcessed turns each run into a throughput figure.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "text/code_page.h"
#include "text/text_helpers.h"
#include "text/url_encode.h"

namespace {

// About 1 MB with 10,000 numeric references among ordinary markup.
std::string EntityText() {
    std::string text;
    // Each piece is 92 filler bytes, "&#", five digits and ";", 100 bytes in all, so 10,000 pieces
    // make 1,000,000 bytes.
    const std::string filler(92, 'x');
    for (int i = 0; i < 10000; ++i)
        text += filler + "&#" + std::to_string(20000 + i % 5000) + ";";
    // Resizing pads the 1,000,000 bytes with 48,576 'y' characters, up to exactly 1,048,576.
    text.resize(1 << 20, 'y');
    return text;
}

void BM_DecodeEntities1MB(benchmark::State& state) {
    const std::string text = EntityText();
    for (auto _ : state)
        benchmark::DoNotOptimize(lilan::DecodeEntities(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeEntities1MB)->Unit(benchmark::kMillisecond);

// One result entry as the reader decodes it: about 1.6 KB of markup with
// Chinese text, links whose "&" are written "&amp;", spaces, quotes and icon
// references.
std::string EntryText() {
    // Cp936 converts the literal to code page 936 once, so the timed loop decodes bytes in the
    // encoding the reader passes in.
    const std::string piece =
        lilan::Cp936("<div class=\"result c-container\" id=\"3\" srcid=\"1599\" tpl=\"se_com_default\" "
                     "mu=\"https://docs.python.org/zh-cn/3/?from=1&amp;lang=zh\">"
                     "<h3 class=\"t\"><a href=\"http://www.baidu.com/link?url=Zx3kPq9&amp;wd=&amp;eqid=a1b2c3\" "
                     "target=\"_blank\">Python&nbsp;3&nbsp;文档&nbsp;&mdash;&nbsp;&quot;教程&quot; &amp; 参考</a></h3>"
                     "<div class=\"c-abstract\"><span class=\"c-icon\">&#xe62b;</span>欢迎阅读 Python 中文文档，"
                     "包括标准库、语言参考、安装与使用 &gt; 常见问题&hellip;<em>python</em>&#160;下载</div>"
                     "<div class=\"f13\"><a class=\"c-showurl\">docs.python.org/&nbsp;</a>"
                     "<span class=\"c-icons-inner\">&#xe636;&#x4F60;</span></div></div>");
    std::string text;
    // The piece is appended whole until the text reaches 1,600 bytes, so the text is one or more
    // full copies and no reference is cut.
    while (text.size() < 1600)
        text += piece;
    return text;
}

void BM_DecodeEntitiesEntry(benchmark::State& state) {
    const std::string text = EntryText();
    for (auto _ : state)
        benchmark::DoNotOptimize(lilan::DecodeEntities(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeEntitiesEntry);

void BM_UrlEncode100KB(benchmark::State& state) {
    std::string text;
    while (text.size() < 100 * 1024)
        text += "keyword \xB9\xD8\xBC\xFC\xB4\xCA ";
    for (auto _ : state)
        benchmark::DoNotOptimize(lilan::UrlEncode(text, state.range(0) != 0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_UrlEncode100KB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TextBetweenWalk10000Pairs(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 10000; ++i)
        text += "<meta name=\"n" + std::to_string(i) + "\" content=\"v\">\n<p>body</p>\n";
    for (auto _ : state) {
        // TextBetween advances start through the pointer, so each call continues after the
        // previous match; resetting start begins each iteration at the top of the text.
        lilan::Pos start = 0;
        int pairs = 0;
        // The walk ends at the first empty result, so it counts all 10,000 pairs only because
        // every <meta ...> tag holds text before its ">".
        while (!lilan::TextBetween(text, "<meta", ">", &start).empty())
            ++pairs;
        benchmark::DoNotOptimize(pairs);
    }
}
BENCHMARK(BM_TextBetweenWalk10000Pairs)->Unit(benchmark::kMillisecond);

// 1 MB of lower-case text: the upper-case form of the needle never occurs.
void BM_ReplaceAllIgnoringCase1MB(benchmark::State& state) {
    std::string text;
    while (text.size() < (1u << 20))
        text += "abc \xD5\x66 def ";
    for (auto _ : state)
        benchmark::DoNotOptimize(lilan::BatchReplace(text, "a", "x"));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReplaceAllIgnoringCase1MB)->Unit(benchmark::kMillisecond);

} // namespace
