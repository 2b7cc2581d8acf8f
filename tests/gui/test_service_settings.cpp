/*
 * Checks how the chat server's address and the API token are gathered, kept and asked for. The
 * tests drive ServiceSettings with a fake keychain, whose reads stay open until answer_reads() is
 * called, and a config file in a temporary folder. load() or acquire() starts the keychain read;
 * once it is answered, service() has a value if both parts are known. acquire() then either passes
 * the service to its callback or calls the ask function with a reason, which the fixture records.
 * Settings made one after another from one fixture share its file and keychain, which is how a new
 * session is played.
 */
#include "gui/service_dialog.h"
#include "gui/service_settings.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace quillmere;

namespace {

// A keychain that answers when the test says so.
class FakeVault : public TokenVault {
public:
    QString stored;
    QString problem; // set: behaves as when no keychain service runs
    int reads = 0, writes = 0;
    // Callbacks of reads not yet answered. Holding them back lets a test look at the time between
    // asking the keychain and hearing from it.
    std::vector<Done> pending_reads;

    void read(Done done) override {
        ++reads;
        pending_reads.push_back(std::move(done));
    }
    // Unlike a read, a write answers before it returns. It is counted even when a problem is set,
    // so a count of zero proves that no write was tried.
    void write(const QString &token, Done done) override {
        ++writes;
        if (problem.isEmpty())
            stored = token;
        done({{}, problem});
    }
    void answer_reads() {
        // The list is emptied before the first callback runs. A callback that reads again then
        // adds to the new list, not to the one being walked through, and waits for the next call.
        for (auto &done : std::exchange(pending_reads, {}))
            done({problem.isEmpty() ? stored : QString(), problem});
    }
};

// The order of the members matters: config_path is made from dir, so dir must come first. The ask
// function set below keeps a pointer to the fixture, so a fixture has to outlive the settings it
// makes.
struct Fixture {
    QTemporaryDir dir;
    QString config_path = dir.filePath(QStringLiteral("quillmere.conf"));
    std::shared_ptr<FakeVault> vault = std::make_shared<FakeVault>();
    std::vector<QString> asked;

    // Reading from the keychain, as once the assistant window has opened.
    std::unique_ptr<ServiceSettings> make(const QProcessEnvironment &env = {}) {
        // load() only starts the read. Until the test calls answer_reads() the settings do not
        // know the stored token.
        auto settings = make_unread(env);
        settings->load();
        return settings;
    }
    // The default is an empty environment, not that of the process, so variables set on the
    // machine running the tests are not passed in.
    std::unique_ptr<ServiceSettings> make_unread(const QProcessEnvironment &env = {}) {
        auto settings = std::make_unique<ServiceSettings>(
            std::make_unique<QSettings>(config_path, QSettings::IniFormat), vault, env);
        settings->set_ask(
            [this](QWidget *, ServiceSettings &, const QString &why) { asked.push_back(why); });
        return settings;
    }
    QByteArray config_bytes() const {
        QFile file(config_path);
        // A file that does not exist gives empty bytes, in which nothing is ever found. A test
        // that something is absent is worth more next to one that something else is present.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

QProcessEnvironment env(std::initializer_list<std::pair<const char *, const char *>> vars) {
    QProcessEnvironment out;
    for (const auto &[name, value] : vars)
        out.insert(QString::fromLatin1(name), QString::fromUtf8(value));
    return out;
}

const QString TOKEN = QStringLiteral("sk-gui-test-7a7a");

} // namespace

class TestServiceSettings : public QObject {
    Q_OBJECT
private slots:
    void missing_settings_open_the_dialog_with_a_reason_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("reason");
        // The reasons differ by one word: "address of a" when both parts are missing, "address of
        // the" when only the server is. The fragments are cut so that neither matches the other's
        // message.
        QTest::newRow("both") << QString() << QString() << QStringLiteral("address of a");
        QTest::newRow("server") << QString() << TOKEN << QStringLiteral("address of the");
        QTest::newRow("token") << QStringLiteral("chat.example.net") << QString()
                               << QStringLiteral("api token");
    }
    void missing_settings_open_the_dialog_with_a_reason() {
        QFETCH(QString, server);
        QFETCH(QString, token);
        QFETCH(QString, reason);
        Fixture f;
        f.vault->stored = token;
        auto settings = f.make();
        // An empty token means "leave it as it is", so this sets the server alone.
        if (!server.isEmpty())
            settings->save(server, {});
        f.vault->answer_reads();
        QWidget parent;
        bool went = false;
        settings->acquire(&parent, [&](const ChatService &) { went = true; });
        // acquire() settles this before it returns: the user is asked once and the callback is not
        // run.
        QVERIFY(!went);
        QCOMPARE(f.asked.size(), std::size_t(1));
        QVERIFY2(f.asked[0].contains(reason), qPrintable(f.asked[0]));
    }

    // Start-up does not wait for the keychain: it is read once, when first wanted.
    void the_keychain_is_read_once_when_first_wanted() {
        Fixture f;
        f.vault->stored = TOKEN;
        auto settings = f.make_unread(env({{CHAT_SERVER_ENV, "chat.example.net"}}));
        QCOMPARE(f.vault->reads, 0);
        QWidget parent;
        bool went = false;
        settings->acquire(&parent, [&](const ChatService &) { went = true; });
        // A second request while the first read is still open must join it, so the count stays at
        // one.
        settings->load();
        QCOMPARE(f.vault->reads, 1);
        QVERIFY(!went);
        f.vault->answer_reads();
        QVERIFY(went);
    }

    void acquire_waits_for_the_keychain_then_goes() {
        Fixture f;
        f.vault->stored = TOKEN;
        auto settings = f.make();
        settings->save(QStringLiteral("chat.example.net:8443"), {});
        QWidget parent;
        std::optional<ChatService> got;
        // The service is copied out, since the callback gets only a reference and the checks come
        // later.
        settings->acquire(&parent, [&](const ChatService &service) { got = service; });
        QVERIFY(!got);
        // A token still on its way is not a missing one, so the user must not be asked yet.
        QVERIFY(f.asked.empty());
        f.vault->answer_reads();
        QVERIFY(got);
        QCOMPARE(got->chat_server, std::string("chat.example.net:8443"));
        QCOMPARE(QString::fromStdString(got->api_token), TOKEN);
    }

    void token_goes_to_the_keychain_never_to_the_config_file() {
        Fixture f;
        auto settings = f.make();
        f.vault->answer_reads();
        settings->save(QStringLiteral("chat.example.net"), TOKEN);
        QCOMPARE(f.vault->stored, TOKEN);
        // Read while the settings object is still alive and without a turn of the event loop, so
        // save() itself must have brought the address to disk. Finding the address also shows that
        // the next check looks at a file with content.
        QVERIFY(f.config_bytes().contains("chat.example.net"));
        QVERIFY(!f.config_bytes().contains(TOKEN.toUtf8()));
        // A new session reads both back.
        auto again = f.make();
        f.vault->answer_reads();
        QVERIFY(again->service());
        QCOMPARE(QString::fromStdString(again->service()->api_token), TOKEN);
    }

    void without_a_keychain_the_token_lasts_the_session_only() {
        Fixture f;
        f.vault->problem = QStringLiteral("No keychain service available");
        auto settings = f.make();
        f.vault->answer_reads();
        settings->save(QStringLiteral("chat.example.net"), TOKEN);
        QVERIFY(settings->service());
        QCOMPARE(QString::fromStdString(settings->service()->api_token), TOKEN);
        // The failed read already told that there is no keychain, so save() does not try to write
        // to it.
        QCOMPARE(f.vault->writes, 0);
        QVERIFY(!f.config_bytes().contains(TOKEN.toUtf8()));
        ServiceDialog dialog(nullptr, *settings, {});
        QVERIFY(dialog.note_label()->text().contains(QStringLiteral("session only")));
        // Same config file, new object: the address is found again but the token is not, and
        // without both there is no service.
        auto next_session = f.make();
        f.vault->answer_reads();
        QVERIFY(!next_session->service());
    }

    void environment_overrides_both() {
        Fixture f;
        f.vault->stored = QStringLiteral("stored-token");
        auto settings = f.make(
            env({{"QUILLMERE_CHAT_SERVER", "127.0.0.1:9"}, {"QUILLMERE_API_TOKEN", "env-token"}}));
        // With both values given by the environment the keychain is not read at all, although a
        // token is stored there.
        QCOMPARE(f.vault->reads, 0);
        settings->save(QStringLiteral("ignored.example.net"), QStringLiteral("ignored"));
        QVERIFY(settings->service());
        QCOMPARE(settings->service()->chat_server, std::string("127.0.0.1:9"));
        QCOMPARE(settings->service()->api_token, std::string("env-token"));
        QCOMPARE(f.vault->writes, 0);
        ServiceDialog dialog(nullptr, *settings, {});
        QVERIFY(!dialog.server_field()->isEnabled());
        QVERIFY(!dialog.token_field()->isEnabled());
        QVERIFY(dialog.note_label()->text().contains(QStringLiteral("QUILLMERE_API_TOKEN")));
    }

    void dialog_refuses_an_unusable_server_and_saves_a_good_one() {
        Fixture f;
        auto settings = f.make();
        f.vault->answer_reads();
        ServiceDialog dialog(nullptr, *settings, QStringLiteral("needs both"));
        dialog.server_field()->setText(QStringLiteral("http://chat.example.net"));
        dialog.token_field()->setText(TOKEN);
        dialog.save_button()->click();
        QVERIFY(dialog.error_label()->text().contains(QStringLiteral("https://")));
        QVERIFY(!settings->service());
        // Rejected is also the result of a dialog not yet finished, so this shows only that the
        // refused save did not accept it.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));

        dialog.server_field()->setText(QStringLiteral("chat.example.net:8443"));
        // The token is not typed again: a refused save leaves the fields as they were. After a
        // good save the token field is emptied, so the token does not stay in the widget.
        dialog.save_button()->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(settings->service());
        QCOMPARE(settings->service()->chat_server, std::string("chat.example.net:8443"));
        QCOMPARE(f.vault->stored, TOKEN);
        QVERIFY(dialog.token_field()->text().isEmpty());
    }

    // The dialog never shows a stored token, so an empty field has to mean "unchanged". Taking it
    // as a new value would wipe the token whenever only the server is edited.
    void empty_token_field_keeps_the_stored_token() {
        Fixture f;
        f.vault->stored = TOKEN;
        auto settings = f.make();
        f.vault->answer_reads();
        settings->save(QStringLiteral("other.example.net"), QString());
        QCOMPARE(QString::fromStdString(settings->service()->api_token), TOKEN);
    }
};

QTEST_MAIN(TestServiceSettings)
#include "test_service_settings.moc"
