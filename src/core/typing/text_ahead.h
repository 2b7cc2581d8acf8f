#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace quillmere {

// The text a backend was prepared with, followed as its characters are typed, so keys are
// chosen from what comes next. Typos and retypes send characters that are not next in the
// text: the cursor skips ahead only as far as `resync` to find a typed one.
class TextAhead {
public:
    explicit TextAhead(std::size_t lookahead, std::size_t resync = 16)
        : lookahead_(lookahead), resync_(resync) {}

    void reset(std::u32string_view text) {
        text_.assign(text);
        cursor_ = 0;
    }
    const std::u32string &text() const { return text_; }

    void typed(char32_t ch) {
        const std::size_t end = std::min(text_.size(), cursor_ + resync_);
        for (std::size_t i = cursor_; i < end; ++i) {
            if (text_[i] == ch) {
                cursor_ = i + 1;
                return;
            }
        }
    }

    // Up to `lookahead` characters after the last one typed.
    std::u32string_view ahead() const {
        const std::u32string_view text(text_);
        return text.substr(std::min(cursor_, text.size()), lookahead_);
    }

private:
    std::size_t lookahead_, resync_;
    std::u32string text_;
    std::size_t cursor_ = 0;
};

} // namespace quillmere
