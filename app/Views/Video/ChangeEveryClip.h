// The block of a video's page that asks, in plain words, for one change to every clip of the video: a field
// that grows from one to three lines, a send button, and under them a note, or while the engine works the
// change out, a busy line. The field's text belongs to the block and survives every snapshot.
#pragma once

#include "Views/Kit/GrowingField.h"

#include <QAbstractButton>
#include <QWidget>

namespace tavo {

class AppModel;
class SymbolView;
class ThemedLabel;

// The round arrow that sends: the accent while there is something to send, else the secondary colour at
// half opacity.
class SendArrowButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SendArrowButton(QWidget *parent = nullptr);
    QColor arrowColor() const;
    QSize sizeHint() const override { return {26, 26}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

class ChangeEveryClip : public QWidget {
    Q_OBJECT
public:
    ChangeEveryClip(AppModel &store, const QString &videoId, QWidget *parent = nullptr);

    // Reads the store again: whether a change of this video is under way. The typed text is left alone.
    void refresh();
    // Sends the typed change: nothing when it is blank or a change is already under way (the text then
    // stays); else the field is emptied and loses the focus.
    void send();

    // Whether `change` can be sent: not busy, and something is left after trimming.
    static bool hasText(const QString &change, bool busy);
    bool busy() const;
    // Whether the field has the keyboard focus (the page's single-key commands then stand aside).
    bool typing() const;

    GrowingField *field() const { return m_field; }
    SendArrowButton *sendButton() const { return m_send; }
    // The line under the field: the note, or "Working out the change…" while busy.
    ThemedLabel *footLine() const { return m_foot; }
    SymbolView *busySymbol() const { return m_busySymbol; }

private:
    void refreshControls();

    AppModel &m_store;
    QString m_videoId;
    GrowingField *m_field;
    SendArrowButton *m_send;
    SymbolView *m_busySymbol;
    ThemedLabel *m_foot;
};

} // namespace tavo
