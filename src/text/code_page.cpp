/*
 * Converts text between code page 936 ("windows-936"), UTF-8, UTF-16 and any other ICU charset,
 * and converts Chinese between simplified and traditional forms. Every conversion takes its
 * converter from a per-thread cache keyed by charset name, which resets the converter on each
 * fetch and sets "?" as its substitute. The one-shot helpers convert into a buffer sized by a
 * first guess and redo the conversion once, at the exact size, on overflow. ConvertCharset streams
 * through ucnv_convertEx instead, with its own ASCII-run path for UTF-8 to 936. Transliteration
 * goes 936 to UTF-16, through a mutex-guarded shared transliterator, and back to 936.
 */
#include "text/code_page.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>

#include <unicode/translit.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/unistr.h>

namespace lilan {
namespace {

constexpr const char* kGbk = "windows-936";

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// Opening a converter costs far more than a short conversion: keep one per
// charset and thread.
UConverter* CachedConverter(const char* name) {
    // A converter holds conversion state and is used without a lock, so each thread opens its own
    // on first use; the map owns them and ConverterCloser closes them when the thread ends.
    thread_local std::map<std::string, ConverterPtr> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        UErrorCode status = U_ZERO_ERROR;
        ConverterPtr converter(ucnv_open(name, &status));
        // A failed open is cached as null too, so an unknown name is not reopened on every call
        // and each caller sees nullptr.
        if (U_FAILURE(status))
            converter.reset();
        if (converter) {
            UErrorCode s2 = U_ZERO_ERROR;
            // With "?" as the substitute, a character the target cannot hold becomes one "?" byte
            // on output; the status of this call is not checked.
            ucnv_setSubstChars(converter.get(), "?", 1, &s2);
        }
        it = cache.emplace(name, std::move(converter)).first;
    }
    // Clears any partial character left by an earlier conversion on this converter, so every call
    // starts from a clean state.
    if (it->second)
        ucnv_reset(it->second.get());
    return it->second.get();
}

std::u16string ToUtf16(UConverter* converter, std::string_view bytes) {
    std::u16string out;
    if (bytes.empty() || converter == nullptr)
        return out;
    // A first guess; on U_BUFFER_OVERFLOW_ERROR ucnv_toUChars still reports the full length it
    // needs, and the retry below allocates that plus one and converts again from a reset state.
    out.resize(bytes.size() * 2 + 4);
    UErrorCode status = U_ZERO_ERROR;
    auto n = ucnv_toUChars(converter, reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                           bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(static_cast<std::size_t>(n) + 1);
        status = U_ZERO_ERROR;
        ucnv_reset(converter);
        n = ucnv_toUChars(converter, reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                          bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    }
    // The not-terminated warning means the output filled the buffer exactly and is still whole;
    // any other failure gives an empty string rather than a partial one.
    out.resize(U_SUCCESS(status) || status == U_STRING_NOT_TERMINATED_WARNING ? static_cast<std::size_t>(n) : 0);
    return out;
}

std::string FromUtf16(UConverter* converter, std::u16string_view text) {
    std::string out;
    if (text.empty() || converter == nullptr)
        return out;
    out.resize(text.size() * 4 + 4);
    UErrorCode status = U_ZERO_ERROR;
    auto n = ucnv_fromUChars(converter, out.data(), static_cast<int32_t>(out.size()),
                             reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(static_cast<std::size_t>(n) + 1);
        status = U_ZERO_ERROR;
        ucnv_reset(converter);
        n = ucnv_fromUChars(converter, out.data(), static_cast<int32_t>(out.size()),
                            reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), &status);
    }
    // Same rule as ToUtf16: n units on success or an exact fit, nothing on any other error.
    out.resize(U_SUCCESS(status) || status == U_STRING_NOT_TERMINATED_WARNING ? static_cast<std::size_t>(n) : 0);
    return out;
}

// Both input and result are program text, so a character produced by the transliterator that code
// page 936 lacks comes back as "?".
std::string Transliterate(std::string_view text, const char* id) {
    if (text.empty())
        return {};
    // Transliterators are costly to build and not safe to share between
    // threads while transliterating: one per id, used under a lock.
    static std::mutex mutex;
    // Shared by all threads and guarded by mutex; an id ICU cannot build is cached as null, just
    // as a failed converter is.
    static std::map<std::string, std::unique_ptr<icu::Transliterator>> cache;
    std::u16string wide = GbkToUtf16Text(text);
    icu::UnicodeString value(false, reinterpret_cast<const UChar*>(wide.data()), static_cast<int32_t>(wide.size()));
    {
        std::lock_guard lock(mutex);
        auto it = cache.find(id);
        if (it == cache.end()) {
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::Transliterator> t(
                icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, status));
            if (U_FAILURE(status))
                t.reset();
            it = cache.emplace(id, std::move(t)).first;
        }
        // Without a transliterator the input is returned byte for byte, without the round trip
        // through UTF-16.
        if (!it->second)
            return std::string(text);
        it->second->transliterate(value);
    }
    // value is local to this call, so the conversion back runs after the lock is released.
    return Utf16ToGbkText(std::u16string_view(reinterpret_cast<const char16_t*>(value.getBuffer()),
                                              static_cast<std::size_t>(value.length())));
}

} // namespace

std::u16string GbkToUtf16Text(std::string_view gbk) {
    return ToUtf16(CachedConverter(kGbk), gbk);
}
std::string Utf16ToGbkText(std::u16string_view text) {
    return FromUtf16(CachedConverter(kGbk), text);
}
std::u16string Utf8ToUtf16Text(std::string_view utf8) {
    return ToUtf16(CachedConverter("UTF-8"), utf8);
}
std::string Utf16ToUtf8Text(std::u16string_view text) {
    return FromUtf16(CachedConverter("UTF-8"), text);
}
// The 936 converter finishes its work before the UTF-8 one is fetched, so two cached converters of
// one thread are used in sequence without interfering.
std::string GbkToUtf8Text(std::string_view gbk) {
    return Utf16ToUtf8Text(GbkToUtf16Text(gbk));
}
std::string Utf8ToGbkText(std::string_view utf8) {
    return Utf16ToGbkText(Utf8ToUtf16Text(utf8));
}

namespace {

// Bytes from `from` up to the first one with its high bit set.
std::size_t AsciiRunEnd(std::string_view bytes, std::size_t from) {
    // The mask selects every byte's high bit, so each step tests eight bytes at once; memcpy reads
    // the word without depending on alignment. For "abcdefgh" followed by E4 at index 8, the first
    // word passes and the second stops the loop at 8.
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    std::size_t i = from;
    for (std::uint64_t word; i + 8 <= bytes.size(); i += 8) {
        std::memcpy(&word, bytes.data() + i, 8);
        if (word & kHighBits)
            break;
    }
    // Finishes byte by byte, both the tail shorter than eight bytes and the word in which a high
    // bit was seen.
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80)
        ++i;
    return i;
}

// UTF-8 and code page 936 agree on ASCII, and no byte of a UTF-8 multi-byte
// sequence is ASCII: the ASCII runs are copied and only the rest goes
// through the converters, each run on its own, straight into the output.
// A run never grows: every character takes at most as many bytes in code
// page 936 as in UTF-8, and a replacement is one "?".
std::string Utf8ToGbkByRuns(std::string_view bytes) {
    UConverter* from = CachedConverter("UTF-8");
    UConverter* to = CachedConverter(kGbk);
    if (from == nullptr || to == nullptr)
        return {};
    // Sized from the input because a run never grows; the 16 spare bytes keep the first resize
    // check below from firing on short input.
    std::string out(bytes.size() + 16, '\0');
    std::size_t used = 0;
    UChar pivot[1024];
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t ascii = AsciiRunEnd(bytes, i);
        std::memcpy(out.data() + used, bytes.data() + i, ascii - i);
        used += ascii - i;
        std::size_t j = ascii;
        // j ends the run at the next ASCII byte, which cannot be inside a valid UTF-8 multi-byte
        // sequence.
        while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) >= 0x80)
            ++j;
        const char* source = bytes.data() + ascii;
        const char* sourceEnd = bytes.data() + j;
        UChar* pivotSource = pivot;
        UChar* pivotTarget = pivot;
        // True only on a run's first call, which resets both converters and the pivot; a call that
        // follows a buffer overflow must go on from the pending state instead.
        bool reset = true;
        while (source < sourceEnd) {
            if (out.size() - used < 16)
                out.resize(out.size() * 2);
            char* target = out.data() + used;
            UErrorCode status = U_ZERO_ERROR;
            // flush is true for each run, so an incomplete sequence at a run's end is finished
            // with a replacement there and never carried into the next run.
            ucnv_convertEx(to, from, &target, out.data() + out.size(), &source, sourceEnd, pivot, &pivotSource,
                           &pivotTarget, pivot + std::size(pivot), reset, true, &status);
            reset = false;
            used = static_cast<std::size_t>(target - out.data());
            // Only a full output buffer repeats; success or any other error ends this run with
            // what was written, and the next ASCII run follows.
            if (status != U_BUFFER_OVERFLOW_ERROR)
                break;
        }
        i = j;
    }
    out.resize(used);
    return out;
}

} // namespace

bool ConvertCharset(std::string_view bytes, const char* fromCharset, const char* toCharset, std::string& out) {
    // Exact names only: the same charsets given under other aliases take the general path below.
    if (std::string_view(fromCharset) == "UTF-8" && std::string_view(toCharset) == kGbk) {
        out = Utf8ToGbkByRuns(bytes);
        return true;
    }
    UConverter* from = CachedConverter(fromCharset);
    if (from == nullptr)
        return false;
    UConverter* to = CachedConverter(toCharset);
    if (to == nullptr)
        return false;
    // The same name yields the same cached pointer, and ucnv_convertEx needs two distinct
    // converters, so this case converts through UTF-16 with the one converter, each direction in
    // turn.
    if (from == to) { // one cached converter cannot be both ends
        out = FromUtf16(to, ToUtf16(from, bytes));
        return true;
    }
    // Streamed through a small pivot and output block: whole-page conversions
    // would otherwise spend most of their time zero-filling and faulting in
    // buffers sized for the worst case.
    std::string result;
    // A guess of one and a quarter times the input plus 16 bytes; append grows the string past it
    // when needed.
    result.reserve(bytes.size() + bytes.size() / 4 + 16);
    UChar pivot[4096];
    UChar* pivotSource = pivot;
    UChar* pivotTarget = pivot;
    char block[64 * 1024];
    const char* source = bytes.data();
    const char* sourceEnd = source + bytes.size();
    // Resets both converters and the pivot only on the first call; later calls resume from the
    // units still waiting in the pivot.
    bool first = true;
    for (;;) {
        char* target = block;
        UErrorCode status = U_ZERO_ERROR;
        ucnv_convertEx(to, from, &target, block + sizeof block, &source, sourceEnd, pivot, &pivotSource, &pivotTarget,
                       pivot + std::size(pivot), first, true, &status);
        first = false;
        result.append(block, static_cast<std::size_t>(target - block));
        // Only a full block repeats; success or any other status ends the loop with what was
        // converted so far.
        if (status != U_BUFFER_OVERFLOW_ERROR)
            break;
    }
    out = std::move(result);
    return true;
}

std::string Utf16ToGbkUntilUnmappable(std::u16string_view text) {
    std::string out;
    UConverter* converter = CachedConverter(kGbk);
    if (text.empty() || converter == nullptr)
        return out;
    UErrorCode status = U_ZERO_ERROR;
    // The stop callback makes ucnv_fromUnicode end at the first unmappable character, leaving
    // target just after the last byte written: "ab", an unmappable character, then "c" gives "ab".
    ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    out.resize(text.size() * 4 + 4);
    char* target = out.data();
    const UChar* source = reinterpret_cast<const UChar*>(text.data());
    status = U_ZERO_ERROR;
    ucnv_fromUnicode(converter, &target, out.data() + out.size(), &source, source + text.size(), nullptr, true,
                     &status);
    out.resize(static_cast<std::size_t>(target - out.data()));
    UErrorCode s2 = U_ZERO_ERROR;
    // Restores substitution so that later users of this thread's cached converter keep the "?"
    // policy.
    ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &s2);
    return out;
}

std::string ToSimplifiedChinese(std::string_view text) {
    return Transliterate(text, "Hant-Hans");
}
std::string ToTraditionalChinese(std::string_view text) {
    return Transliterate(text, "Hans-Hant");
}

} // namespace lilan
