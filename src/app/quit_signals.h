#pragma once

class QWidget;

namespace quillmere {

// SIGTERM, SIGINT and SIGHUP close the main window as its close button does, through the
// event loop (a signal handler may do next to nothing), so the settings are saved and the
// remapped keys given back before the process ends.
void close_on_quit_signals(QWidget *root);

} // namespace quillmere
