#pragma once

#include "core/assistant/chat_client.h"

#include <QString>

#include <memory>

class QWidget;

namespace quillmere {

class Dialogs;
class ServiceSettings;
class TextBox;

// The model menu, in menu order: the entry shown and the identifier sent to the service.
struct AssistantModel {
    const char *entry;
    const char *identifier;
};
inline constexpr AssistantModel ASSISTANT_MODELS[] = {
    {"Qwen 3 32B", "qwen/qwen3-32b"},
    {"Gemini 3 Flash", "google/gemini-3-flash-preview"},
    {"MiniMax M2.5", "minimax/minimax-m2.5"},
    {"Grok 4.1 Fast", "x-ai/grok-4.1-fast"},
};
inline constexpr const char *DEFAULT_MODEL_ENTRY = "Gemini 3 Flash";

// The identifier for a menu entry; empty for an entry the menu does not have.
QString model_identifier(const QString &entry);

// Opens a new, independent assistant window on the UI thread and returns it (shown). It is
// a top-level window owned by main_window, so it goes with it, and deletes itself when
// closed. Done writes its draft into main_text_box. Each window keeps a conversation of
// its own; the service settings are shared, so a token typed once serves every window.
// Its widgets carry the object names ai_out_box, ai_in_box, gen_btn, done_btn, model_menu
// and service_btn.
QWidget *open_assistant_window(QWidget *main_window, TextBox *main_text_box,
                               std::shared_ptr<Dialogs> dialogs,
                               std::shared_ptr<ServiceSettings> service_settings,
                               StreamFactory make_stream);

} // namespace quillmere
