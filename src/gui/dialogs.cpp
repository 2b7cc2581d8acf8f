/*
 * Shows message boxes and file choosers through Qt's modal dialogs, and can wrap such a set so
 * that the dialogs standing open are counted. The wrapper forwards each call to the inner object
 * with a shared count raised for as long as the call lasts. When the count falls back to zero, a
 * callback left in the shared state runs once. Callers get both kinds from the factory functions
 * at the end, as the plain Dialogs interface.
 */
#include "gui/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <type_traits>
#include <utility>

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
        // Closing the box without an answer counts as No.
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    }
    int choose(QWidget *parent, const QString &title, const QString &text,
               const QStringList &answers) override {
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
        QList<QAbstractButton *> buttons;
        for (const QString &answer : answers)
            buttons << box.addButton(answer, QMessageBox::AcceptRole);
        // Without answers no box is shown, and -1 tells the caller so.
        if (buttons.isEmpty())
            return -1;
        // The order of the answers matters: Enter picks the first and Escape the last.
        box.setDefaultButton(static_cast<QPushButton *>(buttons.first()));
        box.setEscapeButton(buttons.last());
        box.exec();
        const qsizetype chosen = buttons.indexOf(box.clickedButton());
        // The result is an index into answers. With three of them, a click on the second gives 1;
        // if no listed button was clicked, indexOf's -1 becomes 2, the same as Escape.
        return chosen < 0 ? int(buttons.size()) - 1 : int(chosen);
    }
    QString save_file(QWidget *parent, const QString &title, const QStringList &filters,
                      const QString &default_suffix) override {
        QFileDialog dialog(parent, title);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters(filters);
        dialog.setDefaultSuffix(default_suffix);
        // Cancelling gives an empty string, and so would an empty selection, so callers have one
        // case to test.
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

class CountedDialogs final : public Dialogs {
public:
    CountedDialogs(std::shared_ptr<Dialogs> inner, std::shared_ptr<StandingDialogs> standing)
        : inner_(std::move(inner)), standing_(std::move(standing)) {}

    void information(QWidget *parent, const QString &title, const QString &text) override {
        counted([&] { inner_->information(parent, title, text); });
    }
    void warning(QWidget *parent, const QString &title, const QString &text) override {
        counted([&] { inner_->warning(parent, title, text); });
    }
    void error(QWidget *parent, const QString &title, const QString &text) override {
        counted([&] { inner_->error(parent, title, text); });
    }
    bool ask_yes_no(QWidget *parent, const QString &title, const QString &text) override {
        return counted([&] { return inner_->ask_yes_no(parent, title, text); });
    }
    int choose(QWidget *parent, const QString &title, const QString &text,
               const QStringList &answers) override {
        return counted([&] { return inner_->choose(parent, title, text, answers); });
    }
    QString save_file(QWidget *parent, const QString &title, const QStringList &filters,
                      const QString &default_suffix) override {
        return counted([&] { return inner_->save_file(parent, title, filters, default_suffix); });
    }
    QString open_file(QWidget *parent, const QString &title, const QStringList &filters) override {
        return counted([&] { return inner_->open_file(parent, title, filters); });
    }

private:
    template <class F> std::invoke_result_t<F> counted(F &&f) {
        // A count and not a flag, because a modal dialog runs its own event loop and a second one
        // can open from inside it.
        ++standing_->count;
        struct Done {
            StandingDialogs &s;
            ~Done() {
                // Done in a destructor so the count also falls when f throws. With two dialogs
                // open it goes 2, 1, 0 and only the last step calls back. The exchange empties
                // on_none_left before the call, so the callback runs once and may leave a new one
                // in its place.
                if (--s.count == 0 && s.on_none_left)
                    std::exchange(s.on_none_left, nullptr)();
            }
        } done{*standing_};
        // Also valid for the calls that return nothing; done is destroyed after the result has
        // been made.
        return f();
    }

    std::shared_ptr<Dialogs> inner_;
    std::shared_ptr<StandingDialogs> standing_;
};

} // namespace

std::shared_ptr<Dialogs> make_standard_dialogs() {
    return std::make_shared<StandardDialogs>();
}

std::shared_ptr<Dialogs> counted_dialogs(std::shared_ptr<Dialogs> inner,
                                         std::shared_ptr<StandingDialogs> standing) {
    return std::make_shared<CountedDialogs>(std::move(inner), std::move(standing));
}

} // namespace quillmere
