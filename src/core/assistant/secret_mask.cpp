#include "core/assistant/secret_mask.h"

#include "core/assistant/utf8.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <utility>

namespace quillmere {

namespace {

// Below this many characters a start of the secret in the middle of a text is left alone:
// "sk-or-v1-" is a public prefix that services name in their own messages.
constexpr std::size_t MIN_FRAGMENT = 8;
// At the end of a text a cut may have stopped the secret short; a few characters are enough
// to tell it from chance.
constexpr std::size_t MIN_END_FRAGMENT = 4;

// Default-ignorable code points outside the format category.
constexpr std::array<std::pair<char32_t, char32_t>, 9> IGNORABLE{{
    {0x034F, 0x034F},   // combining grapheme joiner
    {0x115F, 0x1160},   // Hangul fillers
    {0x17B4, 0x17B5},   // Khmer inherent vowels
    {0x180B, 0x180F},   // Mongolian variation selectors
    {0x2800, 0x2800},   // braille blank
    {0x3164, 0x3164},   // Hangul filler
    {0xFE00, 0xFE0F},   // variation selectors
    {0xFFA0, 0xFFA0},   // half-width Hangul filler
    {0xE0000, 0xE0FFF}, // tags and variation selectors supplement
}};

std::u32string key_of(std::u32string_view secret) {
    std::u32string key;
    for (const char32_t c : secret)
        if (!is_invisible(c))
            key += c;
    // A secret of nothing but invisible characters can only be matched as it stands.
    return key.empty() ? std::u32string(secret) : key;
}

struct Match {
    std::size_t end = 0;     // one past the last matched character
    std::size_t matched = 0; // characters of the key matched
    bool at_end = false;     // nothing but invisible characters follows
};

Match match_at(std::u32string_view text, std::size_t start, std::u32string_view key) {
    Match match;
    std::size_t i = start;
    while (match.matched < key.size() && i < text.size()) {
        if (text[i] == key[match.matched]) {
            ++match.matched;
            match.end = ++i;
        } else if (match.matched > 0 && is_invisible(text[i])) {
            ++i;
        } else {
            return match;
        }
    }
    while (i < text.size() && is_invisible(text[i]))
        ++i;
    match.at_end = i == text.size();
    return match;
}

bool gives_away(const Match &match, std::size_t key_size) {
    if (match.matched == key_size)
        return true;
    const std::size_t half = (key_size + 1) / 2;
    if (match.matched >= std::max(MIN_FRAGMENT, half))
        return true;
    return match.at_end && match.matched >= MIN_END_FRAGMENT;
}

} // namespace

bool is_invisible(char32_t c) {
    if (c > 0x10FFFF)
        return false;
    const auto category = QChar::category(static_cast<char32_t>(c));
    if (category == QChar::Other_Format || category == QChar::Other_Control ||
        QChar::isSpace(static_cast<char32_t>(c)))
        return true;
    return std::any_of(IGNORABLE.begin(), IGNORABLE.end(),
                       [c](const auto &range) { return c >= range.first && c <= range.second; });
}

std::u32string mask_secret(std::u32string_view text, std::u32string_view secret) {
    if (secret.empty())
        return std::u32string(text);
    const std::u32string key = key_of(secret);
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == key.front()) {
            const Match match = match_at(text, i, key);
            if (gives_away(match, key.size())) {
                out += SECRET_MASK;
                i = match.end;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

std::string redact(std::string_view text, std::string_view secret) {
    if (secret.empty())
        return std::string(text);
    std::string out;
    for (const char32_t c : mask_secret(utf8::decode_lenient(text), utf8::decode_lenient(secret)))
        utf8::append(out, c);
    return out;
}

std::u32string mask_and_cut(std::u32string_view text, std::u32string_view secret,
                            std::size_t max_chars) {
    std::u32string out = mask_secret(text, secret);
    if (out.size() <= max_chars)
        return out;
    out.resize(max_chars);
    // What the cut left at its end is masked again as the end of a text.
    out = mask_secret(out, secret);
    out += U'…';
    return out;
}

} // namespace quillmere
