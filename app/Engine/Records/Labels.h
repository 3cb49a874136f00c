// The fallback for a label of an engine value the app has no wording for: the value itself, readable.
#pragma once

#include <QString>

namespace tavo {

// `text` in lower case with the first letter of each word (after any white space) in upper case:
// "past_due" stays "Past_due", "in review" becomes "In Review".
QString capitalizedWords(const QString &text);

} // namespace tavo
