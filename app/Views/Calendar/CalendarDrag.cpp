/*
 * Runs a clip's drag as a blocking call between begin() and end(), and reads the clip id back from
 * dropped text.
 */
#include "CalendarDrag.h"

#include <QDrag>
#include <QMimeData>
#include <QPointer>
#include <QWidget>

namespace tavo {

void CalendarDrag::end()
{
    // An unmatched call changes nothing and emits nothing.
    if (m_depth == 0)
        return;
    if (--m_depth == 0)
        Q_EMIT finished();
}

void CalendarDrag::drag(QWidget *source, const QString &clipId)
{
    // exec() runs an event loop in which this object may be deleted.
    QPointer<CalendarDrag> self(this);
    auto *drag = new QDrag(source);
    drag->setMimeData(mimeFor(clipId));
    const QPixmap preview = source->grab();
    drag->setPixmap(preview);
    // The preview's centre in logical pixels: 200 device pixels at ratio 2 give 50.
    drag->setHotSpot(QPoint(preview.width() / (2 * preview.devicePixelRatio()),
                            preview.height() / (2 * preview.devicePixelRatio())));
    begin();
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    if (self)
        end();
}

QMimeData *CalendarDrag::mimeFor(const QString &clipId)
{
    auto *data = new QMimeData;
    data->setText(clipId);
    return data;
}

std::optional<QString> CalendarDrag::firstClipId(const QString &text)
{
    const QStringList lines = text.split(u'\n');
    for (const QString &line : lines) {
        const QString id = line.trimmed();
        if (!id.isEmpty())
            return id;
    }
    return std::nullopt;
}

} // namespace tavo
