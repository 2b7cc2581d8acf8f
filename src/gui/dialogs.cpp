#include "gui/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace quillmere {
namespace {

class StandardDialogs final : public Dialogs {
public:
    void information(QWidget *parent, const QString &title, const QString &text) override {
        QMessageBox::information(parent, title, text);
    }
    void warning(QWidget *parent, const QString &title, const QString &text) override {
        QMessageBox::warning(parent, title, text);
    }
    void error(QWidget *parent, const QString &title, const QString &text) override {
        QMessageBox::critical(parent, title, text);
    }
    bool ask_yes_no(QWidget *parent, const QString &title, const QString &text) override {
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    }
    int choose(QWidget *parent, const QString &title, const QString &text,
               const QStringList &answers) override {
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
        QList<QAbstractButton *> buttons;
        for (const QString &answer : answers)
            buttons << box.addButton(answer, QMessageBox::AcceptRole);
        if (buttons.isEmpty())
            return -1;
        box.setDefaultButton(static_cast<QPushButton *>(buttons.first()));
        box.setEscapeButton(buttons.last());
        box.exec();
        const qsizetype chosen = buttons.indexOf(box.clickedButton());
        return chosen < 0 ? int(buttons.size()) - 1 : int(chosen);
    }
    QString save_file(QWidget *parent, const QString &title, const QStringList &filters,
                      const QString &default_suffix) override {
        QFileDialog dialog(parent, title);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters(filters);
        dialog.setDefaultSuffix(default_suffix);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    }
    QString open_file(QWidget *parent, const QString &title, const QStringList &filters) override {
        QFileDialog dialog(parent, title);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters(filters);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    }
};

} // namespace

std::shared_ptr<Dialogs> make_standard_dialogs() {
    return std::make_shared<StandardDialogs>();
}

} // namespace quillmere
