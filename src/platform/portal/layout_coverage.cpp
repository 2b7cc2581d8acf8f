/*
 * Finds out which characters a keyboard layout can type and words the answer for the user. The
 * parsers turn the settings text of GNOME, KDE or the environment into a LayoutName, and
 * LayoutCoverage::compile() has libxkbcommon build that layout and collects its keysyms in a set.
 * has() and missing() then look characters up in the set, and portal_layout_limit() makes a
 * sentence of what is missing. A parser or compile() that finds nothing returns an empty optional,
 * so a caller can fall back to another source.
 */
#include "platform/portal/layout_coverage.h"

#include "core/typing/control_characters.h"

#include "core/assistant/utf8.h"

#include <QChar>

#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <vector>

namespace quillmere::portal {

namespace {

// The quoted strings of a GVariant text, in order; GVariant quotes with ' unless the string
// holds one.
std::vector<std::string> quoted_strings(std::string_view text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char quote = text[i];
        if (quote != '\'' && quote != '"')
            continue;
        std::string s;
        // Ends on the closing quote, which the outer loop's ++i steps over; an unterminated string
        // is kept as far as the text goes.
        for (++i; i < text.size() && text[i] != quote; ++i) {
            // Drops the backslash and takes the next character as it is, so an escaped quote does
            // not end the string.
            if (text[i] == '\\' && i + 1 < text.size())
                ++i;
            s += text[i];
        }
        out.push_back(std::move(s));
    }
    return out;
}

std::string_view first_of_list(std::string_view list) {
    return list.substr(0, list.find(','));
}

// A character as the user can pick it out in a sentence: itself when it shows as itself,
// else its code point.
std::string shown(char32_t ch) {
    switch (QChar::category(ch)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
        // A combining mark would attach to the text before it, and a space or control character
        // would not be visible in the sentence.
        return code_point_name(ch);
    default: {
        std::string s;
        utf8::append(s, ch);
        return s;
    }
    }
}

} // namespace

std::optional<LayoutName> first_xkb_source(std::string_view gvariant_text) {
    const std::vector<std::string> strings = quoted_strings(gvariant_text);
    // The strings come in pairs of type and id. For "[('ibus', 'anthy'), ('xkb',
    // 'de+nodeadkeys')]" the match is at i = 2, and its id splits at the plus into "de" and
    // "nodeadkeys". A last string without a partner is ignored.
    for (std::size_t i = 0; i + 1 < strings.size(); i += 2) {
        if (strings[i] != "xkb")
            continue;
        const std::string &id = strings[i + 1];
        const std::size_t plus = id.find('+');
        if (plus == 0 || id.empty())
            continue;
        if (plus == std::string::npos)
            return LayoutName{id, {}};
        return LayoutName{id.substr(0, plus), id.substr(plus + 1)};
    }
    return std::nullopt;
}

std::optional<LayoutName> first_env_layout(std::string_view layouts, std::string_view variants) {
    const std::string_view layout = first_of_list(layouts);
    if (layout.empty())
        return std::nullopt;
    // Variants belong to layouts by position: "us,de" with ",nodeadkeys" gives "us" without a
    // variant, as the variant is that of "de".
    return LayoutName{std::string(layout), std::string(first_of_list(variants))};
}

std::optional<LayoutCoverage> LayoutCoverage::compile(const LayoutName &name) {
    // The names are the ones given, never what XKB_DEFAULT_* would put in their place.
    const std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(
        xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES), &xkb_context_unref);
    if (!context)
        return std::nullopt;
    xkb_context_set_log_level(context.get(), XKB_LOG_LEVEL_CRITICAL);
    const xkb_rule_names names{"evdev", "pc105", name.layout.c_str(), name.variant.c_str(), ""};
    const std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
        xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS),
        &xkb_keymap_unref);
    if (!keymap)
        return std::nullopt;
    LayoutCoverage coverage;
    // libxkbcommon takes a plain C callback, so the lambda captures nothing and reaches the result
    // through the data pointer.
    xkb_keymap_key_for_each(
        keymap.get(),
        [](xkb_keymap *map, xkb_keycode_t key, void *data) {
            auto &keysyms = static_cast<LayoutCoverage *>(data)->keysyms_;
            const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(map, key, 0);
            for (xkb_level_index_t level = 0; level < levels; ++level) {
                const xkb_keysym_t *syms = nullptr;
                const int n = xkb_keymap_key_get_syms_by_level(map, key, 0, level, &syms);
                // A level can hold no keysym or several, and each one is entered by itself; max()
                // keeps a negative count from forming an invalid range.
                keysyms.insert(syms, syms + std::max(n, 0));
            }
        },
        &coverage);
    if (coverage.keysyms_.empty())
        return std::nullopt; // no layout by that name: the rules matched nothing
    return coverage;
}

bool LayoutCoverage::has(char32_t ch) const {
    // The set holds keysyms, not characters, so a character without a keysym counts as one the
    // layout lacks.
    const xkb_keysym_t keysym = xkb_utf32_to_keysym(ch);
    return keysym != XKB_KEY_NoSymbol && keysyms_.count(keysym) != 0;
}

std::u32string LayoutCoverage::missing(std::u32string_view text) const {
    std::u32string out;
    std::unordered_set<char32_t> seen;
    for (char32_t ch : text)
        if (ch != U'\n' && ch != U'\t' && seen.insert(ch).second && !has(ch))
            out.push_back(ch);
    return out;
}

std::optional<LayoutName> first_kxkbrc_layout(std::string_view text) {
    std::string layouts, variants;
    std::size_t at = 0;
    // Using <= with at = end + 1 handles a last line without a line feed and still ends: for the
    // 16 characters "LayoutList=de,us", end is 16 and at becomes 17.
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(at, end - at);
        // 11 and 12 are the lengths of the two prefixes. A key counts only at the start of a line,
        // section headers are not looked at, and a later line replaces an earlier one.
        if (line.rfind("LayoutList=", 0) == 0)
            layouts = std::string(line.substr(11));
        else if (line.rfind("VariantList=", 0) == 0)
            variants = std::string(line.substr(12));
        at = end + 1;
    }
    // The choice waits until all lines are read, so the two keys may come in either order.
    return first_env_layout(layouts, variants);
}

std::string portal_layout_limit(std::u32string_view missing, std::string_view assumed) {
    std::string which = shown(missing[0]);
    // Two characters are both named; from three on, two are named and the rest counted, so five
    // end in "and 3 more".
    if (missing.size() == 2)
        which += " and " + shown(missing[1]);
    else if (missing.size() > 2)
        which += ", " + shown(missing[1]) + " and " + std::to_string(missing.size() - 2) + " more";
    std::string text = "The desktop portal (GNOME, KDE) types only characters your keyboard layout "
                       "has: " +
                       which + " cannot be typed.";
    if (!assumed.empty())
        text += " (Quillmere could not tell which layout you use and checked against \"" +
                std::string(assumed) + "\".)";
    return text + " On an X11 session or a wlroots desktop (sway, Hyprland) Quillmere types "
                  "every character.";
}

} // namespace quillmere::portal
