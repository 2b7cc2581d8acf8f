#include "app/control_place_win.h"

#include <windows.h>

#include <sddl.h>

#include <vector>

namespace quillmere {

namespace {

QString last_error() {
    return qt_error_string(int(GetLastError()));
}

// Closes a handle when it goes.
struct Closing {
    HANDLE handle = nullptr;
    ~Closing() {
        if (handle)
            CloseHandle(handle);
    }
};

std::optional<QString> token_user(HANDLE token, QString *problem) {
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<char> buffer(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        *problem = QStringLiteral("cannot read the user of a process: %1").arg(last_error());
        return std::nullopt;
    }
    wchar_t *text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &text)) {
        *problem = QStringLiteral("cannot write out a user's identifier: %1").arg(last_error());
        return std::nullopt;
    }
    const QString sid = QString::fromWCharArray(text);
    LocalFree(text);
    return sid;
}

} // namespace

std::optional<QString> process_user(unsigned long pid, QString *problem) {
    const Closing process{OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)};
    if (!process.handle) {
        *problem = QStringLiteral("cannot look at process %1: %2").arg(pid).arg(last_error());
        return std::nullopt;
    }
    Closing token;
    if (!OpenProcessToken(process.handle, TOKEN_QUERY, &token.handle)) {
        *problem = QStringLiteral("cannot tell who runs process %1: %2").arg(pid).arg(last_error());
        return std::nullopt;
    }
    return token_user(token.handle, problem);
}

std::optional<QString> this_user(QString *problem) {
    return process_user(GetCurrentProcessId(), problem);
}

ControlPlace control_socket_place() {
    // The identifier rather than the name: names repeat across domains and can be renamed.
    // Pipes are one namespace for every user of the machine, so the name alone is no barrier:
    // the pipe is made open to this user only, and a client checks who listens on it.
    QString problem;
    const std::optional<QString> user = this_user(&problem);
    if (!user)
        return {{}, problem};
    return {QStringLiteral("quillmere-control-") + *user, {}};
}

} // namespace quillmere
