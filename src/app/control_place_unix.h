#pragma once

#include "app/control_place.h"

#include <QString>

#include <optional>
#include <sys/types.h>

namespace quillmere {

// The places a user's control socket may lie, in order: `quillmere-control` in the runtime
// directory when it is this user's and nobody else may write there; else `control` in a folder
// of this user's alone, `quillmere-<uid>` in the temporary directory (made when missing) or,
// when another user holds that name, `.cache/quillmere` in the home directory. Another user
// can neither take the name first nor put anything in its way. Folders are made as needed, so
// the instance and a control command find the same place. control_socket_place() asks this
// with $XDG_RUNTIME_DIR, the temporary and home directories and this process's user.
ControlPlace control_socket_place(const QString &runtime_dir, const QString &temp_dir,
                                  const QString &home_dir, uid_t uid);

// Whether a folder is `uid`'s and nobody else may put or remove anything in it (not a link,
// owned by the user, writable by no one else); nothing when it is, else why not.
std::optional<QString> not_private_folder(const QString &folder, uid_t uid);

} // namespace quillmere
