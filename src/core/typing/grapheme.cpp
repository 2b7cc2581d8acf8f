#include "core/typing/grapheme.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace quillmere {

std::vector<bool> cluster_boundaries(std::u32string_view text) {
    std::vector<bool> out(text.size() + 1, false);
    out.back() = true;
    if (text.empty())
        return out;
    const QString s = QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
    // UTF-16 offset of each code point, to map the finder's positions back.
    std::vector<qsizetype> utf16_at(text.size() + 1);
    qsizetype offset = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        utf16_at[i] = offset;
        offset += text[i] > 0xffff ? 2 : 1;
    }
    utf16_at[text.size()] = offset;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    std::size_t cp = 0;
    finder.toStart();
    for (qsizetype pos = 0; pos >= 0; pos = finder.toNextBoundary()) {
        while (cp < text.size() && utf16_at[cp] < pos)
            ++cp;
        if (utf16_at[cp] == pos)
            out[cp] = true;
    }
    return out;
}

bool erasable(const std::vector<bool> &boundaries, std::size_t begin, std::size_t end) {
    if (end < begin || end >= boundaries.size())
        return false;
    // Boundaries before `end` lie where the whole text has them; `end` itself is the end of
    // what has been typed, always a boundary there.
    return std::all_of(boundaries.begin() + static_cast<std::ptrdiff_t>(begin),
                       boundaries.begin() + static_cast<std::ptrdiff_t>(end),
                       [](bool b) { return b; });
}

bool stands_alone(std::u32string_view before, char32_t typed) {
    // What can join a letter to the code points before it (a prepended mark) looks back one
    // cluster; a few code points are plenty.
    constexpr std::size_t CONTEXT = 8;
    std::u32string tail(before.substr(before.size() - std::min(before.size(), CONTEXT)));
    tail.push_back(typed);
    return cluster_boundaries(tail)[tail.size() - 1];
}

} // namespace quillmere
