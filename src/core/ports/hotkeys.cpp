/*
 * Turns a hotkey report into text for the user, and supplies a Hotkeys that binds nothing.
 * Bindings are matched to actions by id, not by position. The unbound report leaves trigger and
 * problem empty, so its message is the notice alone.
 */
#include "core/ports/hotkeys.h"

namespace quillmere {

std::string HotkeyReport::message(const std::vector<HotkeyAction> &actions) const {
    std::string problems;
    for (const HotkeyBinding &b : bindings) {
        if (b.problem.empty())
            continue;
        // Stays empty when no action has this id, and the clause after the semicolon is then left
        // out.
        std::string without;
        for (const HotkeyAction &a : actions)
            if (a.id == b.id)
                without = a.without;
        problems += (problems.empty() ? "" : ". ") + b.problem;
        if (!without.empty())
            problems += "; " + without;
    }
    // Each problem says what to use instead, first; then what else the user should know.
    if (problems.empty())
        return notice;
    // Adds the final full stop, so problem and without texts come without one: "F6 is taken" and
    // "use the button" give "F6 is taken; use the button."
    return problems + "." + (notice.empty() ? "" : "\n\n" + notice);
}

std::string HotkeyReport::trigger(const std::string &id) const {
    for (const HotkeyBinding &b : bindings)
        if (b.id == id)
            return b.trigger;
    return {};
}

std::string preferred_triggers(const std::vector<HotkeyAction> &actions) {
    std::string names;
    // The first-item test comes before the last-item test, so a single action gets no "and"; three
    // give "F6, F7 and F8".
    for (std::size_t i = 0; i < actions.size(); ++i)
        names += (i == 0                    ? ""
                  : i + 1 == actions.size() ? " and "
                                            : ", ") +
                 actions[i].preferred_trigger;
    return names;
}

namespace {

class UnboundHotkeys final : public Hotkeys {
public:
    explicit UnboundHotkeys(std::string notice) : notice_(std::move(notice)) {}
    HotkeyReport bind(const std::vector<HotkeyAction> &actions,
                      std::function<void(const std::string &, KeyEdge)>) override {
        HotkeyReport report;
        for (const HotkeyAction &a : actions)
            report.bindings.push_back({a.id, {}, {}});
        report.notice = notice_;
        return report;
    }

private:
    std::string notice_;
};

} // namespace

std::unique_ptr<Hotkeys> unbound_hotkeys(std::string notice) {
    return std::make_unique<UnboundHotkeys>(std::move(notice));
}

} // namespace quillmere
