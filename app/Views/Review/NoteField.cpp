/*
 * A text field that follows its wrapped text in height, between two line counts, and submits on
 * Return: changes of the document's size or the widget's run fit(), which fixes the height
 * sizeHint() works out.
 */
#include "NoteField.h"

#include "Views/Settings/FieldSurface.h"
#include "Views/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextLayout>

namespace tavo {

NoteField::NoteField(const QString &placeholder, int minLines, int maxLines, QWidget *parent)
    : QPlainTextEdit(parent), m_minLines(minLines), m_maxLines(maxLines)
{
    setPlaceholderText(placeholder);
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fieldSurface(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &NoteField::fit);
    fit();
}

int NoteField::heightFor(int lines) const
{
    const QMargins margins = contentsMargins();
    const QMargins viewport = viewportMargins();
    return QFontMetrics(font()).lineSpacing() * lines + 2 * int(document()->documentMargin()) +
           margins.top() + margins.bottom() + viewport.top() + viewport.bottom() + 2;
}

QSize NoteField::sizeHint() const
{
    int lines = 0;
    // Counts wrapped lines, not paragraphs; a block without a layout or lines still counts as one.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    // With limits 2 and 6, one line gets the height of two and nine lines that of six.
    return {QPlainTextEdit::sizeHint().width(), heightFor(std::clamp(lines, m_minLines, m_maxLines))};
}

void NoteField::fit()
{
    const int height = sizeHint().height();
    // setFixedHeight() can lead back here through resizeEvent(); this check ends the round.
    if (height != this->height() || minimumHeight() != height)
        setFixedHeight(height);
}

void NoteField::resizeEvent(QResizeEvent *event)
{
    // The base class goes first, so the lines are counted at the new width.
    QPlainTextEdit::resizeEvent(event);
    fit();
}

void NoteField::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Tested before submitting, because the next condition lets Shift through.
    if (enter && event->modifiers().testFlag(Qt::ShiftModifier)) {
        insertPlainText(QStringLiteral("\n"));
        event->accept();
        return;
    }
    // Names three modifiers because keypad Enter carries one of its own.
    if (enter && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        Q_EMIT submitted();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

} // namespace tavo
