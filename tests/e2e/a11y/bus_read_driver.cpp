// Reads the focused field through the accessibility bus once, as the typing run would:
//   bus_read_driver BEFORE AFTER
// Prints "text units=code_points|utf16 start=N caret=N application=NAME" and then what was read
// (UTF-8, to the end of the output), or "nothing WHY" / "failed WHY". With BUS_READ_TIMES=N
// it reads N times more and prints the first read's and the others' times to standard error
// (figures for a measurement, never a verdict).
#include "platform/backends.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const std::shared_ptr<quillmere::ReadBack> reader = quillmere::make_read_back();
    const long before = std::stol(argv[1]), after = std::stol(argv[2]);
    using Ms = std::chrono::duration<double, std::milli>;
    const auto first = std::chrono::steady_clock::now();
    const quillmere::ReadResult got = reader->read(before, after, 5.0);
    const double first_ms = Ms(std::chrono::steady_clock::now() - first).count();
    if (const int times = qEnvironmentVariableIntValue("BUS_READ_TIMES"); times > 0) {
        std::vector<double> ms;
        for (int i = 0; i < times; ++i) {
            const auto start = std::chrono::steady_clock::now();
            reader->read(before, after, 5.0);
            ms.push_back(Ms(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(ms.begin(), ms.end());
        std::fprintf(
            stderr,
            "first read (finds the field): %.2f ms; %d more: median %.2f ms, worst %.2f ms\n",
            first_ms, times, ms[ms.size() / 2], ms.back());
    }
    using Kind = quillmere::ReadResult::Kind;
    if (got.kind != Kind::text) {
        std::printf("%s %s\n", got.kind == Kind::nothing ? "nothing" : "failed", got.why.c_str());
        return 0;
    }
    const quillmere::TargetText &t = got.target;
    std::printf("text units=%s start=%ld caret=%ld application=%s\n",
                t.units == quillmere::OffsetUnits::utf16 ? "utf16" : "code_points", t.text_start,
                t.caret, t.application.c_str());
    const QString text = QString::fromUcs4(t.text.data(), static_cast<qsizetype>(t.text.size()));
    std::fputs(text.toStdString().c_str(), stdout);
    return 0;
}
