/*
 * Keeps one token in the system keychain through QtKeychain's asynchronous jobs. Each read or
 * write builds a job with make_job(), connects to its finished signal and only then starts it, and
 * the callback gets the outcome from that signal. The handlers capture the job and the callback
 * but not the vault, so a running job does not depend on the vault staying alive.
 */
#include "platform/backends.h"

#include <qt6keychain/keychain.h>

namespace quillmere {

namespace {

const QString SERVICE = QStringLiteral("Quillmere");
const QString KEY = QStringLiteral("api_token");

QString problem_of(const QKeychain::Job &job) {
    const QString detail = job.errorString();
    return detail.isEmpty() ? QStringLiteral("the keychain could not be used") : detail;
}

template <class Job> Job *make_job() {
    auto *job = new Job(SERVICE);
    job->setKey(KEY);
    // The job deletes itself once it has finished, so no caller here frees the pointer.
    job->setAutoDelete(true);
    // QtKeychain's fallback would keep the token in a plain settings file.
    job->setInsecureFallback(false);
    return job;
}

class KeychainVault : public TokenVault {
public:
    void read(Done done) override {
        auto *job = make_job<QKeychain::ReadPasswordJob>();
        QObject::connect(job, &QKeychain::Job::finished, [job, done = std::move(done)] {
            if (job->error() == QKeychain::NoError)
                done({job->textData(), {}});
            else if (job->error() == QKeychain::EntryNotFound)
                done({});
            else
                done({{}, problem_of(*job)});
        });
        job->start();
    }

    void write(const QString &token, Done done) override {
        // An empty token removes the entry instead of storing an empty one, and an entry already
        // absent counts as success.
        if (token.isEmpty()) {
            auto *job = make_job<QKeychain::DeletePasswordJob>();
            QObject::connect(job, &QKeychain::Job::finished, [job, done = std::move(done)] {
                const bool fine =
                    job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
                done({{}, fine ? QString() : problem_of(*job)});
            });
            job->start();
            return;
        }
        auto *job = make_job<QKeychain::WritePasswordJob>();
        job->setTextData(token);
        QObject::connect(job, &QKeychain::Job::finished, [job, done = std::move(done)] {
            done({{}, job->error() == QKeychain::NoError ? QString() : problem_of(*job)});
        });
        job->start();
    }
};

} // namespace

std::shared_ptr<TokenVault> make_keychain_vault() {
    return std::make_shared<KeychainVault>();
}

} // namespace quillmere
