/*
 * Stands in for the dialog boxes so that a test never blocks on one: error boxes are kept in call
 * order, and the rest are dropped or declined.
 */
#pragma once

#include "gui/dialogs.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace quillmere::testing {

// Answers nothing and remembers every error box it was asked to show.
class RecordingDialogs : public Dialogs {
public:
    struct Shown {
        // Turns null once the parent is deleted, so a record can outlive its window.
        QPointer<QWidget> parent;
        QString title, text;
    };
    std::vector<Shown> errors;

    void information(QWidget *, const QString &, const QString &) override {}
    void warning(QWidget *, const QString &, const QString &) override {}
    void error(QWidget *parent, const QString &title, const QString &text) override {
        errors.push_back({parent, title, text});
    }
    bool ask_yes_no(QWidget *, const QString &, const QString &) override { return false; }
    int choose(QWidget *, const QString &, const QString &, const QStringList &answers) override {
        // Picks the last answer: 2 of three, and -1 when the list is empty.
        return int(answers.size()) - 1;
    }
    QString save_file(QWidget *, const QString &, const QStringList &, const QString &) override {
        return {};
    }
    QString open_file(QWidget *, const QString &, const QStringList &) override { return {}; }
};

} // namespace quillmere::testing
