// Safe reads and atomic writes of settings files against what Windows can put in their way:
// named pipes, devices, folders, oversized files.
#include "core/settings/settings_file.h"
#include "unit/safe_read_rows.h"
#include "unit/settings_defaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <windows.h>

using namespace quillmere;

namespace {

// Only regular files of a settings file's size are read, and nothing waits: a named pipe whose
// server never writes, a device, a folder and an oversized file are refused by name.
TEST(SafeReadWindows, RefusesWhatIsNoSettingsFile) {
    QTemporaryDir dir;
    const auto at = [&](const char *name) {
        return QDir::toNativeSeparators(dir.filePath(QString::fromUtf8(name))).toStdString();
    };
    const std::string pipe = "\\\\.\\pipe\\quillmere-test-" + std::to_string(GetCurrentProcessId());
    const HANDLE server = CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1,
                                           4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    const std::string exact = at("exact.json"), over = at("over.json");
    write_file_atomically(exact, std::string(1 << 20, ' '));
    write_file_atomically(over, std::string((1 << 20) + 1, ' '));
    expect_safe_reads({
        {pipe, "is a named pipe"},
        {"NUL", "is a device"},
        {QDir::toNativeSeparators(dir.path()).toStdString(), "is a folder"},
        {over, "larger than 1 MiB"},
        {exact, nullptr},
    });
    CloseHandle(server);
}

// A write that cannot replace the file (another program holds it open without sharing, as an
// editor or a virus scanner may): an error naming the file, the old contents whole, and no
// temporary file left beside it.
TEST(AtomicWriteWindows, AFileHeldOpenKeepsItsContents) {
    QTemporaryDir dir;
    const std::string path =
        QDir::toNativeSeparators(dir.filePath(QStringLiteral("s.json"))).toStdString();
    write_file_atomically(path, DEFAULTS_FILE);
    const HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    try {
        write_file_atomically(path, "{}");
        ADD_FAILURE() << "the held file was replaced";
    } catch (const SettingsFileError &e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    CloseHandle(held);
    EXPECT_EQ(read_file_bytes(path), DEFAULTS_FILE);
    EXPECT_EQ(QDir(dir.path())
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("s.json")});
}

} // namespace
