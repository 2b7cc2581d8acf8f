/*
 * Drives KeystrokeOutput on a virtual clock, so waits of many seconds pass at once and their
 * length can be checked. The injector reports keys as held until a set virtual time and can answer
 * calls from a script. A keystroke is recorded only when it gets past both, so an empty keys list
 * proves that nothing was sent.
 */
#include "core/typing/keystroke_output.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <deque>

using namespace quillmere;
using namespace quillmere::testing;

namespace {

// A recording injector whose user holds keys until a virtual moment, and whose calls can be
// answered from a script before they record.
class HoldingInjector : public RecordingInjector {
public:
    using RecordingInjector::RecordingInjector;
    // Absolute virtual times, not durations. The clock starts at 1000, so the default 0 means that
    // nothing is held.
    double modifier_until = 0, hotkey_until = 0;
    // One queue serves both type_char and prepare, in call order; once it is empty, calls go
    // through to the recorder.
    std::deque<InjectResult> answers; // given instead of sending, first to last
    int held_queries = 0;
    // Not owned, and must be set before the first held_keys() call, which reads it unchecked.
    Clock *clock = nullptr;

    HeldKeys held_keys() override {
        ++held_queries;
        const double t = clock->now();
        return {t < modifier_until, t < hotkey_until};
    }
    InjectResult type_char(char32_t ch) override {
        if (!answers.empty()) {
            InjectResult r = answers.front();
            answers.pop_front();
            return r;
        }
        return RecordingInjector::type_char(ch);
    }
    InjectResult prepare(std::u32string_view upcoming) override {
        if (!answers.empty()) {
            InjectResult r = answers.front();
            answers.pop_front();
            return r;
        }
        return RecordingInjector::prepare(upcoming);
    }
};

struct OutputFixture {
    // Declaration order matters: the injector's initializer uses clock, and out uses both. The
    // stop lambda captures this, so a test can set stop while a wait is running, and a copied
    // fixture would still read the original's flag.
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<HoldingInjector> injector = [this] {
        auto i = std::make_shared<HoldingInjector>(clock.get());
        i->clock = clock.get();
        return i;
    }();
    bool stop = false;
    KeystrokeOutput out{injector, clock, std::make_shared<ScriptedRandom>(),
                        [this] { return stop; }};
};

TEST(KeystrokeOutput, WaitsOnTheClockWhileTheUserHoldsAKey) {
    for (const bool modifier : {true, false}) {
        SCOPED_TRACE(modifier ? "modifier" : "hotkey");
        OutputFixture f;
        (modifier ? f.injector->modifier_until : f.injector->hotkey_until) = 1002.5;
        f.out._type_char(U'a');
        f.out._type_char(U'\n');
        ASSERT_EQ(f.injector->keys.size(), 2u);
        // Sent at the first look after the key came up, never before.
        EXPECT_GE(f.injector->keys[0].at, 1002.5);
        // Two polls of slack: a key released just after one look is noticed at the next, so at
        // 1002.5 the send must follow in less than two intervals.
        EXPECT_LT(f.injector->keys[0].at, 1002.5 + 2 * KeystrokeOutput::MODIFIER_POLL);
        EXPECT_EQ(f.injector->replay(), U"a\n");
    }
}

TEST(KeystrokeOutput, GivesUpOnAKeyHeldPastTheLimitAndEndsTheWaitOnAStop) {
    OutputFixture f;
    // So far off that the key never comes up within the test, which leaves only the limit to end
    // the wait.
    f.injector->modifier_until = 1e9;
    try {
        f.out._type_char(U'a');
        FAIL() << "a keystroke went out under a held modifier";
    } catch (const InjectError &e) {
        EXPECT_NE(std::string(e.what()).find("stayed held down"), std::string::npos) << e.what();
    }
    EXPECT_NEAR(f.clock->now(), 1000 + KeystrokeOutput::MODIFIER_WAIT_LIMIT, 0.05);
    EXPECT_TRUE(f.injector->keys.empty());

    OutputFixture g;
    g.injector->hotkey_until = 1e9;
    // The stop comes 3 s into the wait, and the call must return close to 1003 without throwing or
    // sending.
    g.clock->at(1003, [&] { g.stop = true; });
    g.out._type_char(U'a'); // a stop is no failure: the run's loop sees it next
    EXPECT_TRUE(g.injector->keys.empty());
    EXPECT_NEAR(g.clock->now(), 1003, 0.05);
}

TEST(KeystrokeOutput, SendsAgainWhatDidNotLandAndFailsWhenItNeverDoes) {
    OutputFixture f;
    // One refusal, then an empty queue: the second attempt is recorded, and replay shows the
    // letter once, not twice.
    f.injector->answers = {InjectResult::retry("went to the grab")};
    f.injector->hotkey_until = 0;
    f.out._type_char(U'é');
    EXPECT_EQ(f.injector->replay(), U"é");

    OutputFixture g;
    // The <= gives MAX_RETRIES + 1 refusals, one for the first attempt and one for each retry. A
    // further attempt would find the queue empty, get recorded and fail both checks below.
    for (int i = 0; i <= KeystrokeOutput::MAX_RETRIES; ++i)
        g.injector->answers.push_back(InjectResult::retry("went to the grab"));
    EXPECT_THROW(g.out._type_char(U'é'), InjectError);
    EXPECT_TRUE(g.injector->keys.empty());
}

TEST(KeystrokeOutput, RefusesWhatIsNoCharacterAndWhatTheBackendCannotType) {
    OutputFixture f;
    // A surrogate, the first value past the last code point 0x10FFFF, and NUL.
    for (const char32_t bad : {char32_t{0xD800}, char32_t{0x110000}, char32_t{0}}) {
        EXPECT_THROW(f.out._type_char(bad), InjectError);
    }
    EXPECT_TRUE(f.injector->keys.empty());

    // The backend names what it cannot type before the first keystroke.
    f.injector->answers = {InjectResult::unsupported("the layout has no key for U+16A0", U"ᚠ")};
    try {
        // The unsupported character stands second, so an empty keys list shows that the leading
        // 'a' was not typed either.
        f.out.prepare(U"aᚠb");
        FAIL() << "prepare accepted a character the backend cannot type";
    } catch (const InjectError &e) {
        EXPECT_STREQ(e.what(), "the layout has no key for U+16A0");
    }
    EXPECT_TRUE(f.injector->keys.empty());
}

} // namespace
