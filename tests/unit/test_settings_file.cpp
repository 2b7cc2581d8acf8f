/*
 * Checks settings as JSON text in both directions and as bytes on disk. DEFAULTS_FILE is the
 * shared yardstick: the writer test pins the default record to it, and reader cases build their
 * expected text by editing it through with(). A reader case parses bytes, applies them to a fresh
 * record and writes that record back, so the writer shows what the reader changed. The last test
 * covers replacing a file and the errors for a missing path.
 */
#include "core/settings/settings_file.h"
#include "unit/settings_defaults.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstring>

using namespace quillmere;

namespace {

TEST(SettingsWriter, DefaultsAreTenLinesAnd187Bytes) {
    SettingsRecord record;
    const std::string bytes = write_settings_json(record.get_settings_dict());
    EXPECT_EQ(bytes, DEFAULTS_FILE);
    EXPECT_EQ(bytes.size(), 187u);
    // Nine newlines for ten lines means that the text ends without a newline after its last line.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 9);
}

struct RealCase {
    double value;
    const char *text;
};

class RealNotation : public ::testing::TestWithParam<RealCase> {};

TEST_P(RealNotation, IsShortestAndReadsBack) {
    const RealCase &c = GetParam();
    EXPECT_EQ(format_real(c.value), c.text);
    // Reading the text back proves that no digits were lost. The bytes are compared because ==
    // takes -0.0 and 0.0 as equal, which would hide a dropped sign.
    const double back = nlohmann::json::parse(format_real(c.value)).get<double>();
    EXPECT_EQ(std::memcmp(&back, &c.value, sizeof back), 0) << c.text; // bit for bit, -0.0 too
}

// Neighbouring rows mark where the notation changes: 0.0001 stays plain while 0.00001 becomes
// 1e-05, and 9999999999999998.0 stays plain while 1e16 becomes 1e+16. Whole values keep a
// fraction, so 15 is written as 15.0.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, RealNotation,
    ::testing::Values(RealCase{0.0, "0.0"}, RealCase{-0.0, "-0.0"}, RealCase{15, "15.0"},
                      RealCase{17.5, "17.5"}, RealCase{17.35, "17.35"}, RealCase{0.1, "0.1"},
                      RealCase{1.0 / 3, "0.3333333333333333"}, RealCase{0.0001, "0.0001"},
                      RealCase{0.00001, "1e-05"}, RealCase{0.00012, "0.00012"},
                      RealCase{1.5e-7, "1.5e-07"}, RealCase{1e16, "1e+16"},
                      RealCase{1e15 + 0.5, "1000000000000000.5"},
                      RealCase{9999999999999998.0, "9999999999999998.0"},
                      RealCase{1.2345678901234568e20, "1.2345678901234568e+20"},
                      RealCase{-2.5, "-2.5"}, RealCase{-1e-5, "-1e-05"}, RealCase{5e-324, "5e-324"},
                      RealCase{1e300, "1e+300"}));

// Applying a file to a record with the defaults.
struct ReadCase {
    const char *name;
    std::string bytes;
    const char *error;        // a piece of the error, or null for success
    std::string written_back; // the record saved afterwards; empty: defaults
};

class SettingsReader : public ::testing::TestWithParam<ReadCase> {};

// Replaces the first match only. The searched text must occur in s, since find would otherwise
// return npos and replace would throw std::out_of_range. For two edits, the result of an inner
// call is passed as s.
std::string with(const std::string &from, const std::string &to, std::string s = DEFAULTS_FILE) {
    s.replace(s.find(from), from.size(), to);
    return s;
}

TEST_P(SettingsReader, AppliesOrRefuses) {
    const ReadCase &c = GetParam();
    SettingsRecord record;
    try {
        // Parsing finishes before the apply starts, so an error in the text itself leaves the
        // record at its defaults.
        apply_settings_json(parse_settings_json(c.bytes), record);
        EXPECT_EQ(c.error, nullptr) << "no error raised";
    } catch (const SettingsFileError &e) {
        // ASSERT leaves the test here when no error was expected; going on would hand a null
        // pointer to find.
        ASSERT_NE(c.error, nullptr) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
    // This runs after a caught error as well, so refused cases also show what the record kept.
    EXPECT_EQ(write_settings_json(record.get_settings_dict()),
              c.written_back.empty() ? DEFAULTS_FILE : c.written_back);
}

// Settings are not applied in the file's order: in stops_at_refused, pause_max comes first in the
// text, yet only speed has changed when randomness is refused. Numbers are fitted to the setting's
// type but not clamped: 12.7 becomes 12 for pause_min, and a speed of 1000 stays. A value of 1e300
// is kept for speed and refused for pause_max.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsReader,
    ::testing::Values(
        ReadCase{"empty_object", "{}", nullptr, ""},
        ReadCase{"speed_only", R"({"speed": 40})", nullptr, with("15.0", "40.0")},
        ReadCase{"unknown_members", R"({"colour": "red", "speed": 40, "x": [1]})", nullptr,
                 with("15.0", "40.0")},
        ReadCase{"nested_objects_ignored", R"({"a": {"speed": 99}, "pause_max": 20})", nullptr,
                 with("300", "20")},
        ReadCase{"integer_truncates", R"({"pause_min": 12.7})", nullptr, with(": 10,", ": 12,")},
        ReadCase{"out_of_range_kept", R"({"speed": 1000, "randomness": -20})", nullptr,
                 with("15.0", "1000.0", with(": 20,", ": -20,"))},
        ReadCase{"list_at_top_level", "[1, 2]", "array", ""},
        ReadCase{"number_at_top_level", "42", "number", ""},
        ReadCase{"string_value", R"({"speed": "40"})", "\"speed\" is not a number", ""},
        ReadCase{"boolean_value", R"({"randomness": true})", "\"randomness\"", ""},
        ReadCase{"null_value", R"({"typo_chance": null})", "\"typo_chance\"", ""},
        ReadCase{"object_value", R"({"speed": {"v": 1}})", "\"speed\"", ""},
        // A refused value ends the apply; what came before it stays.
        ReadCase{"stops_at_refused", R"({"pause_max": 20, "speed": 40, "randomness": "x"})",
                 "\"randomness\"", with("15.0", "40.0")},
        ReadCase{"byte_order_mark", "\xEF\xBB\xBF{}", "byte-order mark", ""},
        ReadCase{"empty_file", "", "not valid JSON", ""},
        ReadCase{"invalid_json", "{\"speed\": 4", "not valid JSON", ""},
        ReadCase{"invalid_utf8", "{\"x\": \"\xC3\x28\"}", "UTF-8", ""},
        ReadCase{"number_overflow", R"({"speed": 1e400})",
                 "\"speed\" is too large a number (1e400)", ""},
        // Valid JSON that the JSON library alone refuses: only the known keys' values count.
        ReadCase{"overflow_elsewhere", R"({"note": 1e400, "x": [-1E+999, 2], "speed": 40})",
                 nullptr, with("15.0", "40.0")},
        ReadCase{"long_digits_elsewhere",
                 "{\"id\": " + std::string(400, '9') + ".5, \"speed\": 40}", nullptr,
                 with("15.0", "40.0")},
        ReadCase{"lone_surrogates_elsewhere",
                 R"({"name": "\ud83d x \ude00", "k\udfff": 1, "speed": 40})", nullptr,
                 with("15.0", "40.0")},
        ReadCase{"repair_keeps_real_errors", R"({"note": 1e400, "speed": 4)", "not valid JSON", ""},
        ReadCase{"huge_integer", R"({"pause_max": 1e300})", "\"pause_max\"", ""},
        ReadCase{"huge_real_kept", R"({"speed": 1e300})", nullptr, with("15.0", "1e+300")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(AtomicWrite, ReplacesTheFileAndFailsCleanly) {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("s.json")).toStdString();
    // The second write has to replace an existing file, which the first alone would not show.
    write_file_atomically(path, "first");
    write_file_atomically(path, "second");
    EXPECT_EQ(read_file_bytes(path), "second");
    // A directory that does not exist: an error naming the path, nothing written.
    const std::string missing = dir.filePath(QStringLiteral("no/such/s.json")).toStdString();
    try {
        write_file_atomically(missing, "x");
        ADD_FAILURE() << "no error";
    } catch (const SettingsFileError &e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos);
    }
    EXPECT_THROW(read_file_bytes(missing), SettingsFileError);
}

} // namespace
