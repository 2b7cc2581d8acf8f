/*
 * Sorts code points by fixed ranges, and finds, drops or names those picked out of a QString.
 * for_each_code_point walks the UTF-16 text and hands each code point to a callback with its
 * offset and length in units; find_characters counts positions from that,
 * without_control_characters copies what it keeps. describe_found then words a found list for a
 * message. Nothing is kept between calls.
 */
#include "core/typing/control_characters.h"

#include <cstdio>

#include <QStringList>

#include <array>

namespace quillmere {

bool is_control_character(char32_t ch) {
    if (ch == U'\n' || ch == U'\t' || ch == U'\r')
        return false;
    return ch < 0x20 || (ch >= 0x7f && ch <= 0x9f);
}

bool is_bidi_control(char32_t ch) {
    return (ch >= 0x202a && ch <= 0x202e) || (ch >= 0x2066 && ch <= 0x2069);
}

std::string code_point_name(char32_t ch) {
    char buf[16];
    // Four digits are a minimum: 0x1B gives U+001B, 0x1F600 gives U+1F600. Even eight digits fit
    // the buffer.
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(ch));
    return buf;
}

bool is_untypable(char32_t ch) {
    return ch == 0 || (ch >= 0xd800 && ch <= 0xdfff) || ch > 0x10ffff;
}

namespace {

// QString::toUcs4 would turn a lone surrogate into U+FFFD; a text box can hold one, and it
// must be reported as what it is.
template <class F> void for_each_code_point(const QString &text, F &&f) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // The bound is tested before the next unit is read; a high half at the end of the text
        // goes to the else branch as itself.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            f(QChar::surrogateToUcs4(c, text.at(i + 1)), i, 2);
            ++i;
        } else {
            f(char32_t(c.unicode()), i, 1);
        }
    }
}

QString code_point_text(char32_t ch) {
    return QString::fromStdString(code_point_name(ch));
}

QString character_name(char32_t ch) {
    static constexpr std::array<const char *, 32> C0{
        "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
        "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
        "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    const QString code = code_point_text(ch);
    // The code is the index, so the table's order matters: 0x1B is 27, ESC.
    if (ch < C0.size())
        return QLatin1String(C0[ch]) + QStringLiteral(" (") + code + QLatin1Char(')');
    if (ch == 0x7f)
        return QStringLiteral("DEL (") + code + QLatin1Char(')');
    return code;
}

} // namespace

QList<FoundCharacter> find_characters(const QString &text, bool (*which)(char32_t)) {
    QList<FoundCharacter> found;
    int line = 1, column = 1;
    for_each_code_point(text, [&](char32_t ch, qsizetype, int) {
        if (which(ch))
            found.append({ch, line, column});
        if (ch == U'\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    });
    return found;
}

QString without_control_characters(const QString &text) {
    QString out;
    out.reserve(text.size());
    for_each_code_point(text, [&](char32_t ch, qsizetype at, int units) {
        // Copying the original units keeps surrogate pairs and lone halves unchanged.
        if (!is_control_character(ch))
            out.append(text.constData() + at, units);
    });
    return out;
}

QString describe_found(const QList<FoundCharacter> &found, int limit) {
    QStringList lines;
    for (qsizetype i = 0; i < found.size() && i < limit; ++i)
        lines << QStringLiteral("%1 at line %2, column %3")
                     .arg(character_name(found[i].ch))
                     .arg(found[i].line)
                     .arg(found[i].column);
    // With 10 found and a limit of 8, this adds "and 2 more".
    if (found.size() > limit)
        lines << QStringLiteral("and %1 more").arg(found.size() - limit);
    return lines.join(QLatin1Char('\n'));
}

} // namespace quillmere
