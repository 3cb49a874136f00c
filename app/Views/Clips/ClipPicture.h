// The picture of a clip on a card or a row: the rendered clip playing muted in a loop while hovered and
// playable, else the cached poster scaled to fill (read off the GUI thread, the tile plain until it is in),
// else a placeholder that says what the render is doing. It takes no mouse events: the card or row it sits
// in handles them.
#pragma once

#include "ClipTexts.h"
#include "Records/Clip.h"
#include "Views/Players/LoopingPreview.h"

#include <QPointer>
#include <QWidget>

namespace tavo {

class Spinner;

class ClipPicture : public QWidget {
    Q_OBJECT
public:
    // `withText`: the card's placeholder, which names the status under its symbol; the row's has none.
    ClipPicture(const Clip &clip, bool withText, qreal radius, QWidget *parent = nullptr);

    void setClip(const Clip &clip);
    void setHovering(bool hovering);
    bool hovering() const { return m_hovering; }

    ClipTexts::Picture shown() const { return m_shown; }
    LoopingPreview *preview() const { return m_preview; }
    Spinner *spinner() const { return m_spinner; }
    // The placeholder's text as shown ("" when the placeholder is not shown or has none).
    QString placeholderText() const;
    // Why the render failed, as the card's placeholder shows it under its text ("" when it shows none).
    QString placeholderDetail() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void place();
    // The placeholder's column, centred: where its symbol or spinner, its text and its detail go.
    struct Column {
        QRect icon;
        QRect text;
        QRect detail;
    };
    Column column() const;

    Clip m_clip;
    bool m_withText;
    qreal m_radius;
    bool m_hovering = false;
    ClipTexts::Picture m_shown = ClipTexts::Picture::Placeholder;
    QPointer<LoopingPreview> m_preview;
    Spinner *m_spinner;
    // The poster and size last asked to be read off the GUI thread.
    QString m_posterAsked;
};

} // namespace tavo
