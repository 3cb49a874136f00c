// Character limits as a user counts characters: one grapheme cluster is one character, so an emoji, a
// flag or a letter with combining accents counts once, however many UTF-16 units it takes.
#pragma once

#include <QString>

namespace tavo::Graphemes {

// How many user-perceived characters `text` holds.
qsizetype count(QStringView text);
// The first `limit` user-perceived characters of `text` (all of it when it holds no more); never cuts a
// cluster in two. A limit of 0 or less gives "".
QString prefix(QStringView text, qsizetype limit);

} // namespace tavo::Graphemes
