#pragma once

#include "core/assistant/chat_client.h"
#include "core/ports/token_vault.h"

#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSettings;
class QWidget;

namespace quillmere {

inline constexpr const char *CHAT_SERVER_ENV = "QUILLMERE_CHAT_SERVER";
inline constexpr const char *API_TOKEN_ENV = "QUILLMERE_API_TOKEN";
// A PEM bundle to trust instead of the system store, for a private or test service.
inline constexpr const char *CA_FILE_ENV = "QUILLMERE_CA_FILE";

// The two settings of the chat service. The server lives in the app's own configuration
// (QSettings), the token in the keychain, or for this session only when no keychain
// service runs. The environment overrides both for scripted use, and QUILLMERE_CA_FILE
// names the only authority to trust.
class ServiceSettings : public QObject {
    Q_OBJECT
public:
    // Opens the settings dialog with an explanation; replaced in tests.
    using Ask = std::function<void(QWidget *parent, ServiceSettings &, const QString &why)>;

    ServiceSettings(std::unique_ptr<QSettings> config, std::shared_ptr<TokenVault> vault,
                    QProcessEnvironment environment, QObject *parent = nullptr);
    ~ServiceSettings() override;
    // The app's configuration, the given vault (the OS keychain), the process environment,
    // the real dialog.
    static std::shared_ptr<ServiceSettings> make_default(std::shared_ptr<TokenVault> vault);

    // Starts reading the token from the vault, once. Not at construction: the keychain and
    // the session bus cost start-up time, so the assistant asks when it opens.
    void load();

    QString chat_server() const;
    bool server_from_environment() const;
    bool token_from_environment() const;
    bool has_token() const;
    bool loading() const { return loading_; }
    // Set when the keychain cannot be used: the token is then kept for this session only.
    QString keychain_problem() const { return keychain_problem_; }

    // Both settings, or none when one is missing (or the token is still being read).
    std::optional<ChatService> service() const;
    // A plain sentence on what is missing; empty when nothing is.
    QString missing_explanation() const;

    // Calls go with the service once the token has been read; when a setting is missing,
    // opens the dialog with the explanation instead. Dropped if parent is gone by then.
    void acquire(QWidget *parent, std::function<void(const ChatService &)> go);

    // Stores what the dialog gives. An empty token keeps the one there is; the token is
    // usable at once, and kept for the session only if the keychain refuses it.
    void save(const QString &chat_server, const QString &token);
    void forget_token();

    void set_ask(Ask ask) { ask_ = std::move(ask); }

signals:
    void changed();

private:
    void finish_loading(const TokenVault::Answer &answer);
    void store_token(const QString &token);

    std::unique_ptr<QSettings> config_;
    std::shared_ptr<TokenVault> vault_;
    QProcessEnvironment environment_;
    QString token_;
    QString keychain_problem_;
    bool loading_ = true;
    bool load_started_ = false;
    std::vector<std::pair<QPointer<QWidget>, std::function<void(const ChatService &)>>> waiting_;
    Ask ask_;
};

} // namespace quillmere
