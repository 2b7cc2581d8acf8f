#include "platform/backends.h"

#include <QString>

namespace quillmere {

namespace {

constexpr const char *NOT_YET = "the writing assistant is not available in this Windows build "
                                "of Quillmere yet";

// Every request fails at once with the reason, which the window shows as an assistant error.
class UnavailableStream final : public HttpsStream {
public:
    void post(const HttpsRequest &, const std::function<bool(std::string_view)> &) override {
        throw StreamError(std::string(NOT_YET) + ": it has no HTTPS connection to the service");
    }
};

// Nothing is kept, and each answer says why.
class UnavailableVault final : public TokenVault {
public:
    void read(Done done) override { done({{}, problem()}); }
    void write(const QString &, Done done) override { done({{}, problem()}); }

private:
    static QString problem() {
        return QString::fromUtf8(NOT_YET) +
               QStringLiteral(": it has no place to keep the service's token");
    }
};

} // namespace

std::unique_ptr<HttpsStream> make_https_stream() {
    return std::make_unique<UnavailableStream>();
}

std::shared_ptr<TokenVault> make_keychain_vault() {
    return std::make_shared<UnavailableVault>();
}

} // namespace quillmere
