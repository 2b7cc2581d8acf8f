#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quillmere {

class ServiceSettings;

// The chat server and api token, with a note on where the token is kept. The token is
// never shown: an empty field keeps the stored one.
class ServiceDialog : public QDialog {
    Q_OBJECT
public:
    ServiceDialog(QWidget *parent, ServiceSettings &settings, const QString &explanation);

    QLineEdit *server_field() const { return server_; }
    QLineEdit *token_field() const { return token_; }
    QLabel *note_label() const { return note_; }
    QLabel *error_label() const { return error_; }
    QPushButton *save_button() const { return save_; }

private:
    void refresh_note();
    void on_save();

    ServiceSettings &settings_;
    QLineEdit *server_;
    QLineEdit *token_;
    QLabel *note_;
    QLabel *error_;
    QPushButton *save_;
};

// Shows the dialog modally; returns true when the user saved.
bool open_service_dialog(QWidget *parent, ServiceSettings &settings, const QString &explanation);

} // namespace quillmere
