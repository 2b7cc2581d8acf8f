/*
 * Shared colour and font names, kept as text because they are pasted into style sheets and also
 * parsed by QColor, so a colour needs a form both accept, such as #rrggbb. Being inline, each
 * constant has one definition program-wide.
 */
#pragma once

// Colours every window uses.
namespace quillmere::palette {

inline constexpr const char *BG = "#1e1e2e";
inline constexpr const char *BG_LIGHT = "#2a2a3c";
inline constexpr const char *BG_INPUT = "#313145";
inline constexpr const char *FG = "#cdd6f4";
inline constexpr const char *FG_DIM = "#6c7086";
inline constexpr const char *ACCENT = "#89b4fa";
inline constexpr const char *ACCENT_HOVER = "#74c7ec";
inline constexpr const char *GREEN = "#a6e3a1";
inline constexpr const char *RED = "#f38ba8";
inline constexpr const char *YELLOW = "#f9e2af";
inline constexpr const char *STOP_PRESSED = "#eba0ac";
inline constexpr const char *DONE_PRESSED = "#87c784";

inline constexpr const char *FONT = "Segoe UI";

} // namespace quillmere::palette
