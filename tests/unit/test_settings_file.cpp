#include "core/settings/settings_file.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace quillmere;

namespace {

const std::string DEFAULTS_FILE = "{\n"
                                  "    \"speed\": 15.0,\n"
                                  "    \"randomness\": 20,\n"
                                  "    \"typo_chance\": 3.0,\n"
                                  "    \"word_retype\": 2.0,\n"
                                  "    \"sentence_retype\": 1.0,\n"
                                  "    \"pause_chance\": 2.0,\n"
                                  "    \"pause_min\": 10,\n"
                                  "    \"pause_max\": 300\n"
                                  "}";

TEST(SettingsWriter, DefaultsAreTenLinesAnd187Bytes) {
    SettingsRecord record;
    const std::string bytes = write_settings_json(record.get_settings_dict());
    EXPECT_EQ(bytes, DEFAULTS_FILE);
    EXPECT_EQ(bytes.size(), 187u);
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
    const double back = nlohmann::json::parse(format_real(c.value)).get<double>();
    EXPECT_EQ(std::memcmp(&back, &c.value, sizeof back), 0) << c.text; // bit for bit, -0.0 too
}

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

std::string with(const std::string &from, const std::string &to, std::string s = DEFAULTS_FILE) {
    s.replace(s.find(from), from.size(), to);
    return s;
}

TEST_P(SettingsReader, AppliesOrRefuses) {
    const ReadCase &c = GetParam();
    SettingsRecord record;
    try {
        apply_settings_json(parse_settings_json(c.bytes), record);
        EXPECT_EQ(c.error, nullptr) << "no error raised";
    } catch (const SettingsFileError &e) {
        ASSERT_NE(c.error, nullptr) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
    EXPECT_EQ(write_settings_json(record.get_settings_dict()),
              c.written_back.empty() ? DEFAULTS_FILE : c.written_back);
}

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

// A writer in a child process, over a file that holds the defaults.
class AtomicWriteChild : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "fork() of a threaded process does not run under ThreadSanitizer";
#endif
        write_file_atomically(path, DEFAULTS_FILE);
    }
    // Runs `body` in a child that exits with what it returns.
    pid_t fork_writer(const std::function<int()> &body) {
        const pid_t child = fork();
        if (child == 0)
            _exit(body());
        return child;
    }

    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("s.json")).toStdString();
};

// The disk refuses the write part way (a file size limit stands in for a full disk): the error
// names the file and the reason, the old file stays whole, and no temporary file is left.
TEST_F(AtomicWriteChild, AWriteTheDiskRefusesLeavesThePreviousFile) {
    const pid_t child = fork_writer([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            write_file_atomically(path, std::string(4096, 'x'));
        } catch (const SettingsFileError &e) {
            const std::string why = e.what();
            return why.find(path) != std::string::npos &&
                           why.find(std::strerror(EFBIG)) != std::string::npos
                       ? 0
                       : 2;
        }
        return 1;
    });
    ASSERT_GE(child, 0);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no error; 2: the error did not name path and reason";
    EXPECT_EQ(read_file_bytes(path), DEFAULTS_FILE);
    EXPECT_EQ(QDir(dir.path())
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("s.json")});
}

// Only regular files of a settings file's size are read, and nothing waits: a named pipe
// with no writer, an endless device, a folder and an oversized file are refused by name.
TEST(SafeRead, RefusesWhatIsNoSettingsFile) {
    QTemporaryDir dir;
    const auto at = [&](const char *name) {
        return dir.filePath(QString::fromUtf8(name)).toStdString();
    };
    const std::string fifo = at("pipe.json");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string exact = at("exact.json"), over = at("over.json");
    write_file_atomically(exact, std::string(1 << 20, ' '));
    write_file_atomically(over, std::string((1 << 20) + 1, ' '));
    struct Row {
        std::string path;
        const char *says; // nullptr: read
    };
    const std::vector<Row> rows = {
        {fifo, "is a named pipe"},
        {"/dev/zero", "is a device"},
        {dir.path().toStdString(), "is a folder"},
        {over, "larger than 1 MiB"},
        {exact, nullptr},
    };
    for (const Row &r : rows) {
        try {
            const std::string bytes = read_file_bytes(r.path);
            EXPECT_EQ(r.says, nullptr) << r.path << " was read";
            EXPECT_EQ(bytes.size(), std::size_t{1} << 20);
        } catch (const SettingsFileError &e) {
            ASSERT_NE(r.says, nullptr) << r.path << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(r.says), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(r.path), std::string::npos) << e.what();
        }
    }
}

// The writer is killed in the middle of a large write: the old file stays whole.
TEST_F(AtomicWriteChild, KilledMidWriteLeavesThePreviousFile) {
    const pid_t child = fork_writer([&] {
        const std::string huge(256u << 20, 'x');
        write_file_atomically(path, huge);
        return 0;
    });
    ASSERT_GE(child, 0);
    // Kill it once its temporary file (possibly unnamed) in that directory has grown.
    bool writing = false;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(child);
    for (int i = 0; i < 5000 && !writing; ++i) {
        for (const QFileInfo &fd : QDir(fds).entryInfoList(QDir::System | QDir::Files)) {
            if (fd.symLinkTarget().startsWith(dir.path()) && QFileInfo(fd.filePath()).size() > 0 &&
                !fd.symLinkTarget().endsWith(QStringLiteral("/s.json")))
                writing = true;
        }
        if (!writing)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(writing) << "the write was never seen in progress";
    EXPECT_EQ(read_file_bytes(path), DEFAULTS_FILE);
}

} // namespace
