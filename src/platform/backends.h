#pragma once

#include "core/ports/hotkeys.h"
#include "core/ports/https_stream.h"
#include "core/ports/key_injector.h"
#include "core/ports/token_vault.h"

#include <memory>

namespace quillmere {

// The backends this binary carries, for the composition root.

// Keystrokes into the focused application: a working injector, or none with the reason.
InjectorChoice make_key_injector();
// System-wide F6 and F7.
std::unique_ptr<Hotkeys> make_hotkeys();
// HTTPS through libcurl, certificates checked.
std::unique_ptr<HttpsStream> make_https_stream();
// The operating system's keychain through QtKeychain; never a file in the clear.
std::shared_ptr<TokenVault> make_keychain_vault();

} // namespace quillmere
