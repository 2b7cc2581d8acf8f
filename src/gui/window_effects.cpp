#include "gui/window_effects.h"

#include "core/ports/post.h"
#include "core/typing/control_characters.h"
#include "gui/assistant_texts.h"
#include "gui/dialogs.h"
#include "gui/text_box.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include <mutex>

namespace quillmere {

namespace {

// Guards are made on the UI thread and only read there; the request thread merely
// carries the shared pointer into each posted call.
struct Guards {
    QPointer<TextBox> output;
    QPointer<QPushButton> generate;
    QPointer<QPlainTextEdit> instructions;
    QPointer<QWidget> window;
};

// Pieces that arrived while an insertion was still waiting for the UI thread. Inserting
// each piece on its own re-lays-out the growing paragraph every time, which freezes the
// window on a long reply; one insertion takes them all, with the same text as the result.
struct PendingPieces {
    std::mutex mutex;
    QString text;
    bool scheduled = false;
};

class WindowEffects : public ChatEffects {
public:
    WindowEffects(const AssistantTargets &targets, std::shared_ptr<Dialogs> dialogs,
                  QObject *context)
        : guards_(std::make_shared<Guards>(
              Guards{targets.output, targets.generate, targets.instructions, targets.window})),
          dialogs_(std::move(dialogs)), context_(context) {}

    void insert_piece(const std::string &piece) override {
        {
            std::lock_guard lock(pending_->mutex);
            // A draft is text to type: a control character in it would act as a command.
            pending_->text += without_control_characters(QString::fromStdString(piece));
            if (pending_->scheduled)
                return;
            pending_->scheduled = true;
        }
        post(context_, [guards = guards_, pending = pending_] {
            QString text;
            {
                std::lock_guard lock(pending->mutex);
                text.swap(pending->text);
                pending->scheduled = false;
            }
            if (!guards->output)
                return;
            // At the end of the text, wherever the user's cursor stands; then show the end.
            guards->output->append_text(text);
            QScrollBar *bar = guards->output->verticalScrollBar();
            bar->setValue(bar->maximum());
        });
    }

    // Every insertion above ends by scrolling to the end.
    void scroll_to_end() override {}

    void show_error(const std::string &description) override {
        post(context_, [guards = guards_, dialogs = dialogs_,
                        description = QString::fromStdString(description)] {
            if (!guards->window)
                return;
            dialogs->error(guards->window, QString::fromUtf8(assistant_texts::ERROR_TITLE),
                           QString::fromUtf8(assistant_texts::ERROR_PREFIX) + description);
        });
    }

    void enable_generate() override {
        post(context_, [guards = guards_] {
            if (!guards->generate)
                return;
            guards->generate->setEnabled(true);
            guards->generate->setText(QString::fromUtf8(assistant_texts::GENERATE_LABEL));
        });
    }

    void clear_instructions() override {
        post(context_, [guards = guards_] {
            if (guards->instructions)
                guards->instructions->clear();
        });
    }

private:
    std::shared_ptr<Guards> guards_;
    std::shared_ptr<PendingPieces> pending_ = std::make_shared<PendingPieces>();
    std::shared_ptr<Dialogs> dialogs_;
    QObject *context_;
};

} // namespace

std::shared_ptr<ChatEffects> make_window_effects(const AssistantTargets &targets,
                                                 std::shared_ptr<Dialogs> dialogs,
                                                 QObject *context) {
    return std::make_shared<WindowEffects>(targets, std::move(dialogs), context);
}

void start_assistant_request(const ChatService &service, const QString &model,
                             std::shared_ptr<Conversation> conversation,
                             const AssistantTargets &targets, std::shared_ptr<Dialogs> dialogs,
                             StreamFactory make_stream) {
    start_chat_request(service, model.toStdString(), std::move(conversation),
                       make_window_effects(targets, std::move(dialogs), qApp),
                       std::move(make_stream));
}

} // namespace quillmere
