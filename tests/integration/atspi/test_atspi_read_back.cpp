// The AT-SPI read-back against real GTK and Qt fields, on an X server and an accessibility bus
// of the test's own (with-xvfb.sh, with-a11y-bus.sh).
#include "platform/backends.h"

#include <QCoreApplication>
#include <QProcess>
#include <QString>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>

namespace quillmere {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string utf8(const std::u32string &text) {
    return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

// A target program, ended when the test ends.
class Target {
public:
    Target(const QString &program, const QStringList &args) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(program, args);
        EXPECT_TRUE(process_.waitForStarted(30'000)) << program.toStdString();
    }
    ~Target() {
        process_.terminate();
        if (!process_.waitForFinished(10'000))
            process_.kill();
        process_.waitForFinished(10'000);
    }
    void signal(int number) const { ::kill(static_cast<pid_t>(process_.processId()), number); }

private:
    QProcess process_;
};

Target gtk_field(const char *kind, const std::string &text, int caret) {
    return Target(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(QUILLMERE_GTK_FIELD), QStringLiteral("field"),
                   QString::fromLatin1(kind), QString::fromStdString(text),
                   QString::number(caret)});
}

// Reads until `done` holds of the answer, for at most 60 s (a loaded machine starts a window
// slowly); the last answer.
ReadResult read_until(ReadBack &reader, long before, long after,
                      const std::function<bool(const ReadResult &)> &done) {
    const auto end = Clock::now() + 60s;
    ReadResult result;
    do {
        result = reader.read(before, after, 2.0);
        if (done(result))
            break;
        std::this_thread::sleep_for(50ms);
    } while (Clock::now() < end);
    return result;
}
bool is_text(const ReadResult &r) {
    return r.kind == ReadResult::Kind::text;
}

struct FieldCase {
    const char *name;
    const char *target; // entry, view, qt
    std::string text;
    int caret;          // in the target's units
    long before, after; // what is asked for
    std::u32string want;
    long want_start;
    OffsetUnits units;
};

class FieldRead : public testing::TestWithParam<FieldCase> {};

TEST_P(FieldRead, TextAndCaretExactInTheTargetsUnits) {
    const FieldCase &c = GetParam();
    const Target target = std::string(c.target) == "qt"
                              ? Target(QStringLiteral(QUILLMERE_QT_FIELD),
                                       {QStringLiteral("field"), QString::fromStdString(c.text),
                                        QString::number(c.caret)})
                              : gtk_field(c.target, c.text, c.caret);
    const std::shared_ptr<ReadBack> reader = make_read_back();
    const ReadResult got = read_until(*reader, c.before, c.after, [&](const ReadResult &r) {
        return is_text(r) && r.target.caret == c.caret;
    });
    ASSERT_EQ(got.kind, ReadResult::Kind::text) << got.why;
    EXPECT_EQ(utf8(got.target.text), utf8(c.want));
    EXPECT_EQ(got.target.text_start, c.want_start);
    EXPECT_EQ(got.target.caret, c.caret);
    EXPECT_EQ(got.target.units, c.units);
    EXPECT_FALSE(got.target.object.empty());
    EXPECT_FALSE(got.target.application.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Targets, FieldRead,
    testing::Values(
        FieldCase{"gtk_entry_whole", "entry", "a😀b c", 2, 100, 100, U"a😀b c", 0,
                  OffsetUnits::code_points},
        FieldCase{"gtk_entry_around", "entry", "x😀y😀z", 3, 1, 1, U"y😀", 2,
                  OffsetUnits::code_points},
        FieldCase{"gtk_view_lines", "view", "one\n😀 two\nthree", 6, 3, 4, U"\n😀 two\n", 3,
                  OffsetUnits::code_points},
        // Qt counts the emoji as two units: the caret after "a😀" is 3.
        FieldCase{"qt_edit_whole", "qt", "a😀b c", 3, 100, 100, U"a😀b c", 0, OffsetUnits::utf16},
        FieldCase{"qt_edit_around", "qt", "x😀y😀z", 4, 1, 3, U"y😀z", 3, OffsetUnits::utf16},
        FieldCase{"qt_edit_no_emoji", "qt", "plain text", 5, 2, 2, U"in t", 3, OffsetUnits::utf16}),
    [](const testing::TestParamInfo<FieldCase> &info) { return std::string(info.param.name); });

TEST(ReadBack, FieldReplacedUnderTheCaretIsAnotherObject) {
    const Target target = gtk_field("entry", "same text", 4);
    const std::shared_ptr<ReadBack> reader = make_read_back();
    const ReadResult first = read_until(*reader, 10, 10, is_text);
    ASSERT_EQ(first.kind, ReadResult::Kind::text) << first.why;
    target.signal(SIGUSR1);
    const ReadResult second = read_until(*reader, 10, 10, [&](const ReadResult &r) {
        return is_text(r) && r.target.object != first.target.object;
    });
    ASSERT_EQ(second.kind, ReadResult::Kind::text) << second.why;
    EXPECT_NE(second.target.object, first.target.object);
    EXPECT_EQ(utf8(second.target.text), "same text");
}

TEST(ReadBack, ApplicationNotOnTheBusIsNamed) {
    const Target xterm(QStringLiteral("xterm"),
                       {QStringLiteral("-title"), QStringLiteral("plain terminal")});
    const std::shared_ptr<ReadBack> reader =
        make_read_back([] { return std::string("plain terminal"); });
    const ReadResult got = read_until(*reader, 10, 10, [](const ReadResult &r) {
        return r.kind == ReadResult::Kind::nothing &&
               r.why.find("not on the accessibility bus") != std::string::npos;
    });
    EXPECT_EQ(got.kind, ReadResult::Kind::nothing);
    EXPECT_EQ(got.why, "“plain terminal” is not on the accessibility bus");
    EXPECT_EQ(got.target.application, "plain terminal");
}

// The window system says another window is in front than the bus's active one: that one is
// not on the bus, and the field of the window the bus still calls active is not read.
TEST(ReadBack, ActiveWindowOfAnotherTitleIsNotRead) {
    const Target target = gtk_field("entry", "not this", 2);
    std::atomic<bool> elsewhere{false};
    const std::shared_ptr<ReadBack> reader =
        make_read_back([&] { return std::string(elsewhere ? "a terminal" : "field"); });
    ASSERT_EQ(read_until(*reader, 10, 10, is_text).kind, ReadResult::Kind::text);
    elsewhere = true;
    target.signal(SIGUSR1); // a new field, so the reader looks for the focus afresh
    // A read while the field is being replaced may fail on the way ("the field changed while it
    // was read"): what counts is what the reader settles on.
    const ReadResult got = read_until(
        *reader, 10, 10, [](const ReadResult &r) { return r.kind == ReadResult::Kind::nothing; });
    EXPECT_EQ(got.kind, ReadResult::Kind::nothing);
    EXPECT_EQ(got.why, "“a terminal” is not on the accessibility bus");
}

TEST(ReadBack, TargetThatDoesNotAnswerFailsWithinTheTimeout) {
    const Target target = gtk_field("entry", "slow", 1);
    const std::shared_ptr<ReadBack> reader = make_read_back();
    ASSERT_EQ(read_until(*reader, 10, 10, is_text).kind, ReadResult::Kind::text);
    target.signal(SIGUSR2);
    // The busy loop starts when the target next runs its main loop: read until a read fails.
    const auto end = Clock::now() + 30s;
    ReadResult got;
    Clock::duration took{};
    do {
        const auto start = Clock::now();
        got = reader->read(10, 10, 0.3);
        took = Clock::now() - start;
    } while (got.kind == ReadResult::Kind::text && Clock::now() < end);
    EXPECT_EQ(got.kind, ReadResult::Kind::failed) << got.why;
    EXPECT_THAT(got.why, testing::HasSubstr("no answer in time"));
    // The bound, with room for a loaded machine's scheduling.
    EXPECT_LT(took, 1500ms);
}

TEST(ReadBack, BusKilledMidReadAnswersAtOnce) {
    const Target target = gtk_field("entry", "text", 2);
    const std::shared_ptr<ReadBack> reader = make_read_back();
    ASSERT_EQ(read_until(*reader, 10, 10, is_text).kind, ReadResult::Kind::text);
    const QByteArray pid = qgetenv("A11Y_BUS_PID");
    ASSERT_FALSE(pid.isEmpty()) << "with-a11y-bus.sh names its accessibility bus's process";
    ASSERT_EQ(::kill(pid.toInt(), SIGKILL), 0);
    const ReadResult got =
        read_until(*reader, 10, 10, [](const ReadResult &r) { return !is_text(r); });
    EXPECT_NE(got.kind, ReadResult::Kind::text);
    EXPECT_FALSE(got.why.empty());
    for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        const ReadResult again = reader->read(10, 10, 0.5);
        EXPECT_NE(again.kind, ReadResult::Kind::text);
        EXPECT_LT(Clock::now() - start, 1500ms) << again.why;
    }
}

// Run with the bus's switch off (A11Y_BUS_OFF=1): it is switched on, and put back as found.
TEST(BusSwitch, SwitchedOnAndPutBackAsFound) {
    const std::shared_ptr<ReadBack> reader = make_read_back();
    const BusState found = reader->bus_state();
    ASSERT_TRUE(found.present) << found.why;
    ASSERT_FALSE(found.enabled) << "run with A11Y_BUS_OFF=1";
    std::string why;
    ASSERT_TRUE(reader->enable_bus(why)) << why;
    EXPECT_TRUE(reader->bus_state().enabled);
    reader->restore_bus();
    EXPECT_FALSE(reader->bus_state().enabled);
    // Found on, it is left on.
    ASSERT_TRUE(reader->enable_bus(why));
    const std::shared_ptr<ReadBack> second = make_read_back();
    ASSERT_TRUE(second->enable_bus(why)) << why;
    second->restore_bus();
    EXPECT_TRUE(second->bus_state().enabled);
    reader->restore_bus();
    EXPECT_FALSE(second->bus_state().enabled);
}

// Run without a session bus: nothing to read, said plainly and at once.
TEST(BusSwitch, NoBusIsNothingToRead) {
    const std::shared_ptr<ReadBack> reader = make_read_back();
    const auto start = Clock::now();
    const BusState state = reader->bus_state();
    EXPECT_FALSE(state.present);
    EXPECT_EQ(state.why, "there is no session bus");
    std::string why;
    EXPECT_FALSE(reader->enable_bus(why));
    EXPECT_EQ(why, "there is no session bus");
    const ReadResult got = reader->read(10, 10, 1.0);
    EXPECT_EQ(got.kind, ReadResult::Kind::nothing);
    EXPECT_EQ(got.why, "there is no session bus");
    EXPECT_LT(Clock::now() - start, 1500ms);
}

} // namespace
} // namespace quillmere

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
