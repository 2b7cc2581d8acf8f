#pragma once

class QWidget;

namespace quillmere {

// The system's requests to end the program close the main window as its close button does,
// through the event loop, so the settings are saved and the remapped keys given back before
// the process ends: SIGTERM, SIGINT and SIGHUP on Unix (a signal handler may do next to
// nothing), the end of the session on Windows.
void close_on_quit_signals(QWidget *root);

} // namespace quillmere
