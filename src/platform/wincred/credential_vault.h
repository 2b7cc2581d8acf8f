#pragma once

#include "core/ports/token_vault.h"

#include <memory>

namespace quillmere {

// The api token as a generic credential "Quillmere/api-token" in the Windows Credential
// Manager, kept for this user on this computer. Answers are posted to the UI thread (the
// thread of the application object), never given inside read or write.
std::shared_ptr<TokenVault> make_credential_vault();

} // namespace quillmere
