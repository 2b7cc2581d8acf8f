#pragma once

#include <QAbstractSpinBox>

namespace quillmere {

// A spin box whose arrows step within a range but whose typed text is taken as it is:
// 1000 stays 1000, 12.7 stays 12.7, and text that is no number is reported as such.
class FreeSpinBox : public QAbstractSpinBox {
    Q_OBJECT
public:
    FreeSpinBox(double lo, double hi, double step, QWidget *parent = nullptr);

    void stepBy(int steps) override;
    // Shows a value written from outside (import, loading) without signalling.
    void show_value(double value);
    void set_invalid_look(bool invalid);
    bool invalid_look() const { return invalid_; }

signals:
    // The user changed the text (typing or arrows).
    void text_edited(const QString &text);

protected:
    StepEnabled stepEnabled() const override;
    QValidator::State validate(QString &input, int &pos) const override;

private:
    void apply_style();

    double lo_, hi_, step_;
    bool invalid_ = false;
};

// The number a spin box's text means, if any (surrounding blanks allowed).
bool parse_number(const QString &text, double *value);

} // namespace quillmere
