#pragma once

#include "gui/assistant_window.h"
#include "gui/fake_dialogs.h"
#include "gui/service_settings.h"
#include "gui/text_box.h"
#include "platform/backends.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <vector>

namespace quillmere::testing {

// A keychain that answers at once with what it holds.
class InstantVault : public TokenVault {
public:
    QString stored;
    void read(Done done) override { done({stored, {}}); }
    void write(const QString &token, Done done) override {
        stored = token;
        done({});
    }
};

// One assistant window's widgets, found by their names.
struct Assistant {
    QPointer<QWidget> window;
    QComboBox *model_menu;
    TextBox *ai_out_box, *ai_in_box;
    QPushButton *gen_btn, *done_btn, *service_btn;

    explicit Assistant(QWidget *w)
        : window(w), model_menu(w->findChild<QComboBox *>(QStringLiteral("model_menu"))),
          ai_out_box(w->findChild<TextBox *>(QStringLiteral("ai_out_box"))),
          ai_in_box(w->findChild<TextBox *>(QStringLiteral("ai_in_box"))),
          gen_btn(w->findChild<QPushButton *>(QStringLiteral("gen_btn"))),
          done_btn(w->findChild<QPushButton *>(QStringLiteral("done_btn"))),
          service_btn(w->findChild<QPushButton *>(QStringLiteral("service_btn"))) {}
};

// A stand-in main window with its text box, the service settings the app would share, and
// dialogs that record errors. The server setting lives in a throw-away config file; the
// token (and the test authority) come from the environment, as scripted use would give.
struct AssistantFixture {
    QTemporaryDir dir;
    QWidget *main_window = new QWidget;
    TextBox *text_box = new TextBox(main_window);
    std::shared_ptr<RecordingDialogs> dialogs = std::make_shared<RecordingDialogs>();
    std::shared_ptr<InstantVault> vault = std::make_shared<InstantVault>();
    std::shared_ptr<ServiceSettings> settings;
    std::vector<QString> asked; // explanations of every settings dialog that would open

    explicit AssistantFixture(const QString &server = {}, const QString &token = {},
                              const QString &ca_file = {}) {
        (new QVBoxLayout(main_window))->addWidget(text_box);
        main_window->resize(400, 300);
        main_window->show();
        QProcessEnvironment env;
        if (!token.isEmpty())
            env.insert(QString::fromLatin1(API_TOKEN_ENV), token);
        if (!ca_file.isEmpty())
            env.insert(QString::fromLatin1(CA_FILE_ENV), ca_file);
        settings = std::make_shared<ServiceSettings>(
            std::make_unique<QSettings>(dir.filePath(QStringLiteral("q.conf")),
                                        QSettings::IniFormat),
            vault, env);
        settings->set_ask(
            [this](QWidget *, ServiceSettings &, const QString &why) { asked.push_back(why); });
        if (!server.isEmpty())
            settings->save(server, {});
    }
    ~AssistantFixture() { delete main_window; }
    AssistantFixture(const AssistantFixture &) = delete;
    AssistantFixture &operator=(const AssistantFixture &) = delete;

    Assistant open() {
        return Assistant(
            open_assistant_window(main_window, text_box, dialogs, settings, make_https_stream));
    }
};

// Runs the deletions that close() with WA_DeleteOnClose scheduled.
inline void run_deferred_deletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace quillmere::testing
