#pragma once

#include "core/ports/read_back.h"

#include <functional>
#include <memory>
#include <string>

namespace quillmere::atspi {

// The focused field's text and caret over AT-SPI 2, spoken through QtDBus on a connection of
// the reader's own. Not libatspi: its calls run the GLib main context of the process, which is
// not safe from a second thread, and bound a call by one global timeout; a QDBusConnection's
// blocking call is safe from any thread and takes each call's own bound, so every call of a
// read gets what is left of the read's time, and the portal backend already speaks QtDBus.
// `focused_title` (may be empty) names the window in front when its application is not on the
// bus.
std::shared_ptr<ReadBack> make_atspi_read_back(std::function<std::string()> focused_title);

} // namespace quillmere::atspi
