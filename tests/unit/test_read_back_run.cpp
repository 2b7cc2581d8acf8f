#include "core/typing/typing_run.h"
#include "support/fake_field.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <string>

using namespace quillmere;
using namespace quillmere::testing;

namespace {

std::string utf8(std::u32string_view s) {
    std::string out;
    for (char32_t c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A run that types into a model field and reads it back, on the virtual clock.
struct CheckedRun {
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<ScriptedRandom> random = std::make_shared<ScriptedRandom>();
    std::shared_ptr<RecordingView> view = std::make_shared<RecordingView>(clock.get());
    std::shared_ptr<RunFlags> flags = std::make_shared<RunFlags>();
    std::shared_ptr<SettingsRecord> settings = std::make_shared<SettingsRecord>();
    std::shared_ptr<FakeField> field;
    std::shared_ptr<FakeFocusWatch> focus = std::make_shared<FakeFocusWatch>();
    TypingRun run;

    explicit CheckedRun(std::shared_ptr<FakeField> f, double typo = 0, double word = 0)
        : field(std::move(f)), run({flags, settings, clock, random, field, view, focus, field}) {
        settings->set(SettingKey::typo_chance, typo);
        settings->set(SettingKey::word_retype, word);
        settings->set(SettingKey::sentence_retype, 0);
        settings->set(SettingKey::pause_chance, 0);
        settings->set(SettingKey::randomness, 0);
        settings->set(SettingKey::speed, 20);
    }
    void start(const std::u32string &text, bool read_back = true) {
        flags->typing = true;
        flags->stop_flag = false;
        RunRequest request{text};
        request.read_back = read_back;
        run._type_worker(request);
    }
    int count(const std::string &status) const {
        int n = 0;
        for (const auto &t : view->texts())
            n += t == status ? 1 : 0;
        return n;
    }
};

const std::u32string PROGRAM = U"int main() {\n"
                               U"    if (argc > 1) {\n"
                               U"        puts(\"[one]\");\n"
                               U"    }\n"
                               U"    return 0;\n"
                               U"}\n";

struct TargetCase {
    const char *name;
    FakeField::Behaviour behaviour;
    std::u32string before; // what the user had in the field, the caret after it
    std::u32string text;
    double typo;          // in per cent, with a word retype as often
    const char *verdict;  // how the verdict begins
    const char *mentions; // and what it names
};

FakeField::Behaviour drops(int every) {
    return {.drop_every = every};
}
const FakeField::Behaviour CODE_EDITOR{.close_brackets = true, .indent = true};
const FakeField::Behaviour WORD_PROCESSOR{.autocorrect = true, .application = "Writer"};

class TargetBehaviour : public ::testing::TestWithParam<TargetCase> {};

// Whatever the target does to what it receives, it ends holding exactly the text, after what
// the user had there, and the verdict says what was mended.
TEST_P(TargetBehaviour, EndsHoldingExactlyTheText) {
    const TargetCase &c = GetParam();
    CheckedRun r(std::make_shared<FakeField>(c.behaviour, c.before), c.typo, c.typo);
    r.start(c.text);
    EXPECT_EQ(utf8(r.field->text()), utf8(c.before + c.text));
    EXPECT_EQ(r.view->texts().back(), "✓ Done!");
    EXPECT_EQ(r.view->verdict.rfind(c.verdict, 0), 0u) << r.view->verdict;
    EXPECT_NE(r.view->verdict.find(c.mentions), std::string::npos) << r.view->verdict;
    EXPECT_EQ(r.view->progresses.back().pct, 100);
    for (const auto &p : r.view->progresses)
        EXPECT_LE(p.pct, 100);
}

const std::u32string PROSE =
    U"The quick brown fox jumps over the lazy dog, and then it runs far away.";

INSTANTIATE_TEST_SUITE_P(
    Targets, TargetBehaviour,
    ::testing::Values(
        TargetCase{"faithful",
                   {},
                   U"",
                   PROSE,
                   0,
                   "Checked: the target holds exactly your text",
                   "exactly"},
        TargetCase{"drops_one_in_seven", drops(7), U"", PROSE, 0, "Mended ", "lost or wrong"},
        TargetCase{"drops_one_in_forty", drops(40), U"", PROSE + U" " + PROSE + U"\n" + PROSE, 0,
                   "Mended 5 places", "5 lost or wrong"},
        TargetCase{"drops_with_typos_and_retypes", drops(9), U"", PROSE, 100, "Mended ",
                   "lost or wrong"},
        TargetCase{"utf16_emoji_drops",
                   FakeField::Behaviour{.drop_every = 7, .units = OffsetUnits::utf16}, U"",
                   U"Smile 😀 now 👍🏽 and a😀b go on 🇩🇪 here.", 0, "Mended ",
                   "lost or wrong"},
        TargetCase{"code_editor_program", CODE_EDITOR, U"", PROGRAM, 0, "Mended ",
                   "added by the target"},
        TargetCase{"code_editor_quotes", CODE_EDITOR, U"", U"say('it', \"x y\") [a b] {c d}", 0,
                   "Mended ", "added by the target"},
        TargetCase{"word_processor", WORD_PROCESSOR, U"",
                   U"hello there. it is \"quoted\" -- and (c) mine. ok", 0, "Mended ",
                   "autocorrected"},
        TargetCase{"user_text_kept", drops(8), U"Dear Sam, ", U"thanks for all the fish", 0,
                   "Mended ", "lost or wrong"},
        // Each paragraph its own object: the check follows the caret into the next one.
        TargetCase{"paragraph_objects",
                   FakeField::Behaviour{.drop_every = 9, .autocorrect = true, .paragraphs = true},
                   U"", U"first line here.\nsecond \"one\" -- ok.\n\nthird line (c) end", 0,
                   "Mended ", "lost or wrong"}),
    [](const auto &info) { return std::string(info.param.name); });

// A capital, a dash, a sign and two quotes: each taken back by an undo, not one Backspace.
// A word processor shows an undo's effect a few reads late, and corrects again what is typed
// again: the run waits for the undo to show rather than erasing a correction already taken
// back.
TEST(ReadBackRun, AutocorrectionsAreUndoneRightAfterThem) {
    for (const int lag : {0, 3}) {
        FakeField::Behaviour b = WORD_PROCESSOR;
        b.undo_lag = lag;
        CheckedRun r(std::make_shared<FakeField>(b));
        r.start(U"one -- two (c) three \"four\" ok");
        EXPECT_EQ(utf8(r.field->text()), "one -- two (c) three \"four\" ok") << lag;
        EXPECT_EQ(r.field->counts().undos, 5) << lag;
        EXPECT_EQ(r.field->counts().backspaces, 0) << lag;
        EXPECT_EQ(r.view->verdict, "Mended 5 places (5 autocorrected)") << lag;
    }
}

// A busy target shows each keystroke a read late: what looks lost at first is there when
// looked at again, and nothing is typed twice.
TEST(ReadBackRun, AFieldThatShowsKeystrokesLateIsLookedAtAgainBeforeAMend) {
    CheckedRun r(std::make_shared<FakeField>(FakeField::Behaviour{.key_lag = 1}));
    r.start(PROSE);
    EXPECT_EQ(utf8(r.field->text()), utf8(PROSE));
    EXPECT_EQ(r.field->counts().backspaces, 0);
    EXPECT_EQ(r.view->verdict, "Checked: the target holds exactly your text");
}

// Reads fail for a while, so the next mend retypes several words: each replacement the target
// makes on the way is taken back right after it, not left for a later erasure. A target whose
// reads fail wherever the caret is in that stretch never lets it be checked: the run ends all
// the same, and says so.
TEST(ReadBackRun, AMendOverSeveralWordsUndoesEachReplacementOnTheWay) {
    const std::u32string text = U"ab. \"cd\" -- ef. gh (c) ij.";
    for (const bool by_place : {false, true}) {
        FakeField::Behaviour b = WORD_PROCESSOR;
        b.drop_every = 11;
        auto field = std::make_shared<FakeField>(b);
        field->tamper = [by_place, f = field.get()](ReadResult &res, int) {
            const long at = by_place ? res.target.caret : f->counts().keys;
            if (at > 4 && at < 14)
                res = {ReadResult::Kind::failed, "the field changed while it was read", {}};
        };
        CheckedRun r(field);
        r.start(text);
        EXPECT_EQ(r.view->texts().back(), "✓ Done!");
        if (by_place) {
            EXPECT_NE(r.view->verdict.find("Writer kept changing"), std::string::npos)
                << r.view->verdict;
            continue;
        }
        EXPECT_EQ(utf8(field->text()), utf8(text));
        EXPECT_EQ(r.view->verdict.rfind("Mended ", 0), 0U) << r.view->verdict;
        EXPECT_EQ(r.view->verdict.find("kept changing"), std::string::npos) << r.view->verdict;
    }
}

// A large application takes longer to find its focused field than a checkpoint's read may
// last: the run waits that once, and checks from the start.
TEST(ReadBackRun, AFieldSlowToFindIsCheckedAllTheSame) {
    auto field = std::make_shared<FakeField>(drops(6));
    field->find_seconds = 3 * ArrivalCheck::READ_TIMEOUT;
    CheckedRun r(field);
    r.start(U"the quick brown fox");
    EXPECT_EQ(utf8(field->text()), "the quick brown fox");
    EXPECT_EQ(r.view->verdict.rfind("Mended ", 0), 0U) << r.view->verdict;
}

// A word processor's paragraphs are objects of their own, each looked for afresh as long as the
// first: every paragraph is checked, not only the first.
TEST(ReadBackRun, EachParagraphSlowToFindIsCheckedAllTheSame) {
    auto field = std::make_shared<FakeField>(
        FakeField::Behaviour{.autocorrect = true, .paragraphs = true, .application = "Writer"});
    field->find_seconds = 3 * ArrivalCheck::READ_TIMEOUT;
    CheckedRun r(field);
    r.start(U"one (c) two.\nthree -- four.\nfive \"six\" end");
    EXPECT_EQ(utf8(field->text()), "one (c) two.\nthree -- four.\nfive \"six\" end");
    EXPECT_EQ(r.view->verdict, "Mended 7 places (7 autocorrected)");
}

TEST(ReadBackRun, UserTextAfterTheCaretStaysWhileAddedClosersGo) {
    auto field = std::make_shared<FakeField>(CODE_EDITOR, U"Dear  -Sam");
    field->set_text(U"Dear  -Sam", 5);
    CheckedRun r(field);
    r.start(U"(hi) [you] x");
    EXPECT_EQ(utf8(field->text()), "Dear (hi) [you] x -Sam");
}

// A target that undoes nothing and corrects again whatever is typed again: the run mends it a
// bounded number of times, goes on, and says so.
TEST(ReadBackRun, ATargetThatKeepsChangingIsMendedAFewTimesThenLeft) {
    FakeField::Behaviour b = WORD_PROCESSOR;
    b.undo = false; // and corrects again whatever is typed again
    CheckedRun r(std::make_shared<FakeField>(b));
    r.start(U"Ok (c) b");
    EXPECT_EQ(utf8(r.field->text()), utf8(U"Ok © b"));
    EXPECT_EQ(r.field->counts().undos, 1);
    // The undo, then as many retypes as a place is given.
    EXPECT_EQ(r.count("Mending…"), ArrivalCheck::MAX_TRIES + 1);
    EXPECT_EQ(r.view->verdict, "Not mended: Writer kept changing 1 place, left as it stands");
}

struct FaultCase {
    const char *name;
    FakeField::Behaviour behaviour;
    std::function<void(ReadResult &, int)> tamper;
    std::function<void(FakeField &, int)> after_key;
    std::u32string holds; // what the field ends with
    const char *verdict;
};

ReadResult::Kind failed = ReadResult::Kind::failed;

class ReadFault : public ::testing::TestWithParam<FaultCase> {};

// Reads that cannot be trusted mend nothing, the run types on to its end, and the verdict says
// what happened.
TEST_P(ReadFault, TypesOnAndSaysWhatHappened) {
    const FaultCase &c = GetParam();
    auto field = std::make_shared<FakeField>(c.behaviour);
    field->tamper = c.tamper;
    field->after_key = c.after_key;
    CheckedRun r(field);
    r.start(U"abcdefgh ijklmnop qrstuvwx");
    EXPECT_EQ(r.view->texts().back(), "✓ Done!");
    EXPECT_EQ(utf8(field->text()), utf8(c.holds));
    EXPECT_EQ(r.view->verdict, c.verdict);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ReadFault,
    ::testing::Values(
        FaultCase{
            "no_text_on_the_bus",
            FakeField::Behaviour{.drop_every = 4, .shows_text = false, .application = "Notes"},
            {},
            {},
            U"abcefg ijlmnp qstuwx",
            "Not checked: Notes shows its text to no accessibility interface"},
        FaultCase{
            "chromium_without_its_switch",
            FakeField::Behaviour{.drop_every = 4, .shows_text = false, .application = "Chromium"},
            {},
            {},
            U"abcefg ijlmnp qstuwx",
            "Not checked: Chromium shows its text to no accessibility interface; start it "
            "with --force-renderer-accessibility to have it checked"},
        FaultCase{"no_bus_at_all",
                  drops(4),
                  [](ReadResult &res, int) {
                      res = {ReadResult::Kind::nothing, "no accessibility bus", {}};
                  },
                  {},
                  U"abcefg ijlmnp qstuwx",
                  "Not checked: no accessibility bus"},
        // From the second read on, every read times out: nothing after it is mended.
        FaultCase{"reads_time_out",
                  drops(4),
                  [](ReadResult &res, int n) {
                      if (n >= 2)
                          res = {failed, "the read timed out", {}};
                  },
                  {},
                  U"abcefg ijlmnp qstuwx",
                  "Not checked at the end: the read timed out"},
        // A read with a caret far outside its text, when a letter was lost: it mends nothing,
        // the next one does.
        FaultCase{"garbage_offsets_once",
                  drops(13),
                  [](ReadResult &res, int n) {
                      if (n == 3)
                          res.target.caret = 99999;
                  },
                  {},
                  U"abcdefgh ijklmnop qrstuvwx",
                  "Mended 1 place (1 lost or wrong); 1 read failed on the way (the caret lies "
                  "outside the text read)"},
        FaultCase{"field_replaced",
                  drops(4),
                  {},
                  [](FakeField &f, int keys) {
                      if (keys == 5)
                          f.replace(U"other");
                  },
                  U"otherfg ijlmnp qstuwx",
                  "Not checked at the end: the field was replaced"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ReadBackRun, OffByChoiceReadsNothingAndSaysNothing) {
    CheckedRun r(std::make_shared<FakeField>(drops(4)));
    r.start(U"abcdefgh", false);
    EXPECT_EQ(r.field->counts().reads, 0);
    EXPECT_EQ(utf8(r.field->text()), "abcefg");
    EXPECT_EQ(r.view->verdict, "");
}

// F7 during a mend: not one keystroke more, and the run says it stopped.
TEST(ReadBackRun, AStopEndsAMendAtOnce) {
    auto field = std::make_shared<FakeField>(drops(5));
    CheckedRun r(field);
    int keys_at_stop = -1;
    field->after_key = [&](FakeField &f, int keys) {
        if (f.counts().backspaces == 1 && keys_at_stop < 0) {
            keys_at_stop = keys;
            r.flags->stop_flag = true;
        }
    };
    r.start(U"abcdefgh ijklmnop");
    EXPECT_EQ(field->counts().keys, keys_at_stop);
    EXPECT_EQ(r.view->texts().back(), "Stopped");
    EXPECT_EQ(r.count("Mending…"), 1);
}

// F6, or the focus leaving, during a mend holds it as it holds typing: not a key until the
// pause ends or the focus has been back a while, and then the mend goes on where it was.
TEST(ReadBackRun, AHoldDuringAMendSendsNothing) {
    const struct {
        const char *name;
        std::function<void(CheckedRun &)> hold, release;
        double held; // the seconds without a keystroke, at least
        const char *shown;
    } cases[] = {
        {"pause", [](CheckedRun &r) { r.flags->paused = true; },
         [](CheckedRun &r) { r.flags->paused = false; }, 30, "Typing…"},
        {"focus_away", [](CheckedRun &r) { r.focus->focus(2, "Chat"); },
         [](CheckedRun &r) { r.focus->focus(1, "Target"); }, 30 + TypingRun::FOCUS_SETTLE,
         "Paused — focus left Target"},
    };
    for (const auto &c : cases) {
        auto field = std::make_shared<FakeField>(drops(7));
        CheckedRun r(field);
        double from = 0;
        std::vector<double> key_times;
        field->after_key = [&](FakeField &f, int) {
            key_times.push_back(r.clock->now());
            if (f.counts().backspaces == 1 && from == 0) {
                from = r.clock->now();
                c.hold(r);
                r.clock->at(from + 30, [&] { c.release(r); });
            }
        };
        r.start(U"abcdefgh ijklmnop");
        EXPECT_EQ(utf8(field->text()), "abcdefgh ijklmnop") << c.name;
        ASSERT_GT(from, 0) << c.name;
        for (double t : key_times)
            EXPECT_FALSE(t > from && t < from + c.held) << c.name << " " << t - from;
        EXPECT_GT(key_times.back(), from + c.held) << c.name;
        EXPECT_GE(r.count(c.shown), 1) << c.name;
    }
}

} // namespace
