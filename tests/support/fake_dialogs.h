/*
 * Stands in for real dialogs in tests: each call appends an entry to one shared log, then returns
 * without waiting for a user. Yes/no questions, choices and file pickers draw on separate queues,
 * oldest answer first, so a test fills them before the code under test asks. A drained queue falls
 * back to a default instead of failing, which leaves the log as the only sign of an unscripted
 * dialog.
 */
#pragma once

#include "gui/dialogs.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <utility>

namespace quillmere::testing {

// Records every dialog shown and answers from scripted queues.
class FakeDialogs : public Dialogs {
public:
    struct Shown {
        QString kind, title, text;
    };
    QList<Shown> shown;
    std::deque<bool> yes_no_answers;  // empty: "no"
    std::deque<QString> file_answers; // empty: cancelled
    std::deque<int> choices;          // empty: the last answer, as Escape gives
    QStringList last_filters;
    QString last_suffix;
    // Runs once, while the next warning stands, as events that arrive during its event loop do.
    std::function<void()> while_shown;

    void information(QWidget *, const QString &title, const QString &text) override {
        shown.append({QStringLiteral("information"), title, text});
    }
    void warning(QWidget *, const QString &title, const QString &text) override {
        shown.append({QStringLiteral("warning"), title, text});
        // Emptied before the call, so a hook that leads to another warning doesn't run again, and
        // it may install a successor. The warning is already in `shown` by then.
        if (auto hook = std::exchange(while_shown, nullptr))
            hook();
    }
    void error(QWidget *, const QString &title, const QString &text) override {
        shown.append({QStringLiteral("error"), title, text});
    }
    bool ask_yes_no(QWidget *, const QString &title, const QString &text) override {
        shown.append({QStringLiteral("question"), title, text});
        if (yes_no_answers.empty())
            return false;
        const bool answer = yes_no_answers.front();
        yes_no_answers.pop_front();
        return answer;
    }
    int choose(QWidget *, const QString &title, const QString &text,
               const QStringList &answers) override {
        shown.append({QStringLiteral("choice"), title, text});
        last_answers = answers;
        // With three answers this gives index 2; with none it gives -1.
        if (choices.empty())
            return int(answers.size()) - 1;
        const int chosen = choices.front();
        choices.pop_front();
        return chosen;
    }
    QStringList last_answers;
    QString save_file(QWidget *, const QString &title, const QStringList &filters,
                      const QString &suffix) override {
        shown.append({QStringLiteral("save"), title, {}});
        last_filters = filters;
        last_suffix = suffix;
        return next_file();
    }
    QString open_file(QWidget *, const QString &title, const QStringList &filters) override {
        // `last_suffix` keeps the value from the latest save, as opening has no suffix.
        shown.append({QStringLiteral("open"), title, {}});
        last_filters = filters;
        return next_file();
    }

private:
    // Saving and opening share this queue, so file answers must be queued in the order of the
    // calls, whichever kind they are.
    QString next_file() {
        if (file_answers.empty())
            return {};
        QString f = file_answers.front();
        file_answers.pop_front();
        return f;
    }
};

} // namespace quillmere::testing
