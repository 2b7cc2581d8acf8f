#include "platform/services/services_module.h"

#include "platform/backends.h"

extern "C" __attribute__((visibility("default"))) quillmere::HttpsStream *
quillmere_new_https_stream() {
    return quillmere::make_https_stream().release();
}

extern "C" __attribute__((visibility("default"))) quillmere::TokenVault *
quillmere_new_keychain_vault() {
    // Shared pointers do not cross the module's boundary; the caller owns a copy of its own.
    struct Holder : quillmere::TokenVault {
        std::shared_ptr<quillmere::TokenVault> vault = quillmere::make_keychain_vault();
        void read(Done done) override { vault->read(std::move(done)); }
        void write(const QString &token, Done done) override {
            vault->write(token, std::move(done));
        }
    };
    return new Holder;
}
