#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace quillmere {

// Where the api token rests between sessions. Answers come back on the UI thread.
class TokenVault {
public:
    struct Answer {
        QString token;   // read: the stored token, empty when none is stored
        QString problem; // non-empty: the vault cannot be used (no keychain service runs)
    };
    using Done = std::function<void(const Answer &)>;

    virtual ~TokenVault() = default;
    virtual void read(Done done) = 0;
    // An empty token removes the stored one.
    virtual void write(const QString &token, Done done) = 0;
};

} // namespace quillmere
