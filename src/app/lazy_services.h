#pragma once

#include "core/assistant/chat_client.h"
#include "core/ports/token_vault.h"

#include <memory>

namespace quillmere {

// HTTPS and the keychain from the services module, loaded at the first request or token
// read rather than at start-up. When the module cannot be loaded, a request fails and the
// vault reports it as unusable, each with the loader's reason.
StreamFactory lazy_https_streams();
std::shared_ptr<TokenVault> lazy_keychain_vault();

} // namespace quillmere
