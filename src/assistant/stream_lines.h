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

    bool operator==(const StreamLine &) const = default;
};

// Interprets one raw line (without its line feed). Throws ChatFailure when the line is
// not valid UTF-8, and when it is an error object the service sent inside the stream,
// because skipping that would pass a failed generation off as a complete one.
StreamLine read_stream_line(std::string_view raw);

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
