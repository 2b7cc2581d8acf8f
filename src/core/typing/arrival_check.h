#pragma once

#include "core/ports/read_back.h"
#include "core/typing/mend_plan.h"
#include "core/typing/target_reading.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere {

// A run's look at what arrived in the target: notes the field when typing starts, reads it at
// the run's checkpoints, says what to mend, and sums it all up at the end.
class ArrivalCheck {
public:
    // A read's bound: a target slower than this goes unchecked at that point, the run goes on.
    static constexpr double READ_TIMEOUT = 0.25;
    // The first read has to find the focused field, which a large application's tree makes
    // slower (a word processor's toolbars: 0.3 s seen); once, before the first keystroke.
    static constexpr double FIND_TIMEOUT = 1.5;
    // How often one place is mended before the run lets the target have it.
    static constexpr int MAX_TRIES = 3;
    // How much is read before the checked stretch, to see that it did not move, and after the
    // caret, to see what the target added there.
    static constexpr long CONTEXT = 16, AFTER = 16;
    // The checkpoints kept to go back to when the target changed text before the latest one.
    static constexpr std::size_t KEPT_POINTS = 4;
    // A word processor shows an undo's effect after reads already on their way: how long the
    // run waits for the field to change after one, and how often it looks meanwhile.
    static constexpr double UNDO_SETTLE = 0.5, SETTLE_STEP = 0.02;
    // How often a checkpoint looks again at a field still changing before it mends what it saw.
    static constexpr int MAX_SETTLES = 5;

    explicit ArrivalCheck(std::shared_ptr<ReadBack> reader);

    // When typing starts at `from` in the text: notes the field, its caret and what stands
    // around it. False when there is nothing to check; the verdict then says why.
    bool begin(std::size_t from);
    bool active() const { return active_; }

    struct Look {
        enum class Kind { fine, mend, untrusted };
        Kind kind = Kind::untrusted;
        MendPlan plan = {};
        std::size_t from = 0; // the index in the text the plan counts from
    };
    // The target should hold text[0, held) up to the caret: reads it and compares.
    Look look(std::u32string_view text, std::size_t held, std::u32string_view in_flight,
              bool may_undo);
    // Whether the field shows other text or another caret than the latest look read; a read
    // that fails tells nothing and counts as no change.
    bool changed_since_look();
    // A mend's keystrokes went out; the first of a place counts it.
    void mended(const MendPlan &plan, bool new_place);
    // The target kept changing what the latest look found: what stands is taken as it is, and
    // the check goes on from the caret, the text having reached `held`.
    void let_stand(std::size_t held);

    // What the user is told at the end; empty when nothing was checked by choice.
    std::string verdict(bool finished) const;

private:
    struct Point {
        std::size_t index = 0;  // in the text
        long offset = 0;        // in the target's units
        std::u32string context; // what the target showed before it
    };
    Look untrusted(std::string why);
    // Whether `target`, another object than the field's, is the paragraph the text's latest
    // Enter began; then the check follows it there.
    bool next_paragraph(std::u32string_view text, std::size_t held, const TargetText &target);
    void note_point(std::size_t index, const TargetText &target, const Reading &reading);
    std::string details() const;

    std::shared_ptr<ReadBack> reader_;
    bool started_ = false;
    bool active_ = false;
    std::string not_checked_;
    std::string object_;
    std::string application_;
    OffsetUnits units_ = OffsetUnits::code_points;
    std::u32string after_at_start_;
    std::vector<Point> points_;
    long last_before_ = 0; // how much the latest look read before the caret
    TargetText last_target_;
    Reading last_reading_;

    Look::Kind last_kind_ = Look::Kind::fine;
    std::string last_failure_;
    int failed_reads_ = 0;
    int long_reads_ = 0; // since the last read that could be trusted
    int places_ = 0;
    int stood_ = 0;
    std::array<int, 4> kinds_{}; // places by MendWhat bit
    unsigned place_what_ = 0;    // what the latest place's first mend was for
};

// Whether the application is built on Chromium, which shows its text only when asked to.
bool chromium_like(std::string_view application);

} // namespace quillmere
