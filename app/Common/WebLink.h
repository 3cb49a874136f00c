// What a field that asks for a link accepts, and the sentence with which it refuses anything else, so that
// every such field judges a link the same way and says so in the same words.
#pragma once

#include <QString>

#include <optional>

namespace tavo::WebLink {

// An http or https address with a host and no white space inside, once trimmed.
bool isWebLink(const QString &typed);

// A file on this computer, once trimmed: an absolute path or a "file://" address that names a file which
// exists. A folder, a missing file and anything that merely starts with "/" are not.
bool isFilePath(const QString &typed);

// "“<typed>” is not a web link. " followed by `instead`: what the field wants. The typed text is trimmed and
// shortened to 60 characters, so that a pasted paragraph does not fill the view.
QString refusal(const QString &typed, const QString &instead);

// None when the text is blank (nothing to refuse) or a web link; otherwise the refusal.
std::optional<QString> problem(const QString &typed, const QString &instead);

} // namespace tavo::WebLink
