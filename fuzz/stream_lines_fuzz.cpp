// A reply body of arbitrary bytes, cut into arbitrary chunks as the network might deliver it.
// Input layout: byte 0 holds the number of cuts (low 4 bits) and whether a small line limit
// applies (bit 4); then two bytes per cut give its position; the rest is the body.
// The lines, pieces and failure must be exactly those of the whole body read at once.
#include "core/assistant/chat_failure.h"
#include "core/assistant/stream_lines.h"
#include "core/assistant/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace quillmere;

namespace {

constexpr std::size_t SMALL_LIMIT = 64;

[[noreturn]] void broken(const char *what) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

struct Outcome {
    std::vector<std::string> lines;
    std::vector<StreamLine> events; // what each line meant, up to [DONE] or the failure
    bool done = false;
    std::optional<std::string> failure;
    bool operator==(const Outcome &) const = default;
};

// The chat client's reading loop: stop at [DONE], a failure ends everything.
Outcome read_body(const std::vector<std::string_view> &chunks, std::size_t limit) {
    Outcome out;
    LineSplitter splitter(limit);
    const LineSplitter::OnLine on_line = [&](std::string_view raw) {
        out.lines.emplace_back(raw);
        const StreamLine line = read_stream_line(raw);
        out.events.push_back(line);
        if (line.kind == StreamLine::Kind::done) {
            out.done = true;
            return false;
        }
        return true;
    };
    try {
        bool go_on = true;
        for (const std::string_view chunk : chunks)
            if (!(go_on = splitter.feed(chunk, on_line)))
                break;
        if (go_on && !out.done)
            splitter.finish(on_line);
    } catch (const ChatFailure &e) {
        out.failure = e.what();
    }
    return out;
}

// Lines as the body holds them: cut at every line feed, the last one without it.
std::vector<std::string> reference_lines(std::string_view body) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < body.size(); ++i)
        if (body[i] == '\n') {
            lines.emplace_back(body.substr(start, i - start));
            start = i + 1;
        }
    if (start < body.size())
        lines.emplace_back(body.substr(start));
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    const unsigned cuts = data[0] & 0x0F;
    const std::size_t limit = (data[0] & 0x10) ? SMALL_LIMIT : LineSplitter::DEFAULT_MAX_LINE;
    std::size_t header = 1 + 2 * std::size_t(cuts);
    if (header > size)
        header = size;
    const std::string_view body(reinterpret_cast<const char *>(data) + header, size - header);

    std::vector<std::size_t> points;
    for (std::size_t i = 1; i + 1 < header; i += 2)
        points.push_back((std::size_t(data[i]) << 8 | data[i + 1]) % (body.size() + 1));
    std::sort(points.begin(), points.end());
    std::vector<std::string_view> chunks;
    std::size_t from = 0;
    for (const std::size_t p : points) {
        chunks.push_back(body.substr(from, p - from)); // empty chunks are deliveries too
        from = p;
    }
    chunks.push_back(body.substr(from));

    const Outcome whole = read_body({body}, limit);
    const Outcome cut = read_body(chunks, limit);
    if (!(cut == whole))
        broken("cutting the body changed what was read");

    // The lines read are the body's own lines, in order, up to where reading ended.
    const std::vector<std::string> expected = reference_lines(body);
    if (whole.lines.size() > expected.size() ||
        !std::equal(whole.lines.begin(), whole.lines.end(), expected.begin()))
        broken("the lines read are not the body's lines");
    if (!whole.done && !whole.failure && whole.lines.size() != expected.size())
        broken("reading ended early without [DONE] or a failure");

    const bool too_long = std::any_of(expected.begin(), expected.end(),
                                      [&](const std::string &l) { return l.size() > limit; });
    // The service's own error text may say anything, "longer than" included: look only at
    // the client's own description of an over-long line.
    if (!too_long && whole.failure &&
        whole.failure->rfind("the reply contains a line longer than", 0) == 0)
        broken("a line within the limit was refused as too long");

    for (std::size_t i = 0; i < whole.events.size(); ++i) {
        const StreamLine &event = whole.events[i];
        // A piece goes into a text widget and the conversation: it must be valid UTF-8.
        if (event.kind == StreamLine::Kind::piece && !utf8::decode(event.piece))
            broken("a piece is not valid UTF-8");
        if (event.kind != StreamLine::Kind::skip &&
            whole.lines[i].find("data: ") == std::string::npos)
            broken("a line without a data field gave a piece or [DONE]");
    }
    return 0;
}
