/*
 * Makes colours and labels that do not depend on the desktop's palette.
 */
#include "FirstRunLook.h"

#include "Views/Theme.h"

#include <QLabel>

namespace tavo::firstrun {

QColor white(qreal opacity)
{
    return QColor::fromRgbF(1, 1, 1, float(opacity));
}

QColor mark()
{
    return Palette::mark.resolved(true);
}

QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    // Text that looks like markup is shown as typed instead of being rendered.
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

} // namespace tavo::firstrun
