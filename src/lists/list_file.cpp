#include "lists/list_file.h"

#include <algorithm>
#include <vector>

#include "text/code_page.h"
#include "text/text_basics.h"
#include "window/event_pump.h"

namespace lilan {
namespace {

const std::vector<std::string>& UnrankedWords() {
    static const std::vector<std::string> words = {Cp936("未收录"), Cp936("超出范围"), Cp936("查询失败")};
    return words;
}

std::string WithScheme(const std::string& address) {
    if (ToLowerAscii(std::string_view(address).substr(0, 4)) == "http")
        return address;
    return "http://" + address;
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsLabelByte(char c) {
    return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '-' || (c & 0x80) != 0; // high bytes: a Chinese domain name
}

// Dotted labels ending in a top-level name (letters or Chinese) or four
// numbers: "1.5kg" or "python3.10" are no hosts.
bool LooksLikeHost(std::string_view host) {
    if (const auto colon = host.rfind(':'); colon != std::string_view::npos) {
        const std::string_view port = host.substr(colon + 1);
        if (port.empty() || !std::all_of(port.begin(), port.end(), IsAsciiDigit))
            return false;
        host = host.substr(0, colon);
    }
    const std::vector<std::string> labels = SplitText(host, ".");
    if (labels.size() < 2 || host.ends_with('.'))
        return false;
    bool numeric = labels.size() == 4;
    for (const std::string& label : labels) {
        if (label.empty() || !std::all_of(label.begin(), label.end(), IsLabelByte))
            return false;
        numeric = numeric && std::all_of(label.begin(), label.end(), IsAsciiDigit);
    }
    const std::string& top = labels.back();
    const bool named = (top.size() >= 2 && std::all_of(top.begin(), top.end(), IsAsciiLetter)) ||
                       std::all_of(top.begin(), top.end(), [](char c) { return (c & 0x80) != 0; });
    return numeric || named;
}

// A host with a dot, optionally a scheme before it and a path after it, and
// no blank anywhere.
bool LooksLikeSiteAddress(std::string_view field) {
    if (field.find_first_of(" \t") != std::string_view::npos || FindText(field, "\xA1\xA1") > 0) // full-width space
        return false;
    if (const auto scheme = field.find("://"); scheme != std::string_view::npos) {
        const std::string_view name = field.substr(0, scheme);
        if (name.empty() || !std::all_of(name.begin(), name.end(), IsAsciiLetter))
            return false;
        field.remove_prefix(scheme + 3);
    }
    return LooksLikeHost(field.substr(0, field.find_first_of("/?#")));
}

void ImportLine(std::string_view line, ResultsList& list) {
    const std::vector<std::string> fields = SplitText(TrimSpaces(line), ",");
    const auto field = [&](std::size_t i) { return i < fields.size() ? fields[i] : std::string(); };
    std::string first = field(0), second = field(1);
    if (first.empty() && second.empty())
        return;
    // "www.chaye.cn,红茶": the help promises either order.
    // The keyword moves to the line's start, where blanks are trimmed: trim
    // it here too, so that an exported list reads back as the same rows.
    if (!second.empty() && second.find('.') == std::string::npos && LooksLikeSiteAddress(first)) {
        std::swap(first, second);
        first = TrimSpaces(first);
    }
    const int row = list.AppendRow();
    if (!second.empty()) {
        list.SetCellText(row, kKeywordColumn, first);
        list.SetCellText(row, kAddressColumn, WithScheme(second));
    } else { // address-only line
        list.SetCellText(row, kAddressColumn, WithScheme(first));
        list.SetCellText(row, kKeywordColumn, second);
    }
    list.SetCellText(row, kResultColumn, field(2));
    LetEventsRunSometimes();
}

bool IsValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // The second byte's range also rules out overlong forms, surrogates
        // and code points above U+10FFFF.
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (i + length > bytes.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF))
                return false;
        }
        i += length;
    }
    return true;
}

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

std::string Utf16BytesToText(std::string_view bytes, bool littleEndian) {
    std::u16string text;
    text.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) { // an odd last byte is no character
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        text.push_back(static_cast<char16_t>(littleEndian ? (b << 8 | a) : (a << 8 | b)));
    }
    return Utf16ToGbkText(text);
}

std::string_view WithoutMark(std::string_view bytes, std::string_view mark) {
    if (bytes.starts_with(mark))
        bytes.remove_prefix(mark.size());
    return bytes;
}

} // namespace

ListEncoding DetectListEncoding(std::string_view fileBytes) {
    if (fileBytes.starts_with(kUtf8Mark))
        return ListEncoding::Utf8;
    if (fileBytes.starts_with(kUtf16LeMark))
        return ListEncoding::Utf16Le;
    if (fileBytes.starts_with(kUtf16BeMark))
        return ListEncoding::Utf16Be;
    const bool ascii = std::all_of(fileBytes.begin(), fileBytes.end(), [](char c) { return (c & 0x80) == 0; });
    // Plain ASCII reads the same either way; it stays in the file format's code page.
    return !ascii && IsValidUtf8(fileBytes) ? ListEncoding::Utf8 : ListEncoding::Gbk;
}

std::string ListBytesToText(std::string_view fileBytes, ListEncoding encoding) {
    switch (encoding == ListEncoding::Auto ? DetectListEncoding(fileBytes) : encoding) {
    case ListEncoding::Utf8:
        return Utf8ToGbkText(WithoutMark(fileBytes, kUtf8Mark));
    case ListEncoding::Utf16Le:
        return Utf16BytesToText(WithoutMark(fileBytes, kUtf16LeMark), true);
    case ListEncoding::Utf16Be:
        return Utf16BytesToText(WithoutMark(fileBytes, kUtf16BeMark), false);
    default:
        return std::string(fileBytes);
    }
}

bool IsUnrankedEntry(std::string_view entry) {
    if (entry == "0" || entry == "-1" || entry == "-2")
        return true;
    for (const std::string& word : UnrankedWords()) {
        if (FindText(entry, word) > 0)
            return true;
    }
    return false;
}

void ImportListText(std::string_view fileBytes, ResultsList& list) {
    // LF and CR never occur inside a double-byte character, so lines are cut
    // on the bytes themselves. A lone CR (old Mac files) ends a line too:
    // taking it as text would merge every row of such a file into one.
    std::size_t from = 0;
    while (from < fileBytes.size()) {
        std::size_t end = fileBytes.find_first_of("\r\n", from);
        if (end == std::string_view::npos)
            end = fileBytes.size();
        ImportLine(fileBytes.substr(from, end - from), list);
        from = end + 1;
        if (end + 1 < fileBytes.size() && fileBytes[end] == '\r' && fileBytes[end + 1] == '\n')
            ++from;
    }
}

std::string ExportListText(const ResultsList& list, bool rankedOnly) {
    std::string out;
    // The count is read anew each row: a handler may clear the list meanwhile.
    for (int row = 0; row < list.RowCount(); ++row) {
        std::string result = list.CellText(row, kResultColumn);
        if (rankedOnly) {
            std::string kept;
            bool any = false;
            for (const std::string& entry : SplitText(result, " ")) {
                if (IsUnrankedEntry(entry))
                    continue;
                if (any)
                    kept += ' ';
                kept += entry;
                any = true;
            }
            if (!any)
                continue;
            result = std::move(kept);
        }
        out += list.CellText(row, kKeywordColumn);
        out += ',';
        out += list.CellText(row, kAddressColumn);
        out += ',';
        out += result;
        out += "\r\n";
        LetEventsRunSometimes();
    }
    return out;
}

} // namespace lilan
