// One line with a clip's length, where it starts in the video and its score, each with its symbol.
#pragma once

#include "Records/Clip.h"

#include <QWidget>

namespace tavo {

class ThemedLabel;

class ClipNumbers : public QWidget {
    Q_OBJECT
public:
    // `size`: the text size in logical pixels, chosen by the embedding view.
    ClipNumbers(const Clip &clip, qreal size, QWidget *parent = nullptr);
    void setClip(const Clip &clip);
    QStringList shownTexts() const;

private:
    QList<QWidget *> m_items;
    QList<ThemedLabel *> m_labels;
};

} // namespace tavo
