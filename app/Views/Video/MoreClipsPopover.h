// The small pop-up under "More Clips…" that asks the engine for further clips of a video: how many (1 to 10)
// and, optionally, what to look for. It is made once per header and only hidden when it closes, so the count
// and a hint typed but not sent are there when it opens again; "Find Them" empties the hint and keeps the
// count.
#pragma once

#include <QFrame>
#include <QRect>

class QPushButton;
class QSpinBox;

namespace tavo {

class AppModel;
class GrowingField;

class MoreClipsPopover : public QFrame {
    Q_OBJECT
public:
    MoreClipsPopover(AppModel &store, const QString &videoId, QWidget *parent);

    // Shows the pop-up under `anchor`, its middle under the anchor's, kept on the anchor's screen.
    void open(QWidget *anchor);
    // Where a pop-up of `size` goes for an anchor at `anchor` (global coordinates) on a screen whose free
    // area is `screen`: just under the anchor and centred on it, moved inside the screen where it would
    // leave it, and above the anchor when there is no room under it.
    static QRect placement(const QRect &anchor, const QSize &size, const QRect &screen);

    // "Find Them": asks for `count` more clips with the hint as typed, empties the hint and closes.
    void findThem();

    int count() const;
    QString hint() const;
    QSpinBox *countBox() const { return m_count; }
    GrowingField *hintField() const { return m_hint; }
    QPushButton *findButton() const { return m_find; }

Q_SIGNALS:
    void closed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    AppModel &m_store;
    QString m_videoId;
    QSpinBox *m_count;
    GrowingField *m_hint;
    QPushButton *m_find;
};

} // namespace tavo
