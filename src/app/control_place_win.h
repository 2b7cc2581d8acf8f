#pragma once

#include "app/control_place.h"

#include <QString>

#include <optional>

namespace quillmere {

// The security identifier ("S-1-5-21-…") of the user that process `pid` runs as; nothing,
// with `problem` set, when it cannot be read (the process has gone, or belongs to a user this
// one may not look at).
std::optional<QString> process_user(unsigned long pid, QString *problem);

// This process's user, as above.
std::optional<QString> this_user(QString *problem);

} // namespace quillmere
