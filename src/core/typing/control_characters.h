#pragma once

#include <QList>
#include <QString>

#include <string>

namespace quillmere {

// A control character that a person would not type: C0 (but line feed, tab and carriage
// return), DEL and C1. In a terminal such a character acts as a command (ESC starts an escape
// sequence, DEL erases).
bool is_control_character(char32_t ch);

// A bidirectional embedding, override or isolate (U+202A–U+202E, U+2066–U+2069): it reorders
// the text around it where it is shown, so what is read there differs from what is typed.
bool is_bidi_control(char32_t ch);

// No key can produce it: NUL, a surrogate half, or a value beyond U+10FFFF.
bool is_untypable(char32_t ch);

// "U+001B", "U+1F600": a code point as messages name it.
std::string code_point_name(char32_t ch);

struct FoundCharacter {
    char32_t ch = 0;
    int line = 1;   // 1-based, counted in line feeds
    int column = 1; // 1-based, in code points
};

// Every character of `text` for which `which` holds, with where it stands.
QList<FoundCharacter> find_characters(const QString &text, bool (*which)(char32_t));

// `text` without its control characters.
QString without_control_characters(const QString &text);

// "ESC (U+001B) at line 2, column 5": a line a character for a message; past `limit`
// characters, one last line says how many more there are.
QString describe_found(const QList<FoundCharacter> &found, int limit = 8);

} // namespace quillmere
