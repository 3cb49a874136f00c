#include "FieldSurface.h"

#include "Views/Kit/Surface.h"
#include "Views/Theme.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QtMath>

namespace tavo {

namespace {

constexpr int kPadX = 10;
constexpr int kPadY = 6;
constexpr qreal kRadius = 10;
const char *const surfaceProperty = "tavoFieldSurface";

// Paints the surface under the field's own painting, every time it paints.
class FieldSurfacePainter : public QObject {
public:
    static FieldSurfacePainter *instance()
    {
        static QPointer<FieldSurfacePainter> painter;
        if (!painter)
            painter = new FieldSurfacePainter;
        return painter;
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            if (auto *field = qobject_cast<QWidget *>(watched)) {
                QPainter painter(field);
                paintSurface(painter, QRectF(field->rect()), kRadius, Palette::fill, field);
            }
        }
        return false;
    }
};

void clearBase(QWidget *widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    widget->setPalette(palette);
    widget->setAutoFillBackground(false);
}

} // namespace

void detail::applyFieldSurface(QWidget *field)
{
    if (!field || field->property(surfaceProperty).toBool())
        return;
    if (auto *line = qobject_cast<QLineEdit *>(field)) {
        line->setFrame(false);
        line->setTextMargins(kPadX, kPadY, kPadX, kPadY);
    } else if (auto *area = qobject_cast<QAbstractScrollArea *>(field)) {
        area->setFrameShape(QFrame::NoFrame);
        // The viewport is inset by the padding, so a field that grows keeps it on every side.
        area->setContentsMargins(kPadX, kPadY, kPadX, kPadY);
        clearBase(area->viewport());
    } else {
        return;
    }
    field->setProperty(surfaceProperty, true);
    field->setFont(Font::bodyText());
    clearBase(field);
    field->installEventFilter(FieldSurfacePainter::instance());
}

bool hasFieldSurface(const QWidget *field)
{
    return field && field->property(surfaceProperty).toBool();
}

int widthShowingPrompt(const QLineEdit *field)
{
    // What the field keeps around its text at any width: the style's frame and contents inset, the text
    // margins, and the two pixels QLineEdit leaves on either side of the text.
    QStyleOptionFrame option;
    option.initFrom(field);
    option.rect = QRect(0, 0, 1000, qMax(field->height(), field->sizeHint().height()));
    option.lineWidth =
        field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QRect contents =
        field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field) - field->textMargins();
    const int kept = option.rect.width() - contents.width() + 2 * 2;
    // The prompt's exact width, rounded up: QLineEdit elides a prompt wider than its room by any fraction,
    // and the rounded advance can fall that fraction short.
    return qCeil(QFontMetricsF(field->font()).horizontalAdvance(field->placeholderText())) + kept;
}

} // namespace tavo
