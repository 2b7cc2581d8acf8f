#pragma once

#include <QString>

namespace quillmere {

// Where the control channel listens, or why there is no place for it.
struct ControlPlace {
    QString path;    // a socket file's path or a pipe's name; empty when there is none
    QString problem; // why not, when path is empty
};

// This user's place: a socket in a folder of the user's alone on Unix (control_place_unix.h),
// a named pipe with the user's security identifier in its name on Windows.
ControlPlace control_socket_place();

} // namespace quillmere
