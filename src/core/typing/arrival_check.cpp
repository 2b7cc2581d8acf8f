/*
 * Compares what the target field holds with the text typed into it, and keeps count of what had to
 * be mended. begin() reads the field once and notes a starting point; look() may be called only
 * after it returned true, since it relies on that point. Each look reads the field again, finds
 * the newest noted point whose surroundings still match, and has a plan made for the text after
 * it. The caller reports back through mended() or let_stand(), and verdict() turns the counts and
 * the last outcome into a sentence for the user.
 */
#include "core/typing/arrival_check.h"

#include <QLoggingCategory>
#include <QString>

#include <algorithm>
#include <cctype>

namespace quillmere {

namespace {

// QT_LOGGING_RULES="quillmere.check.debug=true" shows every look: what should stand, what
// stands, and the plan.
Q_LOGGING_CATEGORY(check_log, "quillmere.check", QtWarningMsg)

QString shown(std::u32string_view s) {
    return QString::fromStdU32String(std::u32string(s));
}

std::string places_word(int n) {
    return std::to_string(n) + (n == 1 ? " place" : " places");
}

// Compares only the tail both have in common, as one reading may reach further back than another:
// "xabc" agrees with "bc", and an empty string agrees with anything.
bool agrees(std::u32string_view a, std::u32string_view b) {
    const auto n = std::min(a.size(), b.size());
    return a.substr(a.size() - n) == b.substr(b.size() - n);
}

} // namespace

// Looks for the names anywhere and in any case, so "chrom" matches both "Chrome" and "Chromium".
bool chromium_like(std::string_view application) {
    std::string name(application);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char *engine : {"chrom", "electron", "brave", "edge", "vivaldi", "opera"})
        if (name.find(engine) != std::string::npos)
            return true;
    return false;
}

ArrivalCheck::ArrivalCheck(std::shared_ptr<ReadBack> reader) : reader_(std::move(reader)) {}

bool ArrivalCheck::begin(std::size_t from) {
    started_ = true;
    if (!reader_)
        return false;
    const ReadResult r = reader_->read(CONTEXT, AFTER, FIND_TIMEOUT);
    // Kept even when the read fails, because the messages below and verdict() name the
    // application.
    application_ = r.target.application;
    if (r.kind == ReadResult::Kind::nothing && !application_.empty()) {
        not_checked_ =
            "Not checked: " + application_ + " shows its text to no accessibility interface";
        if (chromium_like(application_))
            not_checked_ += "; start it with --force-renderer-accessibility to have it checked";
        return false;
    }
    if (r.kind != ReadResult::Kind::text) {
        not_checked_ = "Not checked: " + (r.why.empty() ? std::string("no text to read") : r.why);
        return false;
    }
    const Reading reading = cut_reading(r.target, r.target.caret);
    if (!reading.trusted) {
        not_checked_ = "Not checked: " + reading.why;
        return false;
    }
    object_ = r.target.object;
    units_ = r.target.units;
    // What already stood after the caret, handed to each later plan beside what stands there then.
    after_at_start_ = reading.after;
    note_point(from, r.target, reading);
    active_ = true;
    return true;
}

// Records a look that led to no judgement. last_kind_ stays untrusted until a later look succeeds,
// so a run that ends here is reported as not checked at the end.
ArrivalCheck::Look ArrivalCheck::untrusted(std::string why) {
    qCDebug(check_log) << "untrusted:" << QString::fromStdString(why);
    ++failed_reads_;
    last_failure_ = std::move(why);
    last_kind_ = Look::Kind::untrusted;
    return {};
}

// Notes that the first `index` characters of the text end at the target's caret, with up to
// CONTEXT characters before it to recognise the place by. With points at 0, 40 and 80, noting 40
// drops 80 and the old 40, then adds the new 40. An index at or before the first point adds
// nothing.
void ArrivalCheck::note_point(std::size_t index, const TargetText &target, const Reading &reading) {
    std::u32string shown = reading.context + reading.before;
    if (shown.size() > static_cast<std::size_t>(CONTEXT))
        shown.erase(0, shown.size() - static_cast<std::size_t>(CONTEXT));
    // A later point only: one that a mend took back replaces those after it.
    while (!points_.empty() && points_.back().index >= index && points_.size() > 1)
        points_.pop_back();
    if (!points_.empty() && points_.back().index >= index)
        return;
    points_.push_back({index, target.caret, std::move(shown)});
    // One more than KEPT_POINTS, for the start; the oldest point after it goes first.
    if (points_.size() > KEPT_POINTS + 1)
        points_.erase(points_.begin() + 1); // the run's start stays
}

ArrivalCheck::Look ArrivalCheck::look(std::u32string_view text, std::size_t held,
                                      std::u32string_view in_flight, bool may_undo) {
    // Enough to reach back past the oldest point kept, whatever the target did in between.
    const Point &oldest = points_.front();
    // With the oldest point at 0, 120 characters held and 5 in flight, the span is 125 and the
    // read asks for 258 characters plus CONTEXT. std::min keeps the unsigned subtraction from
    // wrapping when held is below the point.
    const std::size_t span = held - std::min(held, oldest.index) + in_flight.size();
    const auto before = static_cast<long>(2 * span) + CONTEXT + 8;
    // After Enter a word processor's caret is in a paragraph of its own, which the reader may
    // have to look for as at the run's start: the first looks there may take as long.
    const std::size_t newest = std::min(held, points_.back().index);
    // Only a line end typed since the newest point counts; earlier ones were dealt with when that
    // point was noted.
    const bool new_paragraph =
        text.substr(newest, held - newest).find(U'\n') != std::u32string::npos;
    // At most two long reads until a look finds a matching point again, so a target that stays
    // unreadable does not cost the long timeout every time.
    const bool long_read = new_paragraph && long_reads_ < 2;
    long_reads_ += long_read ? 1 : 0;
    const ReadResult r = reader_->read(before, AFTER, long_read ? FIND_TIMEOUT : READ_TIMEOUT);
    last_before_ = before;
    if (r.kind != ReadResult::Kind::text)
        return untrusted(r.why.empty() ? "the field no longer shows its text" : r.why);
    // next_paragraph() does more than test: when it accepts the new object it replaces object_ and
    // points_, and the loop below then works from the new line.
    if (r.target.object != object_ && !next_paragraph(text, held, r.target))
        return untrusted("the field was replaced");
    if (r.target.units != units_)
        return untrusted("the field changed how it counts its text");
    std::string why = "the text before the checked part changed";
    // Newest first, which keeps the compared stretch short. An older point serves when the target
    // changed the text in front of a newer one.
    for (auto it = points_.rbegin(); it != points_.rend(); ++it) {
        const Reading reading = cut_reading(r.target, it->offset);
        if (!reading.trusted) {
            why = reading.why;
            continue;
        }
        // Other text now stands before this offset, so it no longer marks the same place in the
        // typed text.
        if (!agrees(reading.context, it->context))
            continue;
        // The point may move once more points are noted: its index, not the point, is kept.
        const std::size_t from = it->index;
        // From point 40 with 52 held, this is characters 40 to 51, followed by what is still in
        // flight.
        std::u32string expected(text.substr(from, held - std::min(held, from)));
        expected += in_flight;
        const bool line_start = from > 0 && text[from - 1] == U'\n';
        const MendPlan plan = plan_mend({expected, reading.before, reading.after, after_at_start_,
                                         text.substr(held), may_undo, line_start});
        qCDebug(check_log).nospace()
            << "look from " << from << " held " << held << " undo? " << may_undo << " want "
            << shown(expected) << " has " << shown(reading.before) << " then "
            << shown(reading.after) << " -> undo " << plan.undo << " delete " << plan.delete_after
            << " erase " << plan.erase << " keep " << plan.keep << " skip " << plan.skip_ahead
            << " what " << plan.what;
        long_reads_ = 0;
        last_target_ = r.target;
        last_reading_ = reading;
        // it.base() is one past the matching point, so that point stays and the newer ones, which
        // did not match, go.
        points_.erase(it.base(), points_.end());
        if (!plan.needed()) {
            last_kind_ = Look::Kind::fine;
            // With characters in flight the caret cannot be tied to a definite index, so no point
            // is noted.
            if (in_flight.empty())
                note_point(held + plan.skip_ahead, r.target, reading);
            return {Look::Kind::fine, plan, from};
        }
        last_kind_ = Look::Kind::mend;
        return {Look::Kind::mend, plan, from};
    }
    return untrusted(why);
}

// Reads the same width as the last look, so that the two texts can be compared directly. A failed
// read counts as no change.
bool ArrivalCheck::changed_since_look() {
    const ReadResult r = reader_->read(last_before_, AFTER, READ_TIMEOUT);
    if (r.kind != ReadResult::Kind::text)
        return false;
    const TargetText &t = r.target;
    return t.object != last_target_.object || t.text != last_target_.text ||
           t.caret != last_target_.caret || t.text_start != last_target_.text_start;
}

bool ArrivalCheck::next_paragraph(std::u32string_view text, std::size_t held,
                                  const TargetText &target) {
    // Word processors show each paragraph as an object of its own: right after Enter the
    // caret is at the start of a new one, with at most an indentation before it. The check
    // goes on there, from the new line.
    if (held == 0 || text[held - 1] != U'\n' || target.text_start != 0 || target.units != units_)
        return false;
    const Reading reading = cut_reading(target, 0);
    if (!reading.trusted || reading.before.find_first_not_of(U" \t") != std::u32string::npos)
        return false;
    object_ = target.object;
    after_at_start_ = reading.after;
    // Offsets into the old object mean nothing in the new one, so this point becomes the only one.
    // Its context is empty, which agrees() accepts against any reading.
    points_ = {{held, 0, {}}};
    return true;
}

// Counts a place once however many attempts it takes: later attempts pass false for new_place. The
// plan's kinds are remembered so that let_stand() can take the same counts back.
void ArrivalCheck::mended(const MendPlan &plan, bool new_place) {
    if (!new_place)
        return;
    ++places_;
    place_what_ = plan.what;
    for (std::size_t bit = 0; bit < kinds_.size(); ++bit)
        if (plan.what & (1U << bit))
            ++kinds_[bit];
}

// Gives up on the place last counted by mended() and moves it from the mended to the left-standing
// count. The point noted from the last look makes the next one start behind the place, so it is
// not found wrong again.
void ArrivalCheck::let_stand(std::size_t held) {
    // Not mended after all.
    --places_;
    for (std::size_t bit = 0; bit < kinds_.size(); ++bit)
        if (place_what_ & (1U << bit))
            --kinds_[bit];
    ++stood_;
    last_kind_ = Look::Kind::fine;
    note_point(held, last_target_, last_reading_);
}

std::string ArrivalCheck::details() const {
    // In the order of the bits in MendPlan::what. A place with two bits set counts under both
    // words, so these numbers may add up to more than the places.
    static constexpr const char *WORDS[] = {"lost or wrong", "added by the target",
                                            "extra indentation", "autocorrected"};
    std::string out;
    for (std::size_t bit = 0; bit < kinds_.size(); ++bit) {
        if (kinds_[bit] == 0)
            continue;
        out += (out.empty() ? "" : ", ") + std::to_string(kinds_[bit]) + " " + WORDS[bit];
    }
    return out;
}

std::string ArrivalCheck::verdict(bool finished) const {
    // Empty when no check was begun or there is no reader to check with.
    if (!started_ || (!active_ && not_checked_.empty()))
        return {};
    if (!active_)
        return not_checked_;
    const std::string mended = "Mended " + places_word(places_) + " (" + details() + ")";
    if (!finished)
        return places_ > 0 ? mended : std::string();
    std::string out;
    // The last look was untrusted, or found something to mend that no later look confirmed, so
    // nothing is claimed about the end of the text.
    if (last_kind_ != Look::Kind::fine)
        out = (places_ > 0 ? mended + "; not" : std::string("Not")) +
              " checked at the end: " + last_failure_;
    else if (places_ > 0)
        out = mended;
    else if (stood_ > 0)
        out = "Not mended";
    else
        out = "Checked: the target holds exactly your text";
    const std::string who = application_.empty() ? std::string("the target") : application_;
    // A colon follows the bare "Not mended", as in "Not mended: the target kept changing 1 place,
    // left as it stands"; after a fuller sentence a semicolon joins the two.
    if (stood_ > 0)
        out += (places_ > 0 || last_kind_ != Look::Kind::fine ? "; " : ": ") + who +
               " kept changing " + places_word(stood_) + ", left as it stands";
    // Told only after a good last look; otherwise last_failure_ is already in the sentence.
    if (failed_reads_ > 0 && last_kind_ == Look::Kind::fine)
        out += "; " + std::to_string(failed_reads_) + (failed_reads_ == 1 ? " read" : " reads") +
               " failed on the way (" + last_failure_ + ")";
    return out;
}

} // namespace quillmere
