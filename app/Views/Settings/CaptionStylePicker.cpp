#include "CaptionStylePicker.h"

namespace tavo {

const QStringList &CaptionStylePicker::unsetStyles()
{
    static const QStringList list{QStringLiteral("word_level"), QStringLiteral("mix")};
    return list;
}

CaptionStylePicker::Mode CaptionStylePicker::mode(const BrandKit &brand)
{
    const CaptionOptions &captions = brand.captions;
    if (!captions.enabled)
        return Mode::noCaptions;
    if (captions.styleId && !captions.styleId->isEmpty())
        return Mode::pinned;
    if (unsetStyles().contains(captions.style))
        return Mode::perClip;
    return Mode::olderLook;
}

} // namespace tavo
