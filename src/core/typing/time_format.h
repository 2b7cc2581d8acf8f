#pragma once

#include <string>

namespace quillmere {

// "0 s", "12 s", "1 m 15 s", "2 h 3 m 4 s": the time remaining and thinking countdowns.
std::string _fmt_time(double secs);

} // namespace quillmere
