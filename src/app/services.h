#pragma once

#include "core/assistant/chat_client.h"
#include "core/ports/token_vault.h"

#include <memory>

namespace quillmere {

// The assistant's HTTPS streams and token vault for the composition root. On Linux they come
// from the services module, loaded at the first request or token read rather than at start-up
// (lazy_services.cpp); when it cannot be loaded, a request fails and the vault reports it as
// unusable, each with the loader's reason. Elsewhere they are linked in (linked_services.cpp).
StreamFactory https_streams();
std::shared_ptr<TokenVault> token_vault();

} // namespace quillmere
