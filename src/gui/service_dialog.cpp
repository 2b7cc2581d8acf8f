/*
 * Builds and runs the modal form that edits the chat server address and the api token.
 * open_service_dialog() starts the keychain read and then blocks in exec(); when the answer
 * arrives while the form is open, the changed signal of the shared ServiceSettings rewrites the
 * note. Save goes through on_save(), which either shows an error and leaves the form open, or
 * hands both values to ServiceSettings and accepts. A field whose value comes from the environment
 * is disabled and skips its check.
 */
#include "gui/service_dialog.h"

#include "core/assistant/chat_failure.h"
#include "core/assistant/service_address.h"
#include "gui/palette.h"
#include "gui/service_settings.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmere {

namespace {

QString colour(const char *name) {
    return QString::fromLatin1(name);
}

QString style_sheet() {
    using namespace palette;
    // The arguments fill the numbered places in order: %7 is ACCENT, used for the selection and
    // the buttons, and %8 is ACCENT_HOVER for a pressed button. Add a new colour at the end of the
    // list, or the later numbers shift. The # selectors match object names.
    return QStringLiteral("QDialog { background: %1; }"
                          "QLabel { color: %2; }"
                          "QLabel#note { color: %3; }"
                          "QLabel#error { color: %4; }"
                          "QLabel#explanation { color: %5; }"
                          "QLineEdit { background: %6; color: %2; border: none; padding: 6px; "
                          "selection-background-color: %7; }"
                          "QLineEdit:disabled { color: %3; }"
                          "QPushButton { background: %7; color: %1; border: none; "
                          "padding: 6px 12px; font-weight: bold; }"
                          "QPushButton:pressed { background: %8; }")
        .arg(colour(BG), colour(FG), colour(FG_DIM), colour(RED), colour(YELLOW), colour(BG_INPUT),
             colour(ACCENT), colour(ACCENT_HOVER));
}

// The name ties the label to its # rule in style_sheet(), so renaming one means renaming the
// other; without a matching rule the label has the plain QLabel colour.
QLabel *wrapped_label(const QString &name, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

} // namespace

ServiceDialog::ServiceDialog(QWidget *parent, ServiceSettings &settings, const QString &explanation)
    : QDialog(parent), settings_(settings), server_(new QLineEdit(this)),
      token_(new QLineEdit(this)), note_(wrapped_label(QStringLiteral("note"), this)),
      error_(wrapped_label(QStringLiteral("error"), this)) {
    setWindowTitle(QStringLiteral("Chat Service"));
    setStyleSheet(style_sheet());
    setMinimumWidth(440);

    auto *layout = new QVBoxLayout(this);
    if (!explanation.isEmpty()) {
        QLabel *why = wrapped_label(QStringLiteral("explanation"), this);
        why->setText(explanation);
        layout->addWidget(why);
    }

    server_->setText(settings.chat_server());
    server_->setPlaceholderText(QStringLiteral("host[:port] or https://…/chat/completions"));
    // A server from the environment is shown but locked, since save() would not store a change to
    // it.
    server_->setEnabled(!settings.server_from_environment());
    token_->setEchoMode(QLineEdit::Password);
    token_->setEnabled(!settings.token_from_environment());

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Chat server:"), server_);
    form->addRow(QStringLiteral("API token:"), token_);
    layout->addLayout(form);
    layout->addWidget(note_);
    layout->addWidget(error_);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    save_ = buttons->button(QDialogButtonBox::Save);
    // Goes to on_save() rather than straight to accept(), so that bad input can keep the dialog
    // open.
    connect(buttons, &QDialogButtonBox::accepted, this, &ServiceDialog::on_save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The dialog is the receiver, so the connection ends with it while settings lives on. The
    // signal tells of later changes, hence the direct call below for the state at opening.
    connect(&settings, &ServiceSettings::changed, this, &ServiceDialog::refresh_note);
    refresh_note();
}

// Joins an optional line on the server with one line on the token. The order of the token branches
// matters: a keychain problem is tested before has_token(), because a token held for the session
// would otherwise be reported as stored in the keychain.
void ServiceDialog::refresh_note() {
    QStringList lines;
    if (settings_.server_from_environment())
        lines << QStringLiteral("The chat server comes from %1.")
                     .arg(QString::fromLatin1(CHAT_SERVER_ENV));
    if (settings_.token_from_environment()) {
        lines << QStringLiteral("The api token comes from %1.")
                     .arg(QString::fromLatin1(API_TOKEN_ENV));
    } else if (!settings_.keychain_problem().isEmpty()) {
        lines << QStringLiteral("No keychain service is running (%1), so the api token is kept "
                                "for this session only and must be entered again next time.")
                     .arg(settings_.keychain_problem());
    } else if (settings_.loading()) {
        lines << QStringLiteral("Reading the api token from the keychain…");
    } else if (settings_.has_token()) {
        lines << QStringLiteral("An api token is stored in the keychain; leave the field empty "
                                "to keep it.");
    } else {
        lines << QStringLiteral("The api token will be stored in the system keychain.");
    }
    note_->setText(lines.join(QLatin1Char('\n')));
    // has_token() is also true for a token from the environment, but nothing is kept from the
    // keychain then, so the hint stays away.
    token_->setPlaceholderText(settings_.has_token() && !settings_.token_from_environment()
                                   ? QStringLiteral("(kept)")
                                   : QString());
}

void ServiceDialog::on_save() {
    const QString server = server_->text().trimmed();
    if (server_->isEnabled()) {
        try {
            // Called for its exception alone: the resulting URL is dropped, and the trimmed text
            // is what gets saved.
            chat_endpoint_url(server.toStdString());
        } catch (const ChatFailure &failure) {
            error_->setText(QString::fromUtf8(failure.what()));
            return;
        }
    }
    // A blank field passes when a token is already held, as save() then keeps that one.
    if (token_->isEnabled() && token_->text().trimmed().isEmpty() && !settings_.has_token()) {
        error_->setText(QStringLiteral("Enter the api token the service gave you."));
        return;
    }
    settings_.save(server, token_->text());
    token_->clear();
    accept();
}

bool open_service_dialog(QWidget *parent, ServiceSettings &settings, const QString &explanation) {
    settings.load(); // the note says what the keychain holds
    ServiceDialog dialog(parent, settings, explanation);
    // Cancel and closing the window both end in Rejected, so they return false without saving.
    return dialog.exec() == QDialog::Accepted;
}

} // namespace quillmere
