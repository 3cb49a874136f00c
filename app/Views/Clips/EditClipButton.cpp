/*
 * A press passes the clip's id to the store, taken from a copy that setClip replaces together with
 * the enabled state.
 */
#include "EditClipButton.h"

#include "AppModel.h"
#include "ClipTexts.h"
#include "Views/Icons.h"
#include "Views/Kit/Buttons.h"

namespace tavo {

EditClipButton::EditClipButton(AppModel &store, const Clip &clip, QWidget *parent)
    : QPushButton(Icons::icon(u"scissors"), QStringLiteral("Edit Clip"), parent), m_store(store)
{
    quietButton(this);
    setControlSize(this, ControlSize::Large);
    setAutoDefault(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(
        QStringLiteral("Trim, cut words, fix captions, pick the headline, or ask for a change in words"));
    // The slot reads m_clip at the press, not the constructor's argument, so after a setClip the
    // newer clip is the one opened.
    connect(this, &QPushButton::clicked, this, [this] {
        if (ClipTexts::isPlayable(m_clip))
            m_store.setEditorClipId(m_clip.id);
    });
    setClip(clip);
}

void EditClipButton::setClip(const Clip &clip)
{
    m_clip = clip;
    setEnabled(ClipTexts::isPlayable(clip));
}

} // namespace tavo
