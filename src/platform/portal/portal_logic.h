#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quillmere::portal {

// The object path the portal gives the Request of a call made with this handle_token from
// this unique bus name (":1.42" and "quillmere7" give
// /org/freedesktop/portal/desktop/request/1_42/quillmere7). Known before the call, so its
// Response can be listened for before it can be sent.
std::string request_path(std::string_view unique_name, std::string_view token);

// Where the restore token is kept: $XDG_CONFIG_HOME/quillmere/portal-restore-token, or under
// ~/.config when XDG_CONFIG_HOME is not set (or not absolute, which the XDG rules ignore).
// Empty when neither is known.
std::filesystem::path restore_token_file(std::string_view xdg_config_home, std::string_view home);

// The token kept in `file`, or empty when there is none.
std::string read_restore_token(const std::filesystem::path &file);
// Keeps `token` in `file`, readable by the user alone, or removes the file when `token` is
// empty (a token serves once, so an old one is no use). False when it could not be written.
bool write_restore_token(const std::filesystem::path &file, std::string_view token);

} // namespace quillmere::portal
