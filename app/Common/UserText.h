// Text that is the user's or the engine's own (a client's name, a model's name, an answer the agent offers)
// put into a menu item or a button. Qt reads such texts for mnemonics, where "&" marks the next letter as a
// shortcut key and is itself hidden, and a menu item shows what follows a tab as its shortcut.
#pragma once

#include <QString>
#include <QStringView>

namespace tavo::UserText {

// `text` as a QAction or QAbstractButton text that shows it as written on one line: every "&" doubled, so it
// shows and marks no key, and tabs and line breaks as spaces.
QString forControl(QStringView text);

} // namespace tavo::UserText
