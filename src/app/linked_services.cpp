#include "app/services.h"

#include "platform/backends.h"

namespace quillmere {

StreamFactory https_streams() {
    return [] { return make_https_stream(); };
}

std::shared_ptr<TokenVault> token_vault() {
    return make_keychain_vault();
}

} // namespace quillmere
