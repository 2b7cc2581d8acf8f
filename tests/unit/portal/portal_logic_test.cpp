/*
 * Checks the parts of portal typing that can be tested without a desktop: which characters a
 * keyboard layout lacks, how that limit is worded, which layout the settings or the environment
 * name, the request path and the restore token's file. Each parameterized suite compares the
 * code's answer with its table row. The coverage rows depend on the XKB data installed on the
 * machine, and the last test writes to a temporary folder that it removes.
 */
#include "core/assistant/utf8.h"
#include "platform/portal/layout_coverage.h"
#include "platform/portal/portal_logic.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include <stdlib.h>
#include <sys/stat.h>

using namespace quillmere::portal;

namespace {

// Both sides of a comparison pass through here, so a mismatch prints as readable text.
std::string utf8(std::u32string_view text) {
    std::string out;
    for (char32_t ch : text)
        quillmere::utf8::append(out, ch);
    return out;
}

struct CoverageCase {
    const char *name;
    LayoutName layout;
    std::u32string text;
    std::u32string missing;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CoverageCase.
void PrintTo(const CoverageCase &c, std::ostream *os) {
    *os << c.name;
}

class Coverage : public ::testing::TestWithParam<CoverageCase> {};

// Against the layouts as the system's XKB data has them: what GNOME would drop.
TEST_P(Coverage, NamesWhatTheLayoutHasNoKeyFor) {
    const std::optional<LayoutCoverage> coverage = LayoutCoverage::compile(GetParam().layout);
    ASSERT_TRUE(coverage);
    EXPECT_EQ(utf8(coverage->missing(GetParam().text)), utf8(GetParam().missing));
}

// On de the acute accent is a dead key, so é counts as missing although two key presses could
// compose it; the nodeadkeys variant has a key that gives ´ itself. U"ñ中ñé中" gives U"ñ中é": first
// appearance sets the order and repeats are dropped.
INSTANTIATE_TEST_SUITE_P(
    Layouts, Coverage,
    ::testing::Values(
        CoverageCase{"us_ascii_all_there", {"us", ""}, U"Hello, World! 0-9 ~`|\\{}\n\t", U""},
        CoverageCase{"us_lacks_accents_and_cjk", {"us", ""}, U"aé中", U"é中"},
        CoverageCase{"each_missing_once_in_order", {"us", ""}, U"ñ中ñé中", U"ñ中é"},
        CoverageCase{"de_umlauts_and_euro_on_altgr", {"de", ""}, U"äöüÄÖÜß€@", U""},
        CoverageCase{"de_acute_only_as_a_dead_key", {"de", ""}, U"äé", U"é"},
        CoverageCase{"de_nodeadkeys_variant", {"de", "nodeadkeys"}, U"ä´", U""},
        CoverageCase{"fr_has_e_acute", {"fr", ""}, U"éàç", U""},
        CoverageCase{"ru_has_no_latin", {"ru", ""}, U"жЯa", U"a"}),
    [](const auto &info) { return std::string(info.param.name); });

// A known layout with an unknown variant fails too, rather than falling back to the plain layout.
TEST(Coverage, UnknownLayoutIsNotCompiled) {
    EXPECT_FALSE(LayoutCoverage::compile({"no-such-layout", ""}));
    EXPECT_FALSE(LayoutCoverage::compile({"us", "no-such-variant"}));
}

struct LimitCase {
    std::u32string missing;
    std::string assumed;
    std::string says;
};

void PrintTo(const LimitCase &c, std::ostream *os) {
    *os << c.says;
}

class Limit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(Limit, NamesTheCharactersAndWhereTheyCanBeTyped) {
    const std::string text = portal_layout_limit(GetParam().missing, GetParam().assumed);
    EXPECT_NE(text.find(GetParam().says), std::string::npos) << text;
    EXPECT_EQ(text.find("The desktop portal (GNOME, KDE) types only characters your keyboard "
                        "layout has: "),
              0u)
        << text;
    EXPECT_NE(text.find("On an X11 session or a wlroots desktop (sway, Hyprland) Quillmere types "
                        "every character."),
              std::string::npos)
        << text;
    // The remark has to appear exactly when a layout was assumed, so the rows with an empty second
    // field check that it is absent.
    EXPECT_EQ(text.find("could not tell") != std::string::npos, !GetParam().assumed.empty());
}

// Up to two characters are named; beyond that the first two are named and the rest counted, so
// five characters give two and "3 more". A combining accent and a no-break space would not show by
// themselves and are given as code points.
INSTANTIATE_TEST_SUITE_P(
    Texts, Limit,
    ::testing::Values(LimitCase{U"é", "", ": é cannot be typed."},
                      LimitCase{U"中文", "", ": 中 and 文 cannot be typed."},
                      LimitCase{U"中文字한국", "", ": 中, 文 and 3 more cannot be typed."},
                      LimitCase{U"\u0301\u00A0x", "", ": U+0301, U+00A0 and 1 more cannot"},
                      LimitCase{U"é", "us", "checked against \"us\""}));

struct SourceCase {
    const char *text;
    std::optional<LayoutName> layout;
};

void PrintTo(const SourceCase &c, std::ostream *os) {
    *os << c.text;
}

class Sources : public ::testing::TestWithParam<SourceCase> {};

TEST_P(Sources, FirstKeyboardLayoutOfGnomesList) {
    EXPECT_EQ(first_xkb_source(GetParam().text), GetParam().layout) << GetParam().text;
}

// In ('ibus', 'xkb') the word xkb stands in second place, where it is only a name, so the search
// goes on to jp. A plus sign splits layout from variant.
INSTANTIATE_TEST_SUITE_P(
    Lists, Sources,
    ::testing::Values(SourceCase{"[('xkb', 'us')]\n", LayoutName{"us", ""}},
                      SourceCase{"[('xkb', 'de+nodeadkeys'), ('xkb', 'us')]",
                                 LayoutName{"de", "nodeadkeys"}},
                      SourceCase{"[('ibus', 'anthy'), ('xkb', 'fr+oss')]", LayoutName{"fr", "oss"}},
                      SourceCase{"[('ibus', 'xkb'), ('xkb', 'jp')]", LayoutName{"jp", ""}},
                      SourceCase{"@a(ss) []", std::nullopt}, SourceCase{"", std::nullopt},
                      SourceCase{"[('ibus', 'anthy')]", std::nullopt}));

// VariantList runs parallel to LayoutList: its first entry, nodeadkeys, belongs to de and its
// empty second entry to us.
TEST(Sources, KdeSettingsGiveTheirFirstLayout) {
    EXPECT_EQ(first_kxkbrc_layout("[Layout]\nDisplayNames=,\nLayoutList=de,us\nUse=true\n"
                                  "VariantList=nodeadkeys,\n"),
              (LayoutName{"de", "nodeadkeys"}));
    EXPECT_EQ(first_kxkbrc_layout("[Layout]\nUse=false\n"), std::nullopt);
}

TEST(Sources, EnvironmentGivesItsFirstLayout) {
    // The empty entry before the comma is the variant of us, so nodeadkeys must not slip forward
    // to it.
    EXPECT_EQ(first_env_layout("us,de", ",nodeadkeys"), (LayoutName{"us", ""}));
    EXPECT_EQ(first_env_layout("de,us", "nodeadkeys"), (LayoutName{"de", "nodeadkeys"}));
    EXPECT_EQ(first_env_layout("", "nodeadkeys"), std::nullopt);
    EXPECT_EQ(first_env_layout(",us", ""), std::nullopt);
}

// The leading colon is dropped and the dot becomes an underscore, so :1.42 turns into 1_42; the
// token goes in unchanged.
TEST(RequestPath, FromUniqueNameAndToken) {
    const struct {
        const char *unique, *token, *path;
    } cases[] = {
        {":1.42", "quillmere7_99", "/org/freedesktop/portal/desktop/request/1_42/quillmere7_99"},
        {":1.1234", "t", "/org/freedesktop/portal/desktop/request/1_1234/t"},
        {":12.3", "a_b", "/org/freedesktop/portal/desktop/request/12_3/a_b"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(request_path(c.unique, c.token), c.path);
}

// A relative config folder is passed over for .config under the home folder, and with neither
// folder set the path is empty.
TEST(RestoreToken, FileFollowsTheXdgRules) {
    const struct {
        const char *config, *home, *file;
    } cases[] = {
        {"/cfg", "/home/u", "/cfg/quillmere/portal-restore-token"},
        {"", "/home/u", "/home/u/.config/quillmere/portal-restore-token"},
        {"relative/cfg", "/home/u", "/home/u/.config/quillmere/portal-restore-token"},
        {"", "", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(restore_token_file(c.config, c.home), std::filesystem::path(c.file))
            << c.config << " " << c.home;
}

TEST(RestoreToken, KeptForTheUserAloneAndRemovedWhenSpent) {
    char pattern[] = "/tmp/quillmere-token-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    const std::filesystem::path dir = pattern;
    const std::filesystem::path file = dir / "quillmere" / "portal-restore-token";

    EXPECT_EQ(read_restore_token(file), "");
    // The quillmere folder does not exist yet, so the write has to create it.
    ASSERT_TRUE(write_restore_token(file, "first-token"));
    EXPECT_EQ(read_restore_token(file), "first-token");
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ASSERT_TRUE(write_restore_token(file, "second"));
    EXPECT_EQ(read_restore_token(file), "second");
    ASSERT_TRUE(write_restore_token(file, ""));
    EXPECT_FALSE(std::filesystem::exists(file));
    // Counts whatever is left in the folder, so a temporary file left behind by a write would fail
    // here too.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 0);

    std::filesystem::remove_all(dir);
}

} // namespace
