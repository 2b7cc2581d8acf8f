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
#include <atomic>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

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
    qsizetype taken = 0; // of text, already in the box: the rest is dropped from the front
                         // now and then, not at each slice, which would copy it each time
    bool scheduled = false;
    QElapsedTimer since_insert; // UI thread only
    // Effects that come after pieces still waiting; run once those are in the box, in order.
    std::vector<std::function<void()>> after; // UI thread only
};

constexpr qint64 FRAME_MS = 16;
// How long one frame's insertions may take, and the size of each: the box lays out the block
// an insertion ends in.
constexpr qint64 INSERT_SLICE_NS = 8'000'000;
constexpr qsizetype INSERT_CHUNK = 1500;

// The next chunk to insert; empty when nothing waits.
QString take_chunk(PendingPieces &pending) {
    std::lock_guard lock(pending.mutex);
    const qsizetype left = pending.text.size() - pending.taken;
    qsizetype n = std::min(INSERT_CHUNK, left);
    if (n > 0 && n < left && pending.text.at(pending.taken + n - 1).isHighSurrogate())
        ++n;
    QString chunk = pending.text.mid(pending.taken, n);
    pending.taken += n;
    if (pending.taken == pending.text.size()) {
        pending.text.clear();
        pending.taken = 0;
    } else if (pending.taken > pending.text.size() / 2) {
        pending.text.remove(0, pending.taken);
        pending.taken = 0;
    }
    pending.scheduled = !pending.text.isEmpty();
    return chunk;
}

// Takes what is pending into the box for up to a slice of a frame; the rest waits for the
// next frame, and the effects held back for it run once all of it is in.
void insert_pending(const std::shared_ptr<Guards> &guards,
                    const std::shared_ptr<PendingPieces> &pending) {
    if (!guards->output)
        return;
    // Frames are counted from the start of an insertion, so its own time is part of the frame.
    pending->since_insert.start();
    const QElapsedTimer &slice = pending->since_insert;
    bool more = true;
    while (more && slice.nsecsElapsed() < INSERT_SLICE_NS) {
        const QString chunk = take_chunk(*pending);
        // At the end of the text, wherever the user's cursor stands.
        if (!chunk.isEmpty())
            guards->output->append_text(chunk);
        std::lock_guard lock(pending->mutex);
        more = pending->scheduled;
    }
    // Then show the end.
    QScrollBar *bar = guards->output->verticalScrollBar();
    bar->setValue(bar->maximum());
    if (more) {
        QTimer::singleShot(std::max<qint64>(0, FRAME_MS - slice.elapsed()), guards->output,
                           [guards, pending] { insert_pending(guards, pending); });
        return;
    }
    for (auto &effect : std::exchange(pending->after, {}))
        effect();
}

// Runs an effect that follows the pieces posted before it: now, or once they are in the box.
void after_pieces(const std::shared_ptr<PendingPieces> &pending, std::function<void()> effect) {
    bool waiting = false;
    {
        std::lock_guard lock(pending->mutex);
        waiting = pending->scheduled;
    }
    if (waiting || !pending->after.empty())
        pending->after.push_back(std::move(effect));
    else
        effect();
}

class WindowEffects : public ChatEffects {
public:
    WindowEffects(const AssistantTargets &targets, std::shared_ptr<Dialogs> dialogs,
                  QObject *context)
        : guards_(std::make_shared<Guards>(
              Guards{targets.output, targets.generate, targets.instructions, targets.window})),
          dialogs_(std::move(dialogs)), context_(context) {
        // Made on the UI thread, where the widgets are destroyed; read on the request thread.
        for (QObject *target :
             {static_cast<QObject *>(targets.window), static_cast<QObject *>(targets.output)})
            if (target)
                QObject::connect(target, &QObject::destroyed,
                                 [gone = gone_] { gone->store(true); });
    }

    bool abandoned() const override { return gone_->load(); }

    void insert_piece(const std::string &piece) override {
        if (gone_->load())
            return; // nobody would take it out of the queue
        // A draft is text to type: a control character in it would act as a command. Made
        // outside the lock, which the window's insertions wait for.
        const QString text = without_control_characters(QString::fromStdString(piece));
        {
            std::lock_guard lock(pending_->mutex);
            pending_->text += text;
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
            after_pieces(pending, [guards, dialogs, description] {
                if (!guards->window)
                    return;
                dialogs->error(guards->window, QString::fromUtf8(assistant_texts::ERROR_TITLE),
                               QString::fromUtf8(assistant_texts::ERROR_PREFIX) + description);
            });
        });
    }

    void enable_generate() override {
        post(context_, [guards = guards_, pending = pending_] {
            after_pieces(pending, [guards] {
                if (!guards->generate)
                    return;
                guards->generate->setEnabled(true);
                guards->generate->setText(QString::fromUtf8(assistant_texts::GENERATE_LABEL));
            });
        });
    }

    void clear_instructions() override {
        post(context_, [guards = guards_, pending = pending_] {
            after_pieces(pending, [guards] {
                if (guards->instructions)
                    guards->instructions->clear();
            });
        });
    }

private:
    std::shared_ptr<Guards> guards_;
    std::shared_ptr<PendingPieces> pending_ = std::make_shared<PendingPieces>();
    std::shared_ptr<std::atomic<bool>> gone_ = std::make_shared<std::atomic<bool>>(false);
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
