#pragma once

#include <optional>

namespace quillmere {

class Quillmere;

// Before any window: a control option goes to the running instance, --help and a wrong option
// are answered, and a plain start that finds an instance brings that one to the front. Gives
// the exit status when this process is done, nothing when it is to become the instance.
std::optional<int> forward_command_line(int argc, char *argv[]);

// Once the window is built: answers the control commands on the UI thread. False when an
// instance that started at the same moment holds the name; it was brought to the front, and
// this one is to end.
bool serve_control_commands(Quillmere *window);

} // namespace quillmere
