#include "gui/assistant_window.h"

#include "gui/assistant_texts.h"

#include "core/assistant/chat_message.h"
#include "core/typing/control_characters.h"
#include "gui/palette.h"
#include "gui/service_dialog.h"
#include "gui/service_settings.h"
#include "gui/style.h"
#include "gui/text_box.h"
#include "gui/window_effects.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmere {

using namespace palette;

namespace {

constexpr int SIDE = 24; // the horizontal margin of every row

struct Widgets {
    QWidget *window;
    QComboBox *model_menu;
    TextBox *ai_out_box, *ai_in_box;
    QPushButton *gen_btn, *done_btn;
};

// One row of the window's column, with its own margins; stretch gives it the free height.
template <class Layout>
Layout *add_band(QVBoxLayout *column, int top, int bottom, int stretch = 0) {
    auto *band = new Layout;
    band->setContentsMargins(SIDE, top, SIDE, bottom);
    band->setSpacing(0);
    column->addLayout(band, stretch);
    return band;
}

// The style sheet's drop-down button would be a light native box; this draws a plain
// arrow in the text colour instead.
class ModelMenu : public QComboBox {
protected:
    void paintEvent(QPaintEvent *event) override {
        QComboBox::paintEvent(event);
        QPainter painter(this);
        painter.setPen(QColor(qs(FG)));
        painter.drawText(rect().adjusted(0, 0, -8, 0), Qt::AlignRight | Qt::AlignVCenter, qs("▾"));
    }
};

QComboBox *make_model_menu() {
    auto *menu = new ModelMenu;
    menu->setObjectName(QStringLiteral("model_menu"));
    for (const AssistantModel &model : ASSISTANT_MODELS)
        menu->addItem(qs(model.entry));
    menu->setCurrentText(qs(DEFAULT_MODEL_ENTRY));
    menu->setFrame(false);
    menu->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    menu->setStyleSheet(
        QStringLiteral(
            "QComboBox { color: %1; background: %2; border: none; padding: 3px 8px; }"
            "QComboBox:hover, QComboBox:on { background: %3; }"
            "QComboBox::drop-down { border: none; background: transparent; width: 22px; }"
            "QComboBox::down-arrow { image: none; }"
            "QComboBox QAbstractItemView { color: %1; background: %2; border: none;"
            " outline: 0; selection-color: %1; selection-background-color: %3; }")
            .arg(qs(FG), qs(BG_INPUT), qs(BG_LIGHT)));
    return menu;
}

// Small and quiet, so it sits beside the title without pulling the eye from it.
QPushButton *make_service_button() {
    auto *button = new QPushButton(qs("⚙ Service…"));
    button->setObjectName(QStringLiteral("service_btn"));
    button->setToolTip(QStringLiteral("Chat service address and api token"));
    button->setFont(ui_font(9));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none;"
                                         " padding: 0; }"
                                         "QPushButton:hover { color: %3; }"
                                         "QPushButton:pressed { color: %4; }")
                              .arg(qs(FG_DIM), qs(BG), qs(ACCENT), qs(ACCENT_HOVER)));
    return button;
}

QPushButton *make_action_button(const char *text, const char *name, const char *bg,
                                const char *pressed_bg) {
    // No pressed text colour of their own: the label keeps BG when pressed.
    QPushButton *button = make_button(qs(text), 10, true, {BG, bg, nullptr, pressed_bg}, 12, 6);
    button->setObjectName(qs(name));
    return button;
}

QLabel *section_label(const char *text) {
    QLabel *label = make_label(qs(text), 10, true, FG_DIM, BG);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

Widgets build_window(QWidget *main_window) {
    // A top-level window owned by the main window: transient for it and destroyed with it.
    auto *window = new QWidget(main_window, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("AI Assistant"));
    window->setStyleSheet(QStringLiteral("background: %1;").arg(qs(BG)));
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, QColor(qs(BG)));
    window->setPalette(pal);

    auto *column = new QVBoxLayout(window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // No minimum size: the window shrinks below what its rows would like.
    column->setSizeConstraint(QLayout::SetNoConstraint);

    // Title, centred over the whole width; the service button shares its cell at the right.
    auto *title_row = add_band<QGridLayout>(column, 16, 8);
    title_row->addWidget(make_label(qs("✨ Generate or Refine Text"), 14, true, ACCENT, BG), 0, 0,
                         Qt::AlignHCenter);
    QPushButton *service_btn = make_service_button();
    title_row->addWidget(service_btn, 0, 0, Qt::AlignRight | Qt::AlignVCenter);

    auto *model_row = add_band<QHBoxLayout>(column, 4, 4);
    model_row->addWidget(make_label(qs("Model:"), 10, false, FG, BG));
    model_row->addSpacing(8);
    QComboBox *model_menu = make_model_menu();
    model_row->addWidget(model_menu, 1);

    add_band<QVBoxLayout>(column, 12, 2)->addWidget(section_label("Generated Text (Editable):"));

    TextBox *out = make_text_box(12);
    out->setObjectName(QStringLiteral("ai_out_box"));
    // It takes all the free space as the window grows, and gives it back as it shrinks.
    out->setMinimumHeight(0);
    out->setMaximumHeight(QWIDGETSIZE_MAX);
    out->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    out->setReadOnly(true);
    add_band<QVBoxLayout>(column, 2, 2, 1)->addWidget(out);

    add_band<QVBoxLayout>(column, 8, 2)->addWidget(section_label("Instructions / Refinement:"));

    TextBox *in = make_text_box(3);
    in->setObjectName(QStringLiteral("ai_in_box"));
    add_band<QVBoxLayout>(column, 2, 2)->addWidget(in);

    auto *buttons = add_band<QHBoxLayout>(column, 12, 16);
    QPushButton *gen =
        make_action_button(assistant_texts::GENERATE_LABEL, "gen_btn", ACCENT, ACCENT_HOVER);
    QPushButton *done = make_action_button("✓ Done (Use Text)", "done_btn", GREEN, DONE_PRESSED);
    buttons->addWidget(gen, 1);
    buttons->addSpacing(4 + 4);
    buttons->addWidget(done, 1);

    window->resize(540, 620);
    return {window, model_menu, out, in, gen, done};
}

} // namespace

QString model_identifier(const QString &entry) {
    for (const AssistantModel &model : ASSISTANT_MODELS)
        if (entry == qs(model.entry))
            return qs(model.identifier);
    return {};
}

QWidget *open_assistant_window(QWidget *main_window, TextBox *main_text_box,
                               std::shared_ptr<Dialogs> dialogs,
                               std::shared_ptr<ServiceSettings> service_settings,
                               StreamFactory make_stream) {
    const Widgets w = build_window(main_window);
    // The token is read while the user writes the first instruction.
    service_settings->load();
    // This window's own; its running request co-owns it and may outlive the window.
    auto conversation = std::make_shared<Conversation>();

    // Every closure below is connected with the window as context, so the widget pointers
    // it holds are alive whenever it runs.
    auto _on_generate = [w, conversation, dialogs, service_settings, make_stream] {
        const QString instruction = w.ai_in_box->text().trimmed();
        if (instruction.isEmpty())
            return;
        // acquire drops the call when the window is gone before the token has been read.
        service_settings->acquire(w.window, [w, conversation, dialogs, instruction,
                                             make_stream](const ChatService &service) {
            // Two presses while the keychain was still answering: only the first goes.
            if (!w.gen_btn->isEnabled())
                return;
            w.ai_out_box->setReadOnly(false);
            if (conversation->empty()) {
                // A draft already in the box opens the conversation as the model's.
                const QString draft = w.ai_out_box->text().trimmed();
                if (!draft.isEmpty())
                    conversation->push_back({"assistant", draft.toStdString()});
            }
            conversation->push_back({"user", instruction.toStdString()});
            w.gen_btn->setEnabled(false);
            w.gen_btn->setText(QString::fromUtf8(assistant_texts::GENERATING_LABEL));
            w.ai_out_box->clear();
            start_assistant_request(service, model_identifier(w.model_menu->currentText()),
                                    conversation, {w.ai_out_box, w.gen_btn, w.ai_in_box, w.window},
                                    dialogs, make_stream);
        });
    };

    auto _on_done = [w, text_box = QPointer<TextBox>(main_text_box)] {
        // The user may have pasted control characters into the draft; they go no further.
        const QString draft = without_control_characters(w.ai_out_box->text());
        if (text_box && !draft.trimmed().isEmpty())
            text_box->set_text(draft); // one step that Ctrl+Z in the main box undoes
        // Hidden at once and deleted on return to the event loop; a running request's
        // later effects find no widgets.
        w.window->close();
    };

    auto open_service = [window = w.window, service_settings] {
        open_service_dialog(window, *service_settings, service_settings->missing_explanation());
    };

    QObject::connect(w.gen_btn, &QPushButton::clicked, w.window, _on_generate);
    QObject::connect(w.done_btn, &QPushButton::clicked, w.window, _on_done);
    QObject::connect(w.window->findChild<QPushButton *>(QStringLiteral("service_btn")),
                     &QPushButton::clicked, w.window, open_service);

    w.window->show();
    return w.window;
}

} // namespace quillmere
