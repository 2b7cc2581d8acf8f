#pragma once

#include "core/assistant/chat_client.h"

#include <QPointer>
#include <QString>

#include <memory>

class QObject;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace quillmere {

class Dialogs;
class ServiceSettings;
class TextBox;

// The widgets of one assistant window that a request updates.
struct AssistantTargets {
    TextBox *output = nullptr;
    QPushButton *generate = nullptr;
    QPlainTextEdit *instructions = nullptr;
    QWidget *window = nullptr; // owner of the error dialog
};

// Posts each effect to the UI thread through context (which must outlive every request:
// qApp in the application). A posted effect whose widget is gone by then does nothing.
std::shared_ptr<ChatEffects> make_window_effects(const AssistantTargets &targets,
                                                 std::shared_ptr<Dialogs> dialogs,
                                                 QObject *context);

// What the assistant window calls on Generate, on the UI thread, once the user turn is in
// the conversation: starts the request on its own thread and returns at once.
void start_assistant_request(const ChatService &service, const QString &model,
                             std::shared_ptr<Conversation> conversation,
                             const AssistantTargets &targets, std::shared_ptr<Dialogs> dialogs,
                             StreamFactory make_stream);

} // namespace quillmere
