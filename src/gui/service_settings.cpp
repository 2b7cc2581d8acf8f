/*
 * Holds the chat server and token and gives them to callers as one ChatService once both are
 * known. A value in the environment wins over the stored one; otherwise the server comes from
 * QSettings and the token from an asynchronous vault read. acquire() starts that read and queues
 * callers until finish_loading() serves them. save() updates the values in memory or configuration
 * first, and the changed signal lets an open dialog follow.
 */
#include "gui/service_settings.h"

#include "gui/service_dialog.h"

#include <QSettings>
#include <QWidget>

namespace quillmere {

namespace {

const QString SERVER_KEY = QStringLiteral("assistant/chat_server");

// Trimmed, so a variable holding just blanks counts as unset and does not override the stored
// value.
QString env_value(const QProcessEnvironment &environment, const char *name) {
    return environment.value(QString::fromLatin1(name)).trimmed();
}

} // namespace

ServiceSettings::ServiceSettings(std::unique_ptr<QSettings> config,
                                 std::shared_ptr<TokenVault> vault, QProcessEnvironment environment,
                                 QObject *parent)
    : QObject(parent), config_(std::move(config)), vault_(std::move(vault)),
      environment_(std::move(environment)),
      ask_([](QWidget *owner, ServiceSettings &settings, const QString &why) {
          open_service_dialog(owner, settings, why);
      }) {
    // With a token in the environment there is nothing to wait for: loading_ starts false, and
    // load() returns without touching the vault.
    loading_ = !token_from_environment();
}

void ServiceSettings::load() {
    if (!loading_ || load_started_)
        return;
    // Set before the read, so that a second load() while the answer is pending does not start
    // another.
    load_started_ = true;
    // The answer may come after this object is gone; the QPointer is null then and the answer is
    // dropped.
    vault_->read([self = QPointer<ServiceSettings>(this)](const TokenVault::Answer &answer) {
        if (self)
            self->finish_loading(answer);
    });
}

// Defined here because the header just declares QSettings, and unique_ptr needs the complete type
// to delete it.
ServiceSettings::~ServiceSettings() = default;

std::shared_ptr<ServiceSettings> ServiceSettings::make_default(std::shared_ptr<TokenVault> vault) {
    return std::make_shared<ServiceSettings>(
        std::make_unique<QSettings>(QStringLiteral("Quillmere"), QStringLiteral("Quillmere")),
        std::move(vault), QProcessEnvironment::systemEnvironment());
}

QString ServiceSettings::chat_server() const {
    if (server_from_environment())
        return env_value(environment_, CHAT_SERVER_ENV);
    return config_->value(SERVER_KEY).toString().trimmed();
}

bool ServiceSettings::server_from_environment() const {
    return !env_value(environment_, CHAT_SERVER_ENV).isEmpty();
}

bool ServiceSettings::token_from_environment() const {
    return !env_value(environment_, API_TOKEN_ENV).isEmpty();
}

bool ServiceSettings::has_token() const {
    return token_from_environment() || !token_.isEmpty();
}

std::optional<ChatService> ServiceSettings::service() const {
    // Gives nothing while loading, even if a token was typed in meanwhile; finish_loading()
    // settles which token counts.
    if (loading_ || chat_server().isEmpty() || !has_token())
        return std::nullopt;
    const QString token =
        token_from_environment() ? env_value(environment_, API_TOKEN_ENV) : token_;
    return ChatService{chat_server().toStdString(), token.toStdString(),
                       env_value(environment_, CA_FILE_ENV).toStdString()};
}

QString ServiceSettings::missing_explanation() const {
    const bool server = !chat_server().isEmpty();
    const bool token = has_token();
    if (server && token)
        return {};
    if (!server && !token)
        return QStringLiteral("The assistant needs the address of a chat-completions service "
                              "and your api token for it before it can generate text.");
    if (!server)
        return QStringLiteral("The assistant needs the address of the chat-completions "
                              "service before it can generate text.");
    return QStringLiteral("The assistant needs your api token for the chat service before it "
                          "can generate text.");
}

// Once loading is over, go runs before this returns if both settings are there.
void ServiceSettings::acquire(QWidget *parent, std::function<void(const ChatService &)> go) {
    load();
    if (loading_) {
        waiting_.emplace_back(parent, std::move(go));
        return;
    }
    if (const auto ready = service()) {
        go(*ready);
        return;
    }
    // go is dropped here: saving in the dialog does not resume it, so the user has to start the
    // action again.
    ask_(parent, *this, missing_explanation());
}

void ServiceSettings::finish_loading(const TokenVault::Answer &answer) {
    // A token typed in while the keychain was still answering wins over the stored one.
    if (token_.isEmpty())
        token_ = answer.token;
    keychain_problem_ = answer.problem;
    loading_ = false;
    emit changed();
    // loading_ is already false at this point, or acquire() would queue the callers again. The
    // list is moved out first, so callbacks that reach waiting_ cannot disturb the loop.
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto &[parent, go] : waiting)
        if (parent)
            acquire(parent, std::move(go));
}

void ServiceSettings::save(const QString &chat_server, const QString &token) {
    if (!server_from_environment()) {
        config_->setValue(SERVER_KEY, chat_server.trimmed());
        config_->sync();
    }
    // An empty token means "keep the old one"; removing it goes through forget_token().
    if (!token.trimmed().isEmpty() && !token_from_environment())
        store_token(token.trimmed());
    emit changed();
}

void ServiceSettings::forget_token() {
    if (token_from_environment())
        return;
    store_token({});
}

void ServiceSettings::store_token(const QString &token) {
    // Set before the vault is asked, so the token is usable at once whatever the keychain answers.
    token_ = token;
    if (!keychain_problem_.isEmpty())
        return; // session only: nothing to write to
    vault_->write(token,
                  [self = QPointer<ServiceSettings>(this)](const TokenVault::Answer &answer) {
                      if (!self || answer.problem.isEmpty())
                          return;
                      // From here on store_token() skips the vault, and the signal makes an open
                      // dialog say that the token lasts for this session.
                      self->keychain_problem_ = answer.problem;
                      emit self->changed();
                  });
}

} // namespace quillmere
