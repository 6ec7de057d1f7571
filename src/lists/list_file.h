#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "window/window.h"

// The list text file: one row a line, keywords "," address ["," result],
// code page 936. The result column holds one entry per keyword, separated by
// single spaces.
namespace lilan {

// An entry that says "no rank": it contains "未收录", "超出范围" or "查询失败",
// or is exactly "0", "-1" or "-2". Every other entry, the empty one
// included, counts as ranked.
bool IsUnrankedEntry(std::string_view entry);

// A list file larger than this is refused before it is read.
inline constexpr std::uint64_t kMaxListBytes = std::uint64_t{1} << 30;

enum class ListEncoding { Auto, Gbk, Utf8, Utf16Le, Utf16Be };

// How Auto reads a list file: a byte-order mark (UTF-8, UTF-16 LE or BE)
// decides; otherwise UTF-8 when the file has non-ASCII bytes and all of them
// form valid UTF-8 sequences; otherwise code page 936.
ListEncoding DetectListEncoding(std::string_view fileBytes);

// The file's bytes as program text, read in the given encoding (Auto
// detects); a byte-order mark of that encoding is dropped. Characters that
// code page 936 cannot hold become "?".
std::string ListBytesToText(std::string_view fileBytes, ListEncoding encoding);

// Appends one row per line holding a keyword or an address; an address
// without "http" in front gets "http://". Keyword and address may stand in
// either order: a first field that looks like a site address before a second
// without a dot is taken as the address. Lines end at LF, CR LF or a lone CR.
void ImportListText(std::string_view fileBytes, ResultsList& list);

// Every row as keywords "," address "," result and CR LF. With rankedOnly the
// result keeps only its ranked entries and a row left with none is skipped.
std::string ExportListText(const ResultsList& list, bool rankedOnly);

} // namespace lilan
