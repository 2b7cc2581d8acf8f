#pragma once

#include "core/ports/https_stream.h"
#include "core/ports/input_backend.h"
#include "core/ports/token_vault.h"

#include <memory>
#include <vector>

namespace quillmere {

// The backends this binary carries, for the composition root.

// The ways of typing into other applications, in the order they are tried.
std::vector<BackendCandidate> input_backends();
// HTTPS through libcurl, certificates checked.
std::unique_ptr<HttpsStream> make_https_stream();
// The operating system's keychain through QtKeychain; never a file in the clear.
std::shared_ptr<TokenVault> make_keychain_vault();

} // namespace quillmere
