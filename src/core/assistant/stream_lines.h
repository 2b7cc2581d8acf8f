#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace quillmere {

// What one line of the event stream means for the request.
struct StreamLine {
    enum class Kind {
        skip,  // not a usable data line; reading goes on
        piece, // text to show and add to the reply (possibly empty)
        done,  // "[DONE]": stop reading
    };
    Kind kind = Kind::skip;
    std::string piece;
    // Halves of a surrogate pair that the service cut apart: a low half that began the piece,
    // a high half that ended it (neither is in `piece`). PieceJoiner puts them together.
    char16_t lead_low = 0;
    char16_t trail_high = 0;

    bool operator==(const StreamLine &) const = default;
};

// Interprets one raw line (without its line feed). Throws ChatFailure when the line is
// not valid UTF-8, and when it is an error object the service sent inside the stream,
// because skipping that would pass a failed generation off as a complete one.
StreamLine read_stream_line(std::string_view raw);

// Joins the halves of a surrogate pair that arrive in two pieces, however many lines lie
// between them; a half that stays alone becomes U+FFFD. Nothing else of a piece changes.
class PieceJoiner {
public:
    // The text of a piece line, with a pair that began in an earlier piece completed and a
    // high half at its end held back for the next.
    std::string take(const StreamLine &line);
    // At the end of the stream: U+FFFD for a high half still held back, else nothing.
    std::string finish();

private:
    char16_t high_ = 0;
};

// Cuts the body into lines as bytes arrive, in pieces of any size. A line longer than
// max_line bytes throws ChatFailure instead of growing without bound.
class LineSplitter {
public:
    static constexpr std::size_t DEFAULT_MAX_LINE = 8 * 1024 * 1024;
    using OnLine = std::function<bool(std::string_view line)>; // false stops

    explicit LineSplitter(std::size_t max_line = DEFAULT_MAX_LINE) : max_line_(max_line) {}

    // Hands every complete line to on_line; returns false once on_line has asked to stop.
    bool feed(std::string_view bytes, const OnLine &on_line);
    // The end of the body: a last line without a line feed still counts.
    bool finish(const OnLine &on_line);

private:
    void check_length(std::size_t length) const;

    std::size_t max_line_;
    std::string pending_;
};

} // namespace quillmere
