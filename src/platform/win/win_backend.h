#pragma once

#include "core/ports/focus_watch.h"
#include "core/ports/hotkeys.h"
#include "core/ports/input_backend.h"
#include "core/ports/key_injector.h"

#include <memory>

namespace quillmere::win {

// The Windows backend for the registry: SendInput keystrokes, RegisterHotKey hotkeys and the
// watch of the window in front.
BackendCandidate win_candidate();

// Its parts.
std::shared_ptr<KeyInjector> make_sendinput_injector();
std::unique_ptr<Hotkeys> make_win_hotkeys();
std::shared_ptr<FocusWatch> make_win_focus_watch();

} // namespace quillmere::win
