/*
 * Converts text between UTF-8 and the GB family through the system's iconv. Each encoding name is
 * first reduced to one of two iconv names, so GBK, GB2312 and CP936 all convert as GB18030, and a
 * name outside those sets makes convertEncoding return empty bytes. Every public helper ends in
 * transcode, which drops each byte iconv rejects; only utf8ToGbk writes a replacement character in
 * its place.
 */
#include "http/code_pages.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace velmo {
namespace {

// Matching ignores ASCII letter case, so "UTF8" and "Utf-8" both give "UTF-8".
std::optional<std::string> canonicalName(std::string_view name) {
    const auto lower = toLowerAscii(name);
    if (lower == "utf-8" || lower == "utf8") return "UTF-8";
    if (lower == "gb18030" || lower == "gbk" || lower == "gb2312" || lower == "cp936") return "GB18030";
    return std::nullopt;
}

// Runs iconv over the whole input. On an invalid or truncated sequence one
// input byte is dropped and `replacement` (already in the target encoding) is written.
Bytes transcode(std::string_view input, const std::string& from, const std::string& to,
                std::string_view replacement) {
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    // A pair iconv cannot open gives empty output, the same as empty input.
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    Bytes out;
    // The first guess is twice the input plus 16 bytes (22 for 3 input bytes); when iconv reports
    // E2BIG the buffer doubles and the loop carries on from `used`.
    out.resize(input.size() * 2 + 16);
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    std::size_t used = 0;
    while (inLeft > 0) {
        char* dst = out.data() + used;
        std::size_t outLeft = out.size() - used;
        const std::size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
        // `used` is worked out from what is left rather than kept in dst, because dst no longer
        // points into `out` once it has been resized.
        used = out.size() - outLeft;
        // Any result other than -1 means the whole input was consumed.
        if (rc != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
        } else {  // EILSEQ or EINVAL: skip the offending byte
            ++in;
            --inLeft;
            // Makes room for the replacement plus some slack after `used`; with an empty
            // replacement the bad byte is simply dropped.
            out.resize(std::max(out.size(), used + replacement.size() + 16));
            out.replace(used, replacement.size(), replacement);
            used += replacement.size();
        }
    }
    iconv_close(cd);
    // Trims the unfilled tail so only converted bytes are returned.
    out.resize(used);
    return out;
}

}  // namespace

Bytes convertEncoding(std::string_view bytes, std::string_view fromName, std::string_view toName) {
    const auto from = canonicalName(fromName);
    const auto to = canonicalName(toName);
    if (!from || !to) return {};
    return transcode(bytes, *from, *to, {});
}

Text utf8ToGbk(std::string_view text) {
    static const std::string replacementCharacter = "\x84\x31\xA4\x37";  // U+FFFD in GB18030
    return textFromBytes(transcode(text, "UTF-8", "GB18030", replacementCharacter));
}

std::string gbkToUtf8(std::string_view text) { return convertEncoding(text, "GBK", "UTF-8"); }

Text utf8ToGb2312(std::string_view bytes) { return textFromBytes(convertEncoding(bytes, "UTF-8", "GB2312")); }

Text fromUtf8(std::string_view utf8) { return convertEncoding(utf8, "UTF-8", "GB18030"); }

std::string toUtf8(std::string_view text) { return convertEncoding(text, "GB18030", "UTF-8"); }

}  // namespace velmo
