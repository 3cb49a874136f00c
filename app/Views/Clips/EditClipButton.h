// The wide "Edit Clip" button that opens a playable clip in the clip editor.
#pragma once

#include "Records/Clip.h"

#include <QPushButton>

namespace tavo {

class AppModel;

class EditClipButton : public QPushButton {
    Q_OBJECT
public:
    EditClipButton(AppModel &store, const Clip &clip, QWidget *parent = nullptr);
    void setClip(const Clip &clip);
    const Clip &clip() const { return m_clip; }

private:
    AppModel &m_store;
    Clip m_clip;
};

} // namespace tavo
