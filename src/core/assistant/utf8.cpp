/*
 * Converts between UTF-8 bytes and code points and trims white space, with read_one as the single
 * validator behind every function that reads bytes. Callers advance by the count it returns and
 * differ in what they make of a 0: decode and strict_trimmed give up on the whole input, while
 * decode_lenient puts in U+FFFD and goes on. No state is kept between calls, so a character split
 * across two inputs is invalid in both halves.
 */
#include "core/assistant/utf8.h"

namespace quillmere::utf8 {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// Reads one code point at bytes[pos]; returns the number of bytes taken, or 0 when the
// sequence there is invalid.
std::size_t read_one(std::string_view bytes, std::size_t pos, char32_t &out) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative and fail
    // the range tests below.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        out = lead;
        return 1;
    }
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so they fall through to the 0 below,
    // as does a stray continuation byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    // Must come before the loop, which reads the following bytes without a bounds check.
    if (pos + length > bytes.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(pos + i);
        if ((next & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (next & 0x3F);
    }
    // Well-formed bytes can still carry a forbidden value: E0 80 80 gives 0, ED A0 80 gives
    // 0xD800, F4 90 80 80 gives 0x110000.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    out = cp;
    return length;
}

} // namespace

std::optional<std::u32string> decode(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        char32_t cp = 0;
        const std::size_t taken = read_one(bytes, pos, cp);
        if (taken == 0)
            return std::nullopt;
        out.push_back(cp);
        pos += taken;
    }
    return out;
}

std::u32string decode_lenient(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        char32_t cp = 0;
        const std::size_t taken = read_one(bytes, pos, cp);
        out.push_back(taken == 0 ? REPLACEMENT : cp);
        // Skipping one byte only keeps a valid character right after a broken sequence; a cut-off
        // E2 82 therefore becomes two U+FFFD.
        pos += taken == 0 ? 1 : taken;
    }
    return out;
}

void append(std::string &out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool is_space(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x20) || cp == 0x85 || cp == 0xA0 ||
           cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 ||
           cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

std::optional<std::string> strict_trimmed(std::string_view bytes) {
    // Most lines are ASCII: validate and trim in place, decoding only when needed.
    std::size_t begin = 0;
    std::size_t end = bytes.size();
    bool leading = true;
    std::size_t last_kept_end = 0;
    for (std::size_t pos = 0; pos < bytes.size();) {
        char32_t cp = 0;
        const std::size_t taken = read_one(bytes, pos, cp);
        if (taken == 0)
            return std::nullopt;
        if (is_space(cp)) {
            if (leading)
                begin = pos + taken;
        } else {
            leading = false;
            // Inner white space survives because the next kept character moves this past it: " a b
            // " ends with begin 1 and last_kept_end 4.
            last_kept_end = pos + taken;
        }
        pos += taken;
    }
    // With nothing but white space last_kept_end is still 0, and end - begin would wrap around;
    // using begin yields an empty string, which is distinct from the nullopt for invalid bytes.
    end = leading ? begin : last_kept_end;
    return std::string(bytes.substr(begin, end - begin));
}

} // namespace quillmere::utf8
