// The per-client editor of the caption look over a `BrandKit`'s captions: leave the style to the engine per
// clip, pin one built style for every clip, or burn in none; below the choice the looks the engine has made
// for this client or the catalogue of built styles, and the client's highlight colour. It writes through
// the holder and never saves. Its rules are plain functions of the brand kit and the store's values, so the
// summary chips, the "More options" editor and the client page read the same caption mode.
#pragma once

#include "RecordHolder.h"
#include "Records/Captions.h"
#include "Records/Clip.h"
#include "Records/Learning.h"

#include <QWidget>

#include <optional>

namespace tavo {

class CaptionStylePicker {
public:
    enum class Mode { perClip, pinned, olderLook, noCaptions };

    // The style values that leave the style to the engine: "word_level" and "mix".
    static const QStringList &unsetStyles();
    // Captions off: noCaptions; a non-empty style id: pinned; an unset style: perClip; else olderLook.
    static Mode mode(const BrandKit &brand);
};

} // namespace tavo
