// The sentence under a field that says what is wrong with what was typed, in the stop colour. Its line is
// kept while there is nothing to say, so the sentence comes and goes without moving what is below it: a row
// under the pointer stays where it is. It is one line: a sentence longer than the field ends in "…" and
// shows whole in the tooltip (embedders hand it to screen readers as the field's description).
#pragma once

#include "ThemedLabel.h"

namespace tavo {

class FieldProblem : public ThemedLabel {
    Q_OBJECT
public:
    explicit FieldProblem(const QFont &font = Font::detail(), QWidget *parent = nullptr);

    // Shows `problem`; an empty one leaves the line empty and hidden, its room kept.
    void setProblem(const QString &problem);
    QString problem() const { return isHidden() ? QString() : text(); }

protected:
    void changeEvent(QEvent *event) override;

private:
    void keepRoom();
};

} // namespace tavo
