// Text that came from outside (a package's entry names, addresses, a server's words) on its way into
// names on disk and into the log.
#pragma once

#include <QString>
#include <QStringView>

namespace tavo::update {

// Whether the text holds a control character (C0, DEL, C1) or a line or paragraph separator: never part
// of a name tavo installs, and each could break or forge a line of a log or a terminal.
bool holdsControlCharacter(QStringView text);

// The text as one plain log line: a backslash, line breaks and other control characters written as
// escapes (\\, \n, \r, \t, \uXXXX), everything else as it is.
QString loggable(QStringView text);

} // namespace tavo::update
