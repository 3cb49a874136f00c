// The product's wordmark picture from the application's resources (<folder of the executable>/../share/tavo/
// wordmark.png), read once per process on first use. Null when the file is missing or unreadable; the
// places that show it then leave it out or write the name instead.
#pragma once

#include <QImage>
#include <QString>

namespace tavo::Wordmark {

QString resourcePath();
const QImage &image();

} // namespace tavo::Wordmark
