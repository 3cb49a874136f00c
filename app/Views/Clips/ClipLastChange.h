// The last change the user asked for on a clip, in quotes, with what the engine made of it; nothing when
// no change was asked for.
#pragma once

#include "Records/Clip.h"

#include <QWidget>

namespace tavo {

class ClampedLabel;
class NoticeLine;

class ClipLastChange : public QWidget {
    Q_OBJECT
public:
    explicit ClipLastChange(const Clip &clip, QWidget *parent = nullptr);
    void setClip(const Clip &clip);
    QStringList shownTexts() const;

private:
    NoticeLine *m_prompt;
    ClampedLabel *m_note;
};

} // namespace tavo
