/*
 * Drives the credential vault through its asynchronous interface and checks each result against a
 * second source. A vault call goes through ask(), which turns the callback into a return value by
 * running the Qt event loop until the answer arrives, and checks how it arrived. What was stored
 * is then read through the same vault, through a new one, or straight from Windows. The tests
 * share one real credential entry, so each ends by writing an empty token, which deletes it.
 */
#include "peer.h"
#include "platform/wincred/credential_vault.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <windows.h>

#include <wincred.h> // after windows.h, whose types it uses

#include <optional>
#include <thread>

namespace quillmere {
namespace {

struct Answered {
    TokenVault::Answer answer;
    bool on_ui_thread = false;
    // True when the callback ran before the vault call had returned.
    bool within_the_call = false;
};

// Runs one vault call and waits, turning the event loop, for its answer.
Answered ask(const std::function<void(TokenVault::Done)> &call) {
    std::optional<Answered> got;
    bool calling = true;
    call([&](const TokenVault::Answer &answer) {
        // Both facts are taken inside the callback, since by the time ask() looks at them the
        // thread and the moment of the answer are gone.
        got = Answered{answer, QThread::currentThread() == qApp->thread(), calling};
    });
    calling = false;
    // A posted answer is delivered only when this thread handles events, so each poll turns the
    // loop once before looking; sleeping alone would wait out the whole bound.
    const bool answered = test::wait_until([&] {
        QCoreApplication::processEvents();
        return got.has_value();
    });
    if (!answered) {
        ADD_FAILURE() << "the vault never answered";
        return {};
    }
    EXPECT_TRUE(got->on_ui_thread);
    EXPECT_FALSE(got->within_the_call) << "answered inside the call, not posted";
    return *got;
}

Answered read_back(TokenVault &vault) {
    return ask([&](TokenVault::Done done) { vault.read(std::move(done)); });
}

Answered store(TokenVault &vault, const QString &token) {
    return ask([&](TokenVault::Done done) { vault.write(token, std::move(done)); });
}

// What Windows itself holds, read past the vault.
std::optional<std::u16string> held_by_windows() {
    PCREDENTIALW credential = nullptr;
    if (!CredReadW(L"Quillmere/api-token", CRED_TYPE_GENERIC, 0, &credential))
        return std::nullopt;
    EXPECT_EQ(credential->Persist, static_cast<DWORD>(CRED_PERSIST_LOCAL_MACHINE));
    // The blob is counted in bytes and its length is given, not marked by a terminator: 50 bytes
    // make 25 characters. It is copied here because CredFree releases the memory it lies in.
    std::u16string blob(reinterpret_cast<const char16_t *>(credential->CredentialBlob),
                        credential->CredentialBlobSize / sizeof(char16_t));
    CredFree(credential);
    return blob;
}

TEST(CredentialVault, WritesReadsOverwritesAndDeletes) {
    const auto vault = make_credential_vault();
    const QString first = QStringLiteral("sk-first-0123456789abcdef");
    const QString second = QStringLiteral("sk-second \u00fcn\u00efc\u00f6de \U0001F600");
    struct Step {
        QString write;
        QString read_after;
    };
    // The second token overwrites the first and needs surrogate pairs. The first empty write
    // deletes, the second shows that deleting nothing is no problem, and the last step stores
    // again after a delete.
    for (const Step &step : {Step{first, first}, Step{second, second}, Step{QString(), QString()},
                             Step{QString(), QString()}, Step{first, first}}) {
        SCOPED_TRACE(step.write.toStdString());
        EXPECT_EQ(store(*vault, step.write).answer.problem, QString());
        const Answered got = read_back(*vault);
        EXPECT_EQ(got.answer.problem, QString());
        EXPECT_EQ(got.answer.token, step.read_after);
        // A second vault, as at the next start, sees the same.
        EXPECT_EQ(read_back(*make_credential_vault()).answer.token, step.read_after);
        if (step.read_after.isEmpty())
            EXPECT_FALSE(held_by_windows().has_value());
        else
            EXPECT_EQ(held_by_windows(), step.read_after.toStdU16String());
    }
    EXPECT_EQ(store(*vault, QString()).answer.problem, QString());
}

TEST(CredentialVault, ATokenTooLongToKeepIsAProblemAndKeepsTheStoredOne) {
    const auto vault = make_credential_vault();
    // The longest that fits: the secret is kept in UTF-16.
    const QString kept(CRED_MAX_CREDENTIAL_BLOB_SIZE / 2, QLatin1Char('t'));
    ASSERT_EQ(store(*vault, kept).answer.problem, QString());
    // One character more is two bytes over the limit: with 2560 bytes allowed, 1280 characters fit
    // and 1281 do not.
    const Answered refused = store(*vault, kept + QLatin1Char('k'));
    EXPECT_TRUE(refused.answer.problem.contains(QStringLiteral("longer than")))
        << refused.answer.problem.toStdString();
    EXPECT_EQ(read_back(*vault).answer.token, kept);
    EXPECT_EQ(store(*vault, QString()).answer.problem, QString());
}

TEST(CredentialVault, AnswersOnTheUiThreadWhateverThreadAsks) {
    const auto vault = make_credential_vault();
    const Answered got = ask([&](TokenVault::Done done) {
        // The worker is joined inside the call, so an answer given directly on it would fail both
        // of ask()'s checks: wrong thread, and before the call returned.
        std::thread([&] {
            vault->write(QStringLiteral("sk-from-a-worker"), std::move(done));
        }).join();
    });
    EXPECT_EQ(got.answer.problem, QString());
    EXPECT_EQ(read_back(*vault).answer.token, QStringLiteral("sk-from-a-worker"));
    EXPECT_EQ(store(*vault, QString()).answer.problem, QString());
}

} // namespace
} // namespace quillmere
