#include "gui/window_effects.h"

#include "core/ports/post.h"
#include "core/typing/control_characters.h"
#include "gui/assistant_texts.h"
#include "gui/dialogs.h"
#include "gui/text_box.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <limits>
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

// Pieces that arrived since the last insertion. They go into the box at most once a frame,
// as many as fit in a slice of it, so a fast stream neither floods the event loop with posts
// nor holds the window up; the text that results is the same.
struct PendingPieces {
    std::mutex mutex;
    QString text;
    bool scheduled = false;
    QElapsedTimer since_insert; // UI thread only
};

constexpr qint64 FRAME_MS = 16;
// How long one frame's insertions may take, and the size of each: the box lays out the block
// an insertion ends in.
constexpr qint64 INSERT_SLICE_NS = 8'000'000;
constexpr qsizetype INSERT_CHUNK = 1500;

// Takes what is pending into the box for up to `slice_ns`; the rest waits for the next frame.
void insert_pending(const std::shared_ptr<Guards> &guards,
                    const std::shared_ptr<PendingPieces> &pending,
                    qint64 slice_ns = INSERT_SLICE_NS) {
    if (!guards->output)
        return;
    // Frames are counted from the start of an insertion, so its own time is part of the frame.
    pending->since_insert.start();
    const QElapsedTimer &slice = pending->since_insert;
    bool more = true;
    while (more && slice.nsecsElapsed() < slice_ns) {
        QString chunk;
        {
            std::lock_guard lock(pending->mutex);
            qsizetype n = std::min(INSERT_CHUNK, pending->text.size());
            if (n < pending->text.size() && pending->text.at(n - 1).isHighSurrogate())
                ++n;
            chunk = pending->text.left(n);
            pending->text.remove(0, n);
            more = !pending->text.isEmpty();
            pending->scheduled = more;
        }
        // At the end of the text, wherever the user's cursor stands.
        guards->output->append_text(chunk);
    }
    // Then show the end.
    QScrollBar *bar = guards->output->verticalScrollBar();
    bar->setValue(bar->maximum());
    if (more)
        QTimer::singleShot(std::max<qint64>(0, FRAME_MS - slice.elapsed()), guards->output,
                           [guards, pending] { insert_pending(guards, pending); });
}

// The effects after the pieces come after every one of them, as they were posted.
void insert_all_pending(const std::shared_ptr<Guards> &guards,
                        const std::shared_ptr<PendingPieces> &pending) {
    bool any = false;
    {
        std::lock_guard lock(pending->mutex);
        any = !pending->text.isEmpty();
    }
    if (any)
        insert_pending(guards, pending, std::numeric_limits<qint64>::max());
}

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
            if (!guards->output)
                return;
            // One insertion a frame: a piece that comes sooner waits with the others.
            const qint64 since =
                pending->since_insert.isValid() ? pending->since_insert.elapsed() : FRAME_MS;
            if (since >= FRAME_MS)
                insert_pending(guards, pending);
            else
                QTimer::singleShot(FRAME_MS - since, guards->output,
                                   [guards, pending] { insert_pending(guards, pending); });
        });
    }

    // Every insertion above ends by scrolling to the end.
    void scroll_to_end() override {}

    void show_error(const std::string &description) override {
        post(context_, [guards = guards_, pending = pending_, dialogs = dialogs_,
                        description = QString::fromStdString(description)] {
            insert_all_pending(guards, pending);
            if (!guards->window)
                return;
            dialogs->error(guards->window, QString::fromUtf8(assistant_texts::ERROR_TITLE),
                           QString::fromUtf8(assistant_texts::ERROR_PREFIX) + description);
        });
    }

    void enable_generate() override {
        post(context_, [guards = guards_, pending = pending_] {
            insert_all_pending(guards, pending);
            if (!guards->generate)
                return;
            guards->generate->setEnabled(true);
            guards->generate->setText(QString::fromUtf8(assistant_texts::GENERATE_LABEL));
        });
    }

    void clear_instructions() override {
        post(context_, [guards = guards_, pending = pending_] {
            insert_all_pending(guards, pending);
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
