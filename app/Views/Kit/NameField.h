// A one-line field for a name (or an address) the user typed. While it has the keyboard it edits as any field
// does; at rest it shows the name from its start and ends it with "…" where the room runs out, with the whole
// name in its tooltip, so a long name reads as a name and not as its last few words.
#pragma once

#include <QLineEdit>

namespace tavo {

class NameField : public QLineEdit {
    Q_OBJECT
public:
    explicit NameField(QWidget *parent = nullptr);

    // The text as drawn now: the whole text while editing or when it fits, else its start and "…".
    QString shownText() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QRect textArea() const;
    bool cutsText() const;
};

} // namespace tavo
