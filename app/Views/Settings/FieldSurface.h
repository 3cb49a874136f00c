// The one look of text fields in the application's forms: no bezel, the body font, 10 by 6 pixels of
// padding, on the quiet fill in a rounded rectangle of radius 10 with a hairline edge. The colours are
// resolved each time the field is painted, so the look follows the window's appearance. It changes only how
// a field looks: its prompt, focus and submit behaviour stay as they were.
#pragma once

class QLineEdit;
class QWidget;

namespace tavo {

// Dresses a QLineEdit, or a multi-line field (QPlainTextEdit, QTextEdit), and answers it. Other widgets are
// answered unchanged.
template <typename Field> Field *fieldSurface(Field *field);

namespace detail {
void applyFieldSurface(QWidget *field);
}

template <typename Field> Field *fieldSurface(Field *field)
{
    detail::applyFieldSurface(field);
    return field;
}

// Whether `field` wears the field look.
bool hasFieldSurface(const QWidget *field);

// The least width at which a single-line field shows the whole of its prompt, in its font and style.
int widthShowingPrompt(const QLineEdit *field);

} // namespace tavo
