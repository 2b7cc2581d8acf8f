// Safe reads and atomic writes of settings files against what a Unix system can put in their
// way: named pipes, devices, a full disk, a writer killed half way.
#include "core/settings/settings_file.h"
#include "unit/safe_read_rows.h"
#include "unit/settings_defaults.h"

#include <gtest/gtest.h>

#include <QDir>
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
    expect_safe_reads({
        {fifo, "is a named pipe"},
        {"/dev/zero", "is a device"},
        {dir.path().toStdString(), "is a folder"},
        {over, "larger than 1 MiB"},
        {exact, nullptr},
    });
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
