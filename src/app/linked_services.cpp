/*
 * Each call of the returned factory makes a WinHTTP stream, while the credential vault is made at
 * once.
 */
#include "app/services.h"

#include "platform/wincred/credential_vault.h"
#include "platform/winhttp/https_stream_winhttp.h"

namespace quillmere {

StreamFactory https_streams() {
    return [] { return make_winhttp_stream(); };
}

std::shared_ptr<TokenVault> token_vault() {
    return make_credential_vault();
}

} // namespace quillmere
