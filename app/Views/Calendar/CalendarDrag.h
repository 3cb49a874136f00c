// Clips travel to the calendar's slots by drag and drop, as plain text holding one clip id. A drag runs a
// nested event loop (QDrag::exec): while it runs, a snapshot must not rebuild the place under the dragged
// card or the cells, so the place holds its rebuilds while a drag it started is under way.
#pragma once

#include <QObject>

#include <optional>

class QMimeData;
class QWidget;

namespace tavo {

class CalendarDrag : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool active() const { return m_depth > 0; }
    void begin() { ++m_depth; }
    // Ends one drag; `finished` follows once none is left.
    void end();

    // Drags `clipId` out of `source` and returns once it was dropped or given up.
    void drag(QWidget *source, const QString &clipId);

    // The payload of a dragged clip.
    static QMimeData *mimeFor(const QString &clipId);
    // The clip a drop names: the first line of its text that is not blank (Qt carries one text, so several
    // ids arrive as lines); none when there is none.
    static std::optional<QString> firstClipId(const QString &text);

Q_SIGNALS:
    void finished();

private:
    int m_depth = 0;
};

} // namespace tavo
