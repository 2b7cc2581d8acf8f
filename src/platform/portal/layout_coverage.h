#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace quillmere::portal {

// An XKB layout by its names, as the user's settings give it ("de", "nodeadkeys").
struct LayoutName {
    std::string layout;
    std::string variant;
    bool operator==(const LayoutName &) const = default;
};

// The layout that GNOME types with: the first "xkb" entry of an input-sources list as
// `gsettings get org.gnome.desktop.input-sources mru-sources` (or `sources`) prints it,
// "[('xkb', 'de+nodeadkeys'), ('ibus', 'anthy')]". Nothing when the list holds none.
std::optional<LayoutName> first_xkb_source(std::string_view gvariant_text);

// The first layout of KDE's keyboard settings (kxkbrc: "LayoutList=de,us", "VariantList=…").
std::optional<LayoutName> first_kxkbrc_layout(std::string_view kxkbrc_text);

// The first layout of XKB_DEFAULT_LAYOUT and XKB_DEFAULT_VARIANT ("us,de" and ",nodeadkeys").
std::optional<LayoutName> first_env_layout(std::string_view layouts, std::string_view variants);

// The keysyms one layout has on any of its keys and levels: what a compositor that looks a
// keysym up in the active layout, and drops it when it is not there, can type.
class LayoutCoverage {
public:
    // Compiled from the system's XKB data (evdev rules, pc105); nothing when it has no such
    // layout.
    static std::optional<LayoutCoverage> compile(const LayoutName &name);

    bool has(char32_t ch) const;
    // The distinct characters of `text` that the layout has no key for, in the order they first
    // come; line feeds and tabs are Enter and Tab, which every layout has.
    std::u32string missing(std::u32string_view text) const;

private:
    std::unordered_set<std::uint32_t> keysyms_;
};

// What the user reads when the desktop portal cannot type `missing` (not empty). `assumed`
// names the layout Quillmere checked against when it could not learn the user's, or is empty.
std::string portal_layout_limit(std::u32string_view missing, std::string_view assumed);

} // namespace quillmere::portal
