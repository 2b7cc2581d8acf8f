#pragma once

#include <cstdint>
#include <string>

namespace quillmere {

// How a target counts positions in its text: GTK, Chromium and terminals by code point, Qt and
// LibreOffice by UTF-16 unit (an emoji counts two there).
enum class OffsetUnits { code_points, utf16 };

// A stretch of the focused field's text as the target reported it, offsets raw in its units.
struct TargetText {
    // The same while it is the same text object; another one when the field was replaced.
    std::string object;
    std::string application; // the application's name, for what the user is told
    std::u32string text;     // what was read; a half of a surrogate pair may come back as "?"
    long text_start = 0;     // the offset of text[0] in the field
    long caret = 0;          // the caret's offset in the field
    OffsetUnits units = OffsetUnits::code_points;
};

struct ReadResult {
    enum class Kind {
        text,    // `target` holds what was read
        nothing, // no text to read: no bus, the application shows no text, no field focused
        failed,  // a read that cannot be trusted: it timed out, the bus went, the offsets lie
    };
    Kind kind = Kind::nothing;
    std::string why = {}; // nothing, failed: a plain description
    TargetText target = {};
};

// The accessibility bus's switch that applications look at when they start.
struct BusState {
    bool present = false; // a bus to read through
    bool enabled = false; // applications are asked to show their text on it
    std::string why = {}; // when not present: a plain description
};

// Reads back what the focused field holds, through the desktop's accessibility interface.
class ReadBack {
public:
    virtual ~ReadBack() = default;
    // From the typing worker: the focused field's text from about `before` characters before
    // the caret to about `after` characters after it, answered within `timeout` seconds.
    virtual ReadResult read(long before, long after, double timeout) = 0;
    // From the UI thread, bounded: whether there is a bus and whether it is switched on.
    virtual BusState bus_state() = 0;
    // Switches the bus on as a screen reader does, remembering what it found; false with why.
    virtual bool enable_bus(std::string &why) = 0;
    // Puts the switch back as it was found, if this process changed it; at exit.
    virtual void restore_bus() = 0;
};

} // namespace quillmere
