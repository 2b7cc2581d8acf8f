/*
 * Keeps one token as a generic credential under a fixed target name. The vault makes the Win32
 * call at once, on the caller's thread, and posts only the answer. An answer pairs a token with a
 * problem text: after a read, both empty means that nothing is stored; after a write the token is
 * empty either way, and an empty text tells success.
 */
#include "platform/wincred/credential_vault.h"

#include "core/ports/post.h"

#include <QCoreApplication>

#include <windows.h>

#include <wincred.h> // after windows.h, whose types it uses

namespace quillmere {

namespace {

const wchar_t *const TARGET = L"Quillmere/api-token";
const wchar_t *const USER = L"Quillmere";

// Windows allocates the text, so it is released with LocalFree, which accepts null when no message
// was found. Closing full stops are cut because the text ends up inside a longer message; if
// nothing is left, the error number stands in.
QString reason_of(DWORD error) {
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString out =
        length > 0 ? QString::fromWCharArray(text, static_cast<qsizetype>(length)) : QString();
    LocalFree(text);
    out = out.trimmed();
    while (out.endsWith(QLatin1Char('.')))
        out.chop(1);
    return out.isEmpty() ? QStringLiteral("error %1").arg(error) : out;
}

QString problem_of(const char *what, DWORD error) {
    // No Credential Manager for this logon (a service account, a stripped-down system).
    if (error == ERROR_NO_SUCH_LOGON_SESSION)
        return QStringLiteral("the Windows Credential Manager is not available to this user");
    return QStringLiteral("the Windows Credential Manager could not %1 the token: %2")
        .arg(QLatin1String(what), reason_of(error));
}

TokenVault::Answer read_token() {
    PCREDENTIALW credential = nullptr;
    if (!CredReadW(TARGET, CRED_TYPE_GENERIC, 0, &credential)) {
        const DWORD error = GetLastError();
        // Having no token yet is a normal state, not a problem to report.
        if (error == ERROR_NOT_FOUND)
            return {};
        return {{}, problem_of("read", error)};
    }
    // Kept as UTF-16, as Windows' own tools keep a generic credential's secret.
    const auto units = static_cast<qsizetype>(credential->CredentialBlobSize / sizeof(char16_t));
    // The blob carries no terminator, so the length comes from its byte count: 80 bytes make 40
    // units. QString copies them, which has to happen before CredFree releases the memory.
    QString token(reinterpret_cast<const QChar *>(credential->CredentialBlob), units);
    CredFree(credential);
    return {token, {}};
}

TokenVault::Answer write_token(const QString &token) {
    // Writing an empty token removes the credential, and removing one that is not there counts as
    // success.
    if (token.isEmpty()) {
        if (CredDeleteW(TARGET, CRED_TYPE_GENERIC, 0) || GetLastError() == ERROR_NOT_FOUND)
            return {};
        return {{}, problem_of("remove", GetLastError())};
    }
    const auto size = static_cast<DWORD>(token.size() * sizeof(char16_t));
    // The limit is in bytes, at two for each UTF-16 unit, so the message halves it.
    if (size > CRED_MAX_CREDENTIAL_BLOB_SIZE)
        return {{},
                QStringLiteral("the token is longer than the Windows Credential Manager keeps "
                               "(%1 characters at most)")
                    .arg(CRED_MAX_CREDENTIAL_BLOB_SIZE / sizeof(char16_t))};
    // The struct takes pointers to non-const text and copies nothing, so these strings must live
    // until CredWriteW returns.
    std::wstring target(TARGET);
    std::wstring user(USER);
    std::u16string blob = token.toStdU16String();
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.UserName = user.data();
    credential.CredentialBlobSize = size;
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    const bool written = CredWriteW(&credential, 0) != FALSE;
    // Taken before the wipe and the message, since later calls may replace the last error.
    const DWORD error = written ? ERROR_SUCCESS : GetLastError();
    // Wipes this copy of the token; unlike a plain memset, the call is not optimised away.
    SecureZeroMemory(blob.data(), blob.size() * sizeof(char16_t));
    return {{}, written ? QString() : problem_of("store", error)};
}

class CredentialVault : public TokenVault {
public:
    // The Credential Manager answers at once; the answer still comes as a posted call so a
    // caller is never called back from inside its own read or write.
    void read(Done done) override { answer(read_token(), std::move(done)); }

    void write(const QString &token, Done done) override {
        answer(write_token(token), std::move(done));
    }

private:
    static void answer(TokenVault::Answer result, Done done) {
        post(QCoreApplication::instance(),
             [result = std::move(result), done = std::move(done)] { done(result); });
    }
};

} // namespace

std::shared_ptr<TokenVault> make_credential_vault() {
    return std::make_shared<CredentialVault>();
}

} // namespace quillmere
