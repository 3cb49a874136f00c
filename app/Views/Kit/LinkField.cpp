#include "LinkField.h"

#include "RoundedBox.h"
#include "Views/Icons.h"

#include <QAbstractButton>
#include <QDragEnterEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>

namespace tavo {

LinkField::LinkField(const Look &look, QWidget *parent) : QWidget(parent), m_fill(look.fill)
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(look.margins);
    m_row->setSpacing(10);
    m_symbol = new SymbolView(QStringLiteral("link"), look.symbolSize, Foreground(Palette::markText), this);
    m_row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    m_field = new QLineEdit(this);
    m_field->setFrame(false);
    m_field->setPlaceholderText(QStringLiteral("Paste a YouTube link to cut it"));
    m_field->setAccessibleName(QStringLiteral("Paste a YouTube link to cut it"));
    m_field->setFont(Font::system(look.textSize));
    QPalette clear = m_field->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(clear);
    m_field->installEventFilter(this);
    m_row->addWidget(m_field, 1);
}

void LinkField::addButton(QAbstractButton *button)
{
    m_row->addWidget(button, 0, Qt::AlignVCenter);
}

void LinkField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool focused = m_field->hasFocus();
    const qreal pen = focused ? 1.5 : 1.0;
    RoundedBox::paint(p, QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2), 10,
                      m_fill.resolved(this),
                      focused ? Palette::mark.resolved(this) : Palette::hairline.resolved(this), pen);
}

bool LinkField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    if (watched == m_field && event->type() == QEvent::DragEnter) {
        // A file manager's drag carries its addresses as plain text too, which the field would take as one
        // link. Refused here, the drag goes on to the nearest enclosing widget that takes drops, as if the
        // field were not there, and its moves and its drop follow it there.
        const QMimeData *data = static_cast<QDragEnterEvent *>(event)->mimeData();
        if (data && data->hasUrls() && !data->urls().isEmpty()) {
            event->ignore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tavo
