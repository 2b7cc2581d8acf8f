#pragma once

#include "core/ports/https_stream.h"
#include "core/ports/token_vault.h"

// The HTTPS stream and the keychain as a module of their own (libquillmere_services.so),
// which the app loads at their first use: libcurl, QtKeychain and what they pull in cost
// start-up time and memory that the first window does not need.
namespace quillmere::services {

inline constexpr const char *MODULE_NAME = "quillmere_services";
inline constexpr const char *NEW_HTTPS_STREAM = "quillmere_new_https_stream";
inline constexpr const char *NEW_KEYCHAIN_VAULT = "quillmere_new_keychain_vault";

// The module's two entry points; each returns a new object the caller owns.
using NewHttpsStream = HttpsStream *();
using NewKeychainVault = TokenVault *();

} // namespace quillmere::services
