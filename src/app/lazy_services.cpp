/*
 * Puts off loading the services module until a stream or the token vault is first needed, so that
 * starting the program does not wait for it. Both go through entry_point, which loads the library
 * and looks up a maker function by name. When that fails, the caller still gets an object, and
 * learns the reason through the interface's usual way of failing: an exception from a stream, an
 * answer to the callback from the vault.
 */
#include "app/services.h"

#include "core/ports/https_stream.h"
#include "platform/services/services_module.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QStringList>

#include <mutex>

namespace quillmere {

namespace {

// The module's entry point `name`, or null with `problem` set. Loaded once for the process;
// request threads may ask at the same time.
QFunctionPointer entry_point(const char *name, QString &problem) {
    static std::mutex mutex;
    static QLibrary *library = nullptr;
    static QString failure;
    // Held through loading and lookup, since all three statics are shared between threads.
    std::lock_guard lock(mutex);
    // Only success is remembered: after a failed load the next call tries both places again.
    if (!library) {
        const QString dir = QCoreApplication::applicationDirPath();
        // Beside the binary in the build tree; under the library directory once installed.
        const QStringList places{dir, dir + QStringLiteral("/" QUILLMERE_MODULE_DIR)};
        for (const QString &place : places) {
            auto *candidate =
                new QLibrary(place + QLatin1Char('/') + QLatin1String(services::MODULE_NAME));
            if (candidate->load()) {
                library = candidate;
                break;
            }
            // The second place overwrites the first one's message, so the error reported is that
            // of the installed location.
            failure = candidate->errorString();
            delete candidate;
        }
    }
    if (!library) {
        problem = failure;
        return nullptr;
    }
    const QFunctionPointer found = library->resolve(name);
    if (!found)
        problem = library->errorString();
    return found;
}

// Stands in for a stream when the module is missing, so the factory always returns an object and
// the failure appears as a StreamError from post.
class UnloadedStream final : public HttpsStream {
public:
    explicit UnloadedStream(QString problem) : problem_(std::move(problem)) {}
    void post(const HttpsRequest &, const std::function<bool(std::string_view)> &) override {
        throw StreamError("the HTTPS part of Quillmere could not be loaded (" +
                          problem_.toStdString() + ")");
    }

private:
    QString problem_;
};

class LazyVault final : public TokenVault {
public:
    // done is moved only after loaded() has returned a vault; on null it has already been called
    // and must not be called again.
    void read(Done done) override {
        if (TokenVault *vault = loaded(done))
            vault->read(std::move(done));
    }
    void write(const QString &token, Done done) override {
        if (TokenVault *vault = loaded(done))
            vault->write(token, std::move(done));
    }

private:
    // The keychain, or null after answering `done` with why there is none.
    TokenVault *loaded(const Done &done) {
        // Unlike entry_point, this does not try again: once problem_ is set, every later call is
        // answered with the same reason. Neither field is locked, so calls on one vault must not
        // overlap.
        if (!vault_ && problem_.isEmpty()) {
            const auto make = reinterpret_cast<services::NewKeychainVault *>(
                entry_point(services::NEW_KEYCHAIN_VAULT, problem_));
            if (make)
                vault_.reset(make());
        }
        if (!vault_)
            done({{},
                  QStringLiteral("the keychain part of Quillmere could not be loaded (%1)")
                      .arg(problem_)});
        return vault_.get();
    }

    std::unique_ptr<TokenVault> vault_;
    QString problem_;
};

} // namespace

StreamFactory https_streams() {
    return []() -> std::unique_ptr<HttpsStream> {
        QString problem;
        // The cast is unchecked: the type has to match the signature that the module exports under
        // this name.
        const auto make = reinterpret_cast<services::NewHttpsStream *>(
            entry_point(services::NEW_HTTPS_STREAM, problem));
        if (!make)
            return std::make_unique<UnloadedStream>(problem);
        return std::unique_ptr<HttpsStream>(make());
    };
}

std::shared_ptr<TokenVault> token_vault() {
    // Nothing is loaded here; the first read or write does that.
    return std::make_shared<LazyVault>();
}

} // namespace quillmere
