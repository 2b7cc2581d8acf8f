/*
 * Rewrites JSON that the reader would refuse, and undoes part of the rewriting in single strings
 * after parsing. readable() makes two passes: the first quotes numbers no double can hold, the
 * second replaces lone surrogate escapes with marked code points. Both passes track whether they
 * stand inside a string, because digits, quotation marks and escapes mean different things there.
 * unprotect() is for string values parsed from a readable() text only, since it takes a U+10FFFF
 * for a mark.
 */
#include "core/assistant/json_text.h"

#include "core/assistant/utf8.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

namespace quillmere::json_text {

namespace {

constexpr char32_t TAG = 0x10FFFF;
constexpr char32_t HALF_BASE = 0x10F000;
constexpr std::string_view TAG_UTF8 = "\xF4\x8F\xBF\xBF";

bool is_high(char32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool is_low(char32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// The four hexadecimal digits after "\u" at json[pos], if they are there.
std::optional<char32_t> escape_at(std::string_view json, std::size_t pos) {
    if (pos + 6 > json.size() || json[pos] != '\\' || json[pos + 1] != 'u')
        return std::nullopt;
    unsigned value = 0;
    const char *first = json.data() + pos + 2;
    const auto [end, ec] = std::from_chars(first, first + 4, value, 16);
    if (ec != std::errc() || end != first + 4)
        return std::nullopt;
    return char32_t(value);
}

void append_escaped(std::string &out, char32_t cp) {
    // Written as the reader's own escapes, so the text stays ASCII where it was.
    const auto hex4 = [&](unsigned unit) {
        char buf[8];
        const auto res = std::to_chars(buf, buf + sizeof buf, unit, 16);
        out += "\\u";
        out.append(std::size_t(4 - (res.ptr - buf)), '0');
        out.append(buf, res.ptr);
    };
    const char32_t v = cp - 0x10000;
    hex4(0xD800 + (v >> 10));
    hex4(0xDC00 + (v & 0x3FF));
}

// Whether a JSON number is too large in size for a double (1e400, -1e400, 400 nines). One that
// is too small (1e-400) is no trouble: the reader takes it as 0.
bool overflows_double(std::string_view token) {
    double value = 0;
    const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (ec != std::errc::result_out_of_range || ptr != token.data() + token.size())
        return false;
    // Out of range either way: the place of the first digit that is not 0 tells which.
    const std::size_t e = token.find_first_of("eE");
    const std::string_view mantissa = token.substr(0, e);
    long long exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view digits = token.substr(e + 1);
        const bool negative = !digits.empty() && digits[0] == '-';
        if (!digits.empty() && (digits[0] == '-' || digits[0] == '+'))
            digits.remove_prefix(1);
        if (std::from_chars(digits.data(), digits.data() + digits.size(), exponent).ec !=
            std::errc())
            exponent = 1'000'000; // more digits than a long long: huge either way
        if (negative)
            exponent = -exponent;
    }
    // The place is the power of ten of the first nonzero digit: 0 for 1e400, 399 for 400 nines, -3
    // for 0.001. The sum with the exponent is 400 for 1e400 but -400 for 1e-400, so its sign tells
    // overflow from underflow.
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    for (std::size_t i = 0; i < mantissa.size(); ++i) {
        const char c = mantissa[i];
        if (c < '1' || c > '9')
            continue;
        const long long place =
            i < point ? static_cast<long long>(point - i) - 1 : -static_cast<long long>(i - point);
        return place + exponent > 0;
    }
    return false;
}

std::string protect(std::string_view json) {
    // Most text needs nothing: no escape of a half and no U+10FFFF.
    if (json.find("\\u") == std::string_view::npos && json.find(TAG_UTF8) == std::string_view::npos)
        return std::string(json);
    std::string out;
    out.reserve(json.size() + 16);
    bool in_string = false;
    for (std::size_t i = 0; i < json.size();) {
        const char c = json[i];
        if (!in_string) {
            in_string = c == '"';
            out += c;
            ++i;
            continue;
        }
        if (c == '"') {
            in_string = false;
            out += c;
            ++i;
        } else if (json.substr(i, TAG_UTF8.size()) == TAG_UTF8) {
            out.append(TAG_UTF8).append(TAG_UTF8);
            i += TAG_UTF8.size();
        } else if (c != '\\') {
            out += c;
            ++i;
        } else if (const auto unit = escape_at(json, i); !unit) {
            out.append(json.substr(i, 2)); // \" \\ \n and the like, or a broken escape
            i += 2;
        } else if (const auto next = escape_at(json, i + 6);
                   is_high(*unit) && next && is_low(*next)) {
            const char32_t cp = 0x10000 + ((*unit - 0xD800) << 10) + (*next - 0xDC00);
            if (cp == TAG) {
                append_escaped(out, TAG);
                append_escaped(out, TAG);
            } else {
                out.append(json.substr(i, 12));
            }
            i += 12;
        } else if (is_high(*unit) || is_low(*unit)) {
            append_escaped(out, TAG);
            append_escaped(out, HALF_BASE + (*unit - 0xD800));
            i += 6;
        } else {
            out.append(json.substr(i, 6));
            i += 6;
        }
    }
    return out;
}

std::string with_large_numbers_as_strings(std::string_view json) {
    std::string out;
    out.reserve(json.size());
    bool in_string = false;
    for (std::size_t i = 0; i < json.size();) {
        const char c = json[i];
        if (in_string) {
            out += c;
            // An escaped character is copied along with its backslash, so \" does not end the
            // string.
            if (c == '\\' && i + 1 < json.size())
                out += json[++i];
            else if (c == '"')
                in_string = false;
            ++i;
            continue;
        }
        if (c == '"') {
            in_string = true;
            out += c;
            ++i;
            continue;
        }
        if (c != '-' && (c < '0' || c > '9')) {
            out += c;
            ++i;
            continue;
        }
        // A number's characters; the reader judges whether they form one.
        std::size_t end = i + 1;
        while (end < json.size() &&
               std::string_view("0123456789+-.eE").find(json[end]) != std::string_view::npos)
            ++end;
        const std::string_view token = json.substr(i, end - i);
        if (overflows_double(token)) {
            out += '"';
            out += TOO_LARGE;
            out += token;
            out += '"';
        } else {
            out += token;
        }
        i = end;
    }
    return out;
}

} // namespace

std::string readable(std::string_view json) {
    return protect(with_large_numbers_as_strings(json));
}

Unprotected unprotect(std::string_view protected_utf8) {
    Unprotected result;
    if (protected_utf8.find(TAG_UTF8) == std::string_view::npos) {
        result.text = std::string(protected_utf8);
        return result;
    }
    const std::u32string cps = utf8::decode_lenient(protected_utf8);
    // Code points, with each lone half as its UTF-16 unit.
    std::vector<char32_t> units;
    std::vector<bool> half;
    for (std::size_t i = 0; i < cps.size(); ++i) {
        // A TAG takes the next code point with it: another TAG stands for one real U+10FFFF,
        // anything else for a half. A TAG at the very end has no partner and is kept as a
        // character.
        if (cps[i] == TAG && i + 1 < cps.size()) {
            const char32_t next = cps[++i];
            const bool is_half = next != TAG;
            units.push_back(is_half ? 0xD800 + (next - HALF_BASE) : TAG);
            half.push_back(is_half);
        } else {
            units.push_back(cps[i]);
            half.push_back(false);
        }
    }
    std::size_t first = 0, last = units.size();
    if (last > 0 && half[0] && is_low(units[0])) {
        result.lead_low = char16_t(units[0]);
        first = 1;
    }
    if (last > first && half[last - 1] && is_high(units[last - 1])) {
        result.trail_high = char16_t(units[last - 1]);
        --last;
    }
    for (std::size_t i = first; i < last; ++i)
        utf8::append(result.text, half[i] ? char32_t(0xFFFD) : units[i]);
    return result;
}

} // namespace quillmere::json_text
