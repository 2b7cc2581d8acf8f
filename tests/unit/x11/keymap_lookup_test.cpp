/*
 * Turns characters into key strokes on named XKB layouts and checks that the strokes give the
 * characters back. The table tests call find_key on a layout's snapshot and replay the result
 * through the layout itself, so both the modifiers and the character must be right. The spare-key
 * tests copy a snapshot, append a key type, bind an unused keycode to it, then ask find_key_on for
 * that one key and check with produced_char. Cached layouts are shared between tests and only
 * read; edits go into copies. Smaller tests cover keysyms, held modifiers and session detection.
 */
#include "platform/x11/keymap_lookup.h"
#include "platform/x11/session_check.h"
#include "xkb_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace quillmere::x11 {
namespace {

using test::XkbLayout;
using namespace std::chrono_literals;

// Builds a layout on first use and keeps it until the process ends. References handed out stay
// valid when other names are added, because each layout sits behind its own pointer.
const XkbLayout &layout(const std::string &name) {
    static std::map<std::string, std::unique_ptr<XkbLayout>> cache;
    // A new name gets a null pointer here, which the next line takes as "not built yet".
    auto &slot = cache[name];
    if (!slot)
        slot = std::make_unique<XkbLayout>(name);
    return *slot;
}

// Level 3 is named, not given as a mask, because its modifier bit depends on the layout; the test
// resolves it through modifier_keys.
enum class Mods { None, Shift, Level3, ShiftLevel3 };

// All of a row's characters must need the same modifiers under the same locks, so one layout is
// spread over several rows.
struct LookupCase {
    const char *layout;
    bool caps;
    bool numlock;
    // Counted from zero: in "us,ru", group 1 is the Russian one.
    int group;
    std::u32string chars;
    Mods mods; // the modifiers the key must be pressed with
};

class LookupTable : public ::testing::TestWithParam<LookupCase> {};

TEST_P(LookupTable, KeyFoundAndReplaysToTheCharacter) {
    const LookupCase &c = GetParam();
    const XkbLayout &lay = layout(c.layout);
    // Lock masks are asked of the layout, since the bit that Num Lock uses is assigned by the
    // keymap.
    const unsigned lock = lay.mask_of(XKB_MOD_NAME_CAPS);
    const unsigned num = lay.mask_of(XKB_MOD_NAME_NUM);
    const KeyboardState state{c.group, (c.caps ? lock : 0u) | (c.numlock ? num : 0u)};
    const ModifierKeys mk = modifier_keys(lay.snapshot());
    // The expected modifiers leave out the locks, which are already on. With Caps Lock on, "a"
    // wants SHIFT_MASK alone, as Shift undoes the lock for a letter.
    const unsigned want = c.mods == Mods::None     ? 0u
                          : c.mods == Mods::Shift  ? SHIFT_MASK
                          : c.mods == Mods::Level3 ? mk.level3_mask
                                                   : SHIFT_MASK | mk.level3_mask;
    for (char32_t cp : c.chars) {
        SCOPED_TRACE(testing::Message() << c.layout << " U+" << std::hex << unsigned(cp));
        const std::optional<KeyStroke> stroke = find_key(lay.snapshot(), state, cp);
        // Stops the row at a missing character, because the lines below dereference the stroke.
        ASSERT_TRUE(stroke.has_value());
        EXPECT_EQ(stroke->mods, want);
        // Goes through the layout rather than the snapshot, so a mistake in the lookup's own
        // reading of levels cannot confirm itself.
        EXPECT_EQ(lay.replay(stroke->keycode, stroke->mods, state.locked_mods, c.group), cp);
    }
}

// Caps Lock acts on letters only, which is why its rows split differently: on "us" with the lock
// on, "a" needs Shift and "A" nothing, while "0" still needs nothing and "!" still needs Shift.
INSTANTIATE_TEST_SUITE_P(
    Layouts, LookupTable,
    ::testing::Values(
        LookupCase{"us", false, false, 0, U"abcdefghijklmnopqrstuvwxyz ", Mods::None},
        LookupCase{"us", false, false, 0, U"ABCDEFGHIJKLMNOPQRSTUVWXYZ", Mods::Shift},
        LookupCase{"us", false, false, 0, U"0123456789-=[];'`\\,./", Mods::None},
        // pc105 also has unshifted ( ) < keys (I187, I188, LSGT), so they are left out here.
        LookupCase{"us", false, false, 0, U"!@#$%^&*_+{}:\"~|>?", Mods::Shift},
        LookupCase{"us", true, false, 0, U"abcdefghijklmnopqrstuvwxyz", Mods::Shift},
        LookupCase{"us", true, false, 0, U"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", Mods::None},
        LookupCase{"us", true, false, 0, U"!@#*?", Mods::Shift},
        LookupCase{"us", false, true, 0, U"az019", Mods::None},
        LookupCase{"us", true, true, 0, U"QZ", Mods::None},
        LookupCase{"de", false, false, 0, U"äöüßzy", Mods::None},
        LookupCase{"de", false, false, 0, U"ÄÖÜZY?", Mods::Shift},
        LookupCase{"de", false, false, 0, U"€@{}[]\\|~", Mods::Level3},
        LookupCase{"de", true, false, 0, U"äöü", Mods::Shift},
        LookupCase{"de", true, false, 0, U"ÄÖÜ", Mods::None},
        LookupCase{"de", true, false, 0, U"€@", Mods::Level3},
        LookupCase{"us,ru", false, false, 1, U"жпйцукенгшщзхъфывапролдэячсмитьбю", Mods::None},
        LookupCase{"us,ru", false, false, 1, U"ЖПЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЭЯЧСМИТЬБЮ", Mods::Shift},
        LookupCase{"us,ru", true, false, 1, U"жп", Mods::Shift},
        LookupCase{"us,ru", true, false, 1, U"ЖП", Mods::None},
        LookupCase{"us,ru", false, false, 0, U"jg", Mods::None},
        LookupCase{"gr", false, false, 0, U"αβγδω", Mods::None},
        LookupCase{"gr", false, false, 0, U"ΑΒΓΔΩ", Mods::Shift}));

struct AbsentCase {
    const char *layout;
    int group;
    std::u32string chars;
};

class AbsentTable : public ::testing::TestWithParam<AbsentCase> {};

// With no locks on, a character that the active group cannot type must give an empty result, not a
// key of another group or a dead key.
TEST_P(AbsentTable, NotInTheLayout) {
    const AbsentCase &c = GetParam();
    for (char32_t cp : c.chars) {
        SCOPED_TRACE(testing::Message() << c.layout << " U+" << std::hex << unsigned(cp));
        EXPECT_FALSE(find_key(layout(c.layout).snapshot(), {c.group, 0}, cp).has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, AbsentTable,
    ::testing::Values(AbsentCase{"us", 0, U"éÉñ漢字😀€ж"},
                      // ^ and ´ sit on dead keys in de; dead keys are never used.
                      AbsentCase{"de", 0, U"^´`漢"},
                      // The active group is Cyrillic: Latin letters are not available in it.
                      AbsentCase{"us,ru", 1, U"ajqZ"}));

TEST(KeymapLookup, KeypadKeysAreNeverChosen) {
    const XkbLayout &us = layout("us");
    for (char32_t cp : std::u32string(U"*+-/.0123456789")) {
        // Num Lock is on because keypad keys then yield digits too, which gives the lookup a wrong
        // key to pick.
        const std::optional<KeyStroke> stroke =
            find_key(us.snapshot(), {0, us.mask_of(XKB_MOD_NAME_NUM)}, cp);
        ASSERT_TRUE(stroke.has_value());
        // The key is recognised by its first level, whatever level the stroke uses: a keypad digit
        // key has KP_Home or the like there, which lies in the keypad range tested below.
        const Keysym ks = us.snapshot().key(stroke->keycode)->groups[0].levels[0];
        EXPECT_FALSE(ks >= 0xff80 && ks <= 0xffbd) << std::hex << ks;
    }
}

// A spare key as the injector maps it: two levels of a type consuming Shift and Lock.
KeymapSnapshot with_spare(const KeymapSnapshot &base, Keycode kc, std::array<Keysym, 2> levels) {
    KeymapSnapshot snap = base;
    // Shift alone and Lock alone both lead to level index 1. Together they match no entry, which
    // in XKB means index 0, so with Caps Lock on the small letter is reached by adding Shift.
    snap.types.push_back({SHIFT_MASK | LOCK_MASK, {{SHIFT_MASK, 1, 0}, {LOCK_MASK, 1, 0}}});
    // Keys are stored from min_keycode upwards, hence the subtraction. The type index is that of
    // the type just appended, so the push has to come first.
    snap.keys[static_cast<std::size_t>(kc - snap.min_keycode)].groups = {
        {static_cast<int>(snap.types.size()) - 1, {levels[0], levels[1]}}};
    return snap;
}

// The spare key has a single group. XKB brings a group out of range back into range, so the key
// must work in group 1 as well as in group 0.
TEST(KeymapLookup, SparePathYieldsTheCharacterWhateverCapsAndGroup) {
    const KeymapSnapshot &base = layout("us,ru").snapshot();
    const std::vector<Keycode> unused = unused_keycodes(base);
    ASSERT_FALSE(unused.empty());
    // Keycode 8, the lowest that X allows, must not be offered as a spare.
    EXPECT_EQ(std::count(unused.begin(), unused.end(), 8), 0);
    for (char32_t cp : std::u32string(U"éÉ漢😀ßẞ")) {
        const KeymapSnapshot snap = with_spare(base, unused.front(), spare_keysyms(cp));
        for (int group : {0, 1}) {
            for (unsigned locked : {0u, LOCK_MASK}) {
                const auto stroke = find_key_on(snap, {group, locked}, cp, unused.front());
                ASSERT_TRUE(stroke.has_value()) << std::hex << unsigned(cp);
                EXPECT_EQ(stroke->keycode, unused.front());
                // The locked modifiers stay in force while the key is typed, so they are joined to
                // the stroke's own before asking what comes out.
                EXPECT_EQ(produced_char(snap, stroke->keycode, stroke->mods | locked, group), cp);
            }
        }
        // Once bound, the key must drop off the unused list, or a second character could be mapped
        // over the first.
        const std::vector<Keycode> after = unused_keycodes(snap);
        EXPECT_EQ(std::count(after.begin(), after.end(), unused.front()), 0);
    }
}

// Four levels, as on a key of type FOUR_LEVEL_ALPHABETIC: AltGr reaches the upper half, and
// Shift and Caps Lock act on each half as on a letter.
TEST(KeymapLookup, FourLevelSpareKeysReachEveryLevelWhateverCaps) {
    KeymapSnapshot snap = layout("us").snapshot();
    const unsigned l3 = modifier_keys(snap).level3_mask;
    ASSERT_NE(l3, 0u);
    EXPECT_FALSE(four_level_spare_type(snap).has_value());
    // Levels count from zero. Caps Lock with AltGr gives 3 and adding Shift gives 2, so with the
    // lock on the small letter of the upper half takes Shift and AltGr, the capital AltGr alone.
    snap.types.push_back({SHIFT_MASK | LOCK_MASK | l3,
                          {{SHIFT_MASK, 1, 0},
                           {LOCK_MASK, 1, 0},
                           {l3, 2, 0},
                           {SHIFT_MASK | l3, 3, 0},
                           {LOCK_MASK | l3, 3, 0},
                           {SHIFT_MASK | LOCK_MASK | l3, 2, 0}},
                          4});
    const std::optional<int> type = four_level_spare_type(snap);
    ASSERT_EQ(type, static_cast<int>(snap.types.size()) - 1);
    // A type that looks the same but lets Caps Lock alone pick level 2 on the upper half too.
    KeymapSnapshot other = snap;
    // Entry 4 is Lock with AltGr in the list above, so this edit depends on the order of that
    // list.
    other.types.back().entries[4].level = 2;
    EXPECT_FALSE(four_level_spare_type(other).has_value());
    // One with eight levels whose fifth is out of reach.
    other = snap;
    // The entries still lead no further than index 3, so the four added levels have no modifiers
    // that select them.
    other.types.back().levels = 8;
    EXPECT_FALSE(four_level_spare_type(other).has_value());

    const Keycode kc = unused_keycodes(snap).front();
    snap.keys[static_cast<std::size_t>(kc - snap.min_keycode)].groups = {
        {*type, {0xe9, 0xc9, 0x1000436, 0x1000416}}}; // é É ж Ж
    for (char32_t cp : std::u32string(U"éÉжЖ")) {
        for (unsigned locked : {0u, LOCK_MASK}) {
            const auto stroke = find_key_on(snap, {0, locked}, cp, kc);
            ASSERT_TRUE(stroke.has_value()) << std::hex << unsigned(cp);
            EXPECT_EQ(produced_char(snap, kc, stroke->mods | locked, 0), cp);
            // The Cyrillic pair sits on levels 2 and 3, so its strokes must hold AltGr in both
            // lock states, and those of the Latin pair must not.
            EXPECT_EQ((stroke->mods & l3) != 0, cp == U'ж' || cp == U'Ж');
        }
    }
}

// Eight levels without a level-five shift: a spare key holding Num Lock's modifier while down
// reaches levels 5-8 of the eight-level types Num Lock selects, with Caps Lock too; with Num
// Lock on, only those four are within reach.
TEST(KeymapLookup, EightLevelSpareKeysReachLevelsFiveToEightThroughNumLock) {
    KeymapSnapshot snap = layout("us").snapshot();
    const unsigned numlock = modifier_mask_of(snap, 0xff7f);
    const unsigned l3 = modifier_keys(snap).level3_mask;
    ASSERT_NE(numlock, 0u);
    ASSERT_NE(l3, 0u);
    EXPECT_EQ(numlock_level_five(snap), 0u); // no type for it
    // EIGHT_LEVEL_ALPHABETIC_LEVEL_FIVE_LOCK as a server shows it while level five is unbound.
    constexpr unsigned S = SHIFT_MASK, L = LOCK_MASK;
    const unsigned N = numlock;
    // Num Lock's modifier adds four: AltGr gives 2, and AltGr with it gives 6. Caps Lock swaps
    // only the first pair here: alone it gives 1, but with Num Lock's modifier it gives 4, the
    // same as without it.
    snap.types.push_back({S | L | l3 | N,
                          {{S, 1, 0},
                           {l3, 2, 0},
                           {S | l3, 3, 0},
                           {N, 4, 0},
                           {S | N, 5, S},
                           {N | l3, 6, 0},
                           {S | N | l3, 7, 0},
                           {L, 1, 0},
                           {L | l3, 2, 0},
                           {S | L | l3, 3, 0},
                           {L | N, 4, 0},
                           {S | L | N, 5, 0},
                           {L | N | l3, 6, 0},
                           {S | L | N | l3, 7, 0}},
                          8});
    const int type = static_cast<int>(snap.types.size()) - 1;
    ASSERT_EQ(numlock_level_five(snap), numlock);
    // Without a second argument the type counts only if the snapshot already has a level-five key;
    // passing the mask asks whether the type would do once such a key exists.
    EXPECT_FALSE(eight_level_spare_type(snap).has_value()); // no level-five key yet
    EXPECT_EQ(eight_level_spare_type(snap, numlock), type);

    const std::vector<Keycode> unused = unused_keycodes(snap);
    // Two spare keys are needed: one carries the characters, the other holds Num Lock's modifier.
    ASSERT_GE(unused.size(), 2u);
    const Keycode kc = unused[0];
    snap.level5_key = unused[1];
    snap.level5_mask = numlock;
    EXPECT_EQ(eight_level_spare_type(snap), type);
    EXPECT_EQ(numlock_level_five(snap), 0u); // already there
    const std::u32string chars = U"éÉжЖ漢😀ωΩ";
    std::vector<Keysym> syms;
    for (char32_t cp : chars)
        syms.push_back(keysym_for(cp));
    // One keysym per level in order, so chars[l] sits on level index l; the loop below relies on
    // that.
    snap.keys[static_cast<std::size_t>(kc - snap.min_keycode)].groups = {{type, syms}};

    for (unsigned locked : {0u, L, N, L | N}) {
        // Bit l stands for level index l. A stroke can add modifiers but not take a lock away, so
        // with Num Lock on only 0xf0, indexes 4 to 7, remains.
        const unsigned reach = reachable_levels(snap, type, locked);
        EXPECT_EQ(reach, (locked & N) ? 0xf0u : 0xffu) << locked;
        for (std::size_t l = 0; l < chars.size(); ++l) {
            const auto stroke = find_key_on(snap, {0, locked}, chars[l], kc);
            // For l = 1 with Num Lock on, 0xf0 >> 1 has its low bit clear, so no stroke may be
            // found.
            ASSERT_EQ(stroke.has_value(), ((reach >> l) & 1u) != 0) << l << " " << locked;
            if (!stroke)
                continue;
            EXPECT_EQ(produced_char(snap, kc, stroke->mods | locked, 0), chars[l]);
            // The stroke holds the modifier itself only while Num Lock is off; otherwise the lock
            // supplies it.
            EXPECT_EQ((stroke->mods & N) != 0, l >= 4 && !(locked & N)) << l;
        }
    }
}

// Printable Latin-1 characters are their own keysyms. Others get 0x1000000 plus the code point, so
// U+20AC becomes 0x10020ac, and so do control characters such as tab.
TEST(KeymapLookup, KeysymForUsesLatin1OrTheUnicodeForm) {
    const std::vector<std::pair<char32_t, Keysym>> rows = {
        {U'a', 0x61},      {U'~', 0x7e},           {U'\u00a0', 0xa0},     {U'é', 0xe9},
        {U'ÿ', 0xff},      {U'\u0100', 0x1000100}, {U'ж', 0x1000436},     {U'€', 0x10020ac},
        {U'😀', 0x101f600}, {U'\t', 0x1000009},     {U'\u007f', 0x100007f}};
    for (auto [cp, ks] : rows)
        EXPECT_EQ(keysym_for(cp), ks) << std::hex << unsigned(cp);
}

// Either case of a letter gives the same pair, small form first, so one key serves both. A
// character without case fills both levels and comes out whatever Shift and Caps Lock do.
TEST(KeymapLookup, SpareKeysymsPairCaseFormsOnly) {
    const std::vector<std::pair<char32_t, std::array<Keysym, 2>>> rows = {
        {U'é', {0xe9, 0xc9}},
        {U'É', {0xe9, 0xc9}},
        {U'ж', {0x1000436, 0x1000416}},
        {U'Ж', {0x1000436, 0x1000416}},
        {U'漢', {0x1006f22, 0x1006f22}},
        {U'😀', {0x101f600, 0x101f600}},
        {U'ß', {0xdf, 0xdf}}, // X's case tables name no valid capital for it
        // The small forms are in Latin-1: the 0x10000xx form of those is not a keysym that
        // applications take (xterm writes it as a raw Latin-1 byte).
        {U'ẞ', {0xdf, 0x1001e9e}},
        {U'Ÿ', {0xff, 0x1000178}},
        {U'7', {0x37, 0x37}}};
    for (const auto &[cp, levels] : rows)
        EXPECT_EQ(spare_keysyms(cp), levels) << unsigned(cp);
}

TEST(KeymapLookup, LegacyAndUnicodeKeysymsBothMatch) {
    KeymapSnapshot snap = layout("us").snapshot();
    const std::vector<Keycode> unused = unused_keycodes(snap);
    ASSERT_GE(unused.size(), 2u);
    // Each call appends its own type and returns a copy, so the second builds on the result of the
    // first.
    snap = with_spare(snap, unused[0], {0x6d0, 0x6f0}); // Cyrillic_pe, Cyrillic_PE: legacy forms
    snap = with_spare(snap, unused[1], {0x10003c9, 0x10003a9}); // ω, Ω: the Unicode forms
    EXPECT_EQ(find_key(snap, {}, U'п'), (KeyStroke{unused[0], 0}));
    EXPECT_EQ(find_key(snap, {}, U'ω'), (KeyStroke{unused[1], 0}));
    EXPECT_EQ(find_key(snap, {}, U'П'), (KeyStroke{unused[0], SHIFT_MASK}));
    // Caps Lock alone would select the capital on level index 1, so the small letter needs Shift.
    EXPECT_EQ(find_key(snap, {0, LOCK_MASK}, U'ω'), (KeyStroke{unused[1], SHIFT_MASK}));
}

// A lock's effect outlasts the press of its key, unlike that of Shift or Control, so lock keys
// must not be among the candidates.
TEST(KeymapLookup, HeldModifierCandidatesLeaveOutLocks) {
    const XkbLayout &us = layout("us");
    const std::vector<Keycode> held = held_modifier_candidates(us.snapshot());
    auto has = [&](xkb_keysym_t ks) {
        return std::count(held.begin(), held.end(), us.keycode_of(ks)) > 0;
    };
    for (xkb_keysym_t ks : {XKB_KEY_Shift_L, XKB_KEY_Control_L, XKB_KEY_Alt_L, XKB_KEY_Super_L,
                            XKB_KEY_ISO_Level3_Shift})
        EXPECT_TRUE(has(ks)) << std::hex << ks;
    EXPECT_FALSE(has(XKB_KEY_Caps_Lock));
    EXPECT_FALSE(has(XKB_KEY_Num_Lock));
    EXPECT_EQ(modifier_mask_of(us.snapshot(), XKB_KEY_Num_Lock), us.mask_of(XKB_MOD_NAME_NUM));
}

// Without an X display the answer is NoX11 even if Wayland is named. With one, either the Wayland
// display or the session type "wayland" is enough for XWayland.
TEST(SessionCheck, ClassifiesTheEnvironment) {
    struct Row {
        SessionEnv env;
        SessionKind kind;
    };
    const std::vector<Row> rows = {
        {{"", "", ""}, SessionKind::NoX11},
        {{"", "wayland-0", "wayland"}, SessionKind::NoX11},
        {{":0", "", "x11"}, SessionKind::X11},
        {{":0", "", ""}, SessionKind::X11},
        {{":0", "wayland-0", ""}, SessionKind::XWayland},
        {{":0", "", "wayland"}, SessionKind::XWayland},
    };
    for (const Row &r : rows)
        EXPECT_EQ(classify_session(r.env), r.kind) << r.env.display;
    // An empty text means there is no problem. The others are matched by a fragment, so the
    // wording around it may change.
    EXPECT_TRUE(injector_problem(SessionKind::X11).empty());
    EXPECT_NE(injector_problem(SessionKind::XWayland).find("only X11 (XWayland) applications"),
              std::string::npos);
    EXPECT_NE(injector_problem(SessionKind::NoX11).find("No X11 display"), std::string::npos);
    EXPECT_FALSE(hotkeys_problem(SessionKind::NoX11).empty());
}

} // namespace
} // namespace quillmere::x11
