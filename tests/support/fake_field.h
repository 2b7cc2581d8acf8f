#pragma once

// A model of a text field in a target application, for runs that read back what arrived: it
// takes the run's keystrokes as the application would (and can be told to lose some, close
// brackets, indent, autocorrect) and answers reads of itself as an accessibility bus would.

#include "core/ports/key_injector.h"
#include "core/ports/read_back.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>

namespace quillmere::testing {

class FakeField : public KeyInjector, public ReadBack {
public:
    struct Behaviour {
        int drop_every = 0;          // every n-th character typed never arrives
        bool close_brackets = false; // ( [ { " ' bring their closer; typing it steps over
        bool indent = false;         // Enter keeps the indentation, one level more after { or :
        bool autocorrect = false;    // capital sentence start, -- → –, (c) → ©, curly quotes
        bool undo = true;            // Ctrl+Z right after an autocorrection takes it back
        // Reads after a keystroke, or after an undo, that still show the field as it was before
        // it, as a busy application does.
        int key_lag = 0, undo_lag = 0;
        bool shows_text = true;  // false: a read finds no text to show
        bool paragraphs = false; // each paragraph an object of its own, as in Writer
        OffsetUnits units = OffsetUnits::code_points;
        std::string application = "Editor";
    };

    FakeField() = default;
    explicit FakeField(Behaviour b, std::u32string text = {}) : b_(std::move(b)) {
        set_text(std::move(text));
    }

    // Changes a read's answer before it is given; `n` counts reads from 1.
    std::function<void(ReadResult &, int n)> tamper;
    // How long finding the field takes: a read with a shorter bound fails until it is found.
    double find_seconds = 0;
    // Called after each keystroke the field took, with the keystrokes so far.
    std::function<void(FakeField &, int keys)> after_key;

    void set_text(std::u32string text, std::size_t caret = std::u32string::npos) {
        const std::lock_guard lock(mutex_);
        text_ = std::move(text);
        caret_ = std::min(caret, text_.size());
    }
    // Another text object takes the field's place, as when a page swaps its editor.
    void replace(std::u32string text) {
        const std::lock_guard lock(mutex_);
        text_ = std::move(text);
        caret_ = text_.size();
        object_ = "field-" + std::to_string(++objects_);
    }
    std::u32string text() const {
        const std::lock_guard lock(mutex_);
        return text_;
    }
    struct Counts {
        int reads = 0, undos = 0, backspaces = 0, keys = 0;
    };
    Counts counts() const {
        const std::lock_guard lock(mutex_);
        return {reads_, undos_, backspaces_, keys_};
    }

    // The injector.
    InjectResult prepare(std::u32string_view) override { return InjectResult::success(); }
    InjectResult type_char(char32_t ch) override {
        bool took = false;
        {
            const std::lock_guard lock(mutex_);
            // Lost keys come at random in life; here every n-th, and never twice the same
            // character at the same place, so that no mend loses its key every time.
            const bool due = b_.drop_every > 0 && ++strokes_ % b_.drop_every == 0;
            took = !due || dropped_ == std::pair{caret_, ch};
            if (!took)
                dropped_ = {caret_, ch};
            shown_late(b_.key_lag);
            if (took) {
                correction_.reset();
                insert_typed(ch);
            }
        }
        return keyed(took);
    }
    InjectResult tap(NamedKey key) override {
        {
            const std::lock_guard lock(mutex_);
            tap_locked(key);
        }
        return keyed(true);
    }
    void end_run() override {}

    // The reader.
    ReadResult read(long before, long after, double timeout) override {
        ReadResult r;
        int n = 0;
        {
            const std::lock_guard lock(mutex_);
            n = ++reads_;
            // A field of paragraphs is looked for afresh in each one the caret moves to.
            const auto paragraph =
                std::count(text_.begin(), text_.begin() + static_cast<long>(caret_), U'\n');
            found_ = found_ && (!b_.paragraphs || paragraph == found_in_);
            found_in_ = paragraph;
            if (!found_ && timeout < find_seconds)
                return {ReadResult::Kind::failed, "the focused field was not found in time", {}};
            found_ = true;
            r.target.application = b_.application;
            if (b_.shows_text) {
                r.kind = ReadResult::Kind::text;
                r.target.object = object_;
                r.target.units = b_.units;
                if (lagging_ > 0) {
                    --lagging_;
                    std::swap(text_, shown_text_);
                    std::swap(caret_, shown_caret_);
                    cut(r.target, before, after);
                    std::swap(text_, shown_text_);
                    std::swap(caret_, shown_caret_);
                } else {
                    cut(r.target, before, after);
                }
            } else {
                r.why = "the application shows no text";
            }
        }
        if (tamper)
            tamper(r, n);
        return r;
    }
    BusState bus_state() override {
        const std::lock_guard lock(mutex_);
        return {true, enabled_, {}};
    }
    bool enable_bus(std::string &) override {
        const std::lock_guard lock(mutex_);
        enabled_ = true;
        return true;
    }
    void restore_bus() override {
        const std::lock_guard lock(mutex_);
        enabled_ = found_enabled_;
        ++restores_;
    }
    void set_bus(bool enabled) {
        const std::lock_guard lock(mutex_);
        enabled_ = found_enabled_ = enabled;
    }
    int restores() const {
        const std::lock_guard lock(mutex_);
        return restores_;
    }

private:
    struct Correction {
        std::size_t at = 0;
        std::u32string typed, made;
        bool valid = false;
        void reset() { valid = false; }
    };

    InjectResult keyed(bool took) {
        int n = 0;
        {
            const std::lock_guard lock(mutex_);
            n = ++keys_;
        }
        if (took && after_key)
            after_key(*this, n);
        return InjectResult::success();
    }

    static char32_t closer_of(char32_t ch) {
        switch (ch) {
        case U'(':
            return U')';
        case U'[':
            return U']';
        case U'{':
            return U'}';
        case U'"':
        case U'\'':
            return ch;
        default:
            return 0;
        }
    }
    static bool word_char(char32_t ch) {
        return (ch >= U'a' && ch <= U'z') || (ch >= U'A' && ch <= U'Z') ||
               (ch >= U'0' && ch <= U'9');
    }
    char32_t before_caret() const { return caret_ > 0 ? text_[caret_ - 1] : 0; }
    char32_t after_caret() const { return caret_ < text_.size() ? text_[caret_] : 0; }
    void put(std::u32string_view s) {
        text_.insert(caret_, s);
        caret_ += s.size();
    }

    void insert_typed(char32_t ch) {
        const bool quote = ch == U'"' || ch == U'\'';
        if (b_.autocorrect && quote) {
            const bool opening = caret_ == 0 || before_caret() == U' ' || before_caret() == U'\n';
            const char32_t curly = ch == U'"' ? (opening ? U'“' : U'”') : (opening ? U'‘' : U'’');
            correction_ = {caret_, std::u32string(1, ch), std::u32string(1, curly), true};
            put(std::u32string(1, curly));
            return;
        }
        if (b_.close_brackets) {
            if ((ch == U')' || ch == U']' || ch == U'}' || quote) && after_caret() == ch) {
                ++caret_; // steps over the closer it put there
                return;
            }
            if (const char32_t closer = closer_of(ch);
                closer && !(quote && word_char(before_caret()))) {
                put(std::u32string{ch});
                text_.insert(caret_, 1, closer);
                return;
            }
        }
        if (b_.autocorrect && (ch == U' ' || ch == U'\n'))
            autocorrect_word();
        put(std::u32string(1, ch));
    }

    // At the end of a word, as word processors do.
    void autocorrect_word() {
        std::size_t start = caret_;
        while (start > 0 && text_[start - 1] != U' ' && text_[start - 1] != U'\n')
            --start;
        const std::u32string word = text_.substr(start, caret_ - start);
        std::u32string made;
        if (word == U"(c)")
            made = U"©";
        else if (word == U"--")
            made = U"–";
        else if (!word.empty() && word[0] >= U'a' && word[0] <= U'z' && sentence_starts(start)) {
            made = word;
            made[0] = made[0] - U'a' + U'A';
        }
        if (made.empty())
            return;
        text_.replace(start, word.size(), made);
        caret_ = start + made.size();
        correction_ = {start, word, made, true};
    }
    bool sentence_starts(std::size_t at) const {
        std::size_t i = at;
        while (i > 0 && text_[i - 1] == U' ')
            --i;
        return i == 0 || text_[i - 1] == U'.' || text_[i - 1] == U'!' || text_[i - 1] == U'?' ||
               text_[i - 1] == U'\n';
    }

    // A key comes after the one before it: what that one did shows then, and this one's effect
    // shows `reads` reads later.
    void shown_late(int reads) {
        lagging_ = reads;
        shown_text_ = text_;
        shown_caret_ = caret_;
    }

    void tap_locked(NamedKey key) {
        shown_late(key == NamedKey::Undo ? std::max(b_.undo_lag, b_.key_lag) : b_.key_lag);
        if (key == NamedKey::Undo) {
            ++undos_;
            // Only the correction just made; the boundary typed after it stays.
            if (b_.undo && correction_.valid &&
                text_.compare(correction_.at, correction_.made.size(), correction_.made) == 0) {
                text_.replace(correction_.at, correction_.made.size(), correction_.typed);
                caret_ += correction_.typed.size() - correction_.made.size();
            }
            correction_.reset();
            return;
        }
        correction_.reset();
        switch (key) {
        case NamedKey::Enter:
            enter();
            break;
        case NamedKey::Tab:
            put(U"\t");
            break;
        case NamedKey::Backspace:
            ++backspaces_;
            if (caret_ == 0)
                break;
            // Between a pair it put there, both go.
            if (b_.close_brackets && closer_of(before_caret()) &&
                after_caret() == closer_of(before_caret()))
                text_.erase(caret_, 1);
            text_.erase(--caret_, 1);
            break;
        case NamedKey::Delete:
            if (caret_ < text_.size())
                text_.erase(caret_, 1);
            break;
        case NamedKey::Undo:
            break;
        }
    }

    void enter() {
        if (b_.autocorrect)
            autocorrect_word();
        if (!b_.indent) {
            put(U"\n");
            return;
        }
        std::size_t line = caret_;
        while (line > 0 && text_[line - 1] != U'\n')
            --line;
        std::size_t end = line;
        while (end < caret_ && (text_[end] == U' ' || text_[end] == U'\t'))
            ++end;
        const std::u32string own = text_.substr(line, end - line);
        const bool opens = before_caret() == U'{' || before_caret() == U':';
        const std::u32string inner = own + (opens ? U"    " : U"");
        put(U"\n" + inner);
        if (opens && after_caret() == U'}')
            text_.insert(caret_, U"\n" + own);
    }

    // The stretch [caret - before, caret + after) in the target's units; a surrogate pair cut
    // by either end reads as "?".
    // A field of paragraphs shows the caret's paragraph alone, as an object of its own.
    void cut(TargetText &t, long before, long after) const {
        std::size_t first = 0, end = text_.size();
        if (b_.paragraphs) {
            const std::size_t newline =
                caret_ > 0 ? text_.rfind(U'\n', caret_ - 1) : std::u32string::npos;
            first = newline == std::u32string::npos ? 0 : newline + 1;
            end = std::min(text_.find(U'\n', caret_), text_.size());
            t.object += "/" + std::to_string(std::count(
                                  text_.begin(), text_.begin() + static_cast<long>(first), U'\n'));
        }
        const std::u32string_view shown = std::u32string_view(text_).substr(first, end - first);
        const bool halves = b_.units == OffsetUnits::utf16;
        std::vector<std::pair<char32_t, int>> units; // the character and which unit of it
        for (char32_t ch : shown) {
            units.emplace_back(ch, 0);
            if (halves && ch > 0xFFFF)
                units.emplace_back(ch, 1);
        }
        long caret = 0;
        for (std::size_t i = first; i < caret_; ++i)
            caret += halves && text_[i] > 0xFFFF ? 2 : 1;
        const long from = std::max(0L, caret - before);
        const long to = std::min(static_cast<long>(units.size()), caret + after);
        for (long u = from; u < to; ++u) {
            const auto [ch, part] = units[static_cast<std::size_t>(u)];
            const bool wide = halves && ch > 0xFFFF;
            if (wide && (part == 1 || u + 1 >= to)) {
                t.text.push_back(U'?');
                continue;
            }
            t.text.push_back(ch);
            u += wide ? 1 : 0;
        }
        t.text_start = from;
        t.caret = caret;
    }

    Behaviour b_;
    mutable std::mutex mutex_;
    std::u32string text_;
    std::size_t caret_ = 0;
    std::string object_ = "field-0";
    int objects_ = 0;
    int strokes_ = 0, keys_ = 0, reads_ = 0, undos_ = 0, restores_ = 0, backspaces_ = 0;
    bool enabled_ = true, found_enabled_ = true, found_ = false;
    long found_in_ = 0; // the paragraph the field was found in
    Correction correction_;
    std::pair<std::size_t, char32_t> dropped_{std::u32string::npos, 0};
    // What reads show while an undo has not shown yet.
    int lagging_ = 0;
    std::u32string shown_text_;
    std::size_t shown_caret_ = 0;
};

} // namespace quillmere::testing
