#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quillmere {

// The toplevel window the compositor itself has active, where it lends its list of windows
// (wlroots' foreign toplevel list): the same moment's view that decides where a keystroke goes.
struct ActiveWindow {
    std::uint64_t id = 0; // 0: no window is active
    std::string title;
    bool title_unique = false; // no other window has this title
};

// Asks the compositor at this moment: no window active when it was slow to answer, nothing
// once it no longer answers at all.
using ActiveWindowQuery = std::function<std::optional<ActiveWindow>()>;

} // namespace quillmere
