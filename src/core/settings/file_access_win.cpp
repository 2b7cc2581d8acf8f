#include "core/settings/file_failure.h"
#include "core/settings/settings_file.h"

#include <QSaveFile>
#include <QString>

#include <io.h>
#include <windows.h>

namespace quillmere {

namespace {

std::string last_error() {
    return qt_error_string(int(GetLastError())).toStdString();
}

// A handle, closed when it goes.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    ~Handle() {
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
    }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// What an open handle names when it is no regular file, for the refusal; null for a file.
const char *no_file_kind(HANDLE handle, const BY_HANDLE_FILE_INFORMATION &info) {
    switch (GetFileType(handle)) {
    case FILE_TYPE_PIPE:
        return "a named pipe";
    case FILE_TYPE_CHAR:
        return "a device";
    case FILE_TYPE_DISK:
        return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? "a folder" : nullptr;
    default:
        return "not a regular file";
    }
}

} // namespace

std::string read_file_bytes(const std::string &path) {
    const std::wstring name = QString::fromStdString(path).toStdWString();
    // A pipe opens at once or not at all, never waiting for its server. With backup semantics
    // a folder opens too, so that it is refused by name like a pipe or a device.
    const Handle file(CreateFileW(name.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE)
        throw SettingsFileError(last_error() + ": " + path);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info) && GetFileType(file.get()) == FILE_TYPE_DISK)
        throw SettingsFileError(last_error() + ": " + path);
    if (const char *kind = no_file_kind(file.get(), info))
        throw SettingsFileError(path + " is " + kind + ", not a settings file, so it was not read");
    const auto too_large = [&] {
        return SettingsFileError(path + " is larger than 1 MiB, so it is no settings file");
    };
    const unsigned long long size =
        (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > static_cast<unsigned long long>(MAX_SETTINGS_FILE_BYTES))
        throw too_large();
    std::string data;
    char buf[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buf, sizeof buf, &got, nullptr))
            throw SettingsFileError(last_error() + ": " + path);
        if (got == 0)
            return data;
        data.append(buf, got);
        if (data.size() > static_cast<std::size_t>(MAX_SETTINGS_FILE_BYTES)) // it grew
            throw too_large();
    }
}

std::optional<std::string> write_to_disk(QSaveFile &file, std::string_view bytes) {
    // Unbuffered, each write reaches WriteFile at once and its answer is seen here.
    const qint64 size = static_cast<qint64>(bytes.size());
    if (size > 0 && file.write(bytes.data(), size) != size)
        return file.errorString().toStdString();
    // commit() flushes as well but ignores the answer: a disk that reports a lost write only
    // here must not get the rename.
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    if (handle == INVALID_HANDLE_VALUE)
        return "the written file could not be reached to flush it";
    if (!FlushFileBuffers(handle))
        return last_error();
    return std::nullopt;
}

} // namespace quillmere
