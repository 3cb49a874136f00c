/*
 * Paints a client's badge from its own copy of the client record, so a change to the record shows
 * only after setWorkspace(). The letter and the colour come from static functions that need no
 * badge.
 */
#include "WorkspaceBadge.h"

#include "Views/Client/Colors.h"

#include "Views/Theme.h"

#include <QPainter>
#include <QTextBoundaryFinder>
#include <QtMath>

namespace tavo {

WorkspaceBadge::WorkspaceBadge(const Workspace &client, qreal size, QWidget *parent)
    : QWidget(parent), m_client(client), m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void WorkspaceBadge::setWorkspace(const Workspace &client)
{
    // An equal record is not painted again.
    if (client == m_client)
        return;
    m_client = client;
    update();
}

QString WorkspaceBadge::letter(const QString &name)
{
    if (name.isEmpty())
        return {};
    // One character as a reader sees it: an accented letter or an emoji stays whole.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = finder.toNextBoundary();
    // Without a boundary the finder gives -1, and the first code unit is taken. Upper-casing can
    // lengthen the text: "ß" becomes "SS".
    return name.left(end > 0 ? end : 1).toUpper();
}

QColor WorkspaceBadge::color(const QString &text)
{
    return colorFromCss(text);
}

QSize WorkspaceBadge::sizeHint() const
{
    // Rounded up so that a fractional size is not cut off: 20.5 gives a widget of 21.
    const int side = qCeil(m_size);
    return QSize(side, side);
}

void WorkspaceBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, m_size, m_size);
    p.setPen(Qt::NoPen);
    p.setBrush(color(m_client.color));
    p.drawRoundedRect(box, m_size * 0.28, m_size * 0.28);
    p.setFont(Font::system(m_size * 0.52, QFont::ExtraBold, Font::Design::Rounded));
    p.setPen(Palette::ink.resolved(this));
    p.drawText(box, Qt::AlignCenter, letter(m_client.name));
}

} // namespace tavo
