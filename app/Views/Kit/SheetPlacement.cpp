#include "SheetPlacement.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QScreen>

#include <algorithm>

namespace tavo {

namespace {

QWidget *ownerWindow(const QDialog *sheet)
{
    QWidget *parent = sheet->parentWidget();
    return parent ? parent->window() : nullptr;
}

// Marks the part of a window that its sheets are centred across; held by that part.
class SheetArea : public QObject {
public:
    explicit SheetArea(QWidget *area) : QObject(area), m_area(area)
    {
        setObjectName(QStringLiteral("tavoSheetArea"));
    }

    // On the screen, as the sheet's frame is; none while the part is not shown.
    QRect globalRect() const
    {
        if (!m_area->isVisible())
            return {};
        return QRect(m_area->mapToGlobal(QPoint(0, 0)), m_area->size());
    }

private:
    QWidget *m_area; // the parent: outlives this
};

// Held by one sheet: it watches the window the sheet was shown over and centres the sheet again whenever that
// window moves or is laid out at another size while the sheet is on screen.
class Attachment : public QObject {
public:
    Attachment(QDialog *sheet, QWidget *window) : QObject(sheet), m_sheet(sheet), m_window(window)
    {
        setObjectName(QStringLiteral("tavoSheetAttachment"));
        window->installEventFilter(this);
    }

    QWidget *window() const { return m_window; }

    void watch(QWidget *window)
    {
        if (window == m_window)
            return;
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window;
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && m_sheet && m_sheet->isVisible()) {
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
                SheetPlacement::attach(m_sheet);
                break;
            default:
                break;
            }
        }
        return false;
    }

private:
    QPointer<QDialog> m_sheet;
    QPointer<QWidget> m_window;
};

// Delivers the layout requests `sheet` and its parts still have waiting until its size no longer changes.
void settle(QWidget *sheet)
{
    // The deepest parts first, so that what a part settles reaches the parts above it in the same round. The
    // sheet's own windows (a confirmation over it) settle when they show.
    QList<QWidget *> parts;
    for (QWidget *part : sheet->findChildren<QWidget *>()) {
        if (part->window() == sheet)
            parts.append(part);
    }
    std::reverse(parts.begin(), parts.end());
    parts.append(sheet);
    const auto geometries = [&parts] {
        QList<QRect> all;
        all.reserve(parts.size());
        for (QWidget *part : std::as_const(parts))
            all.append(part->geometry());
        return all;
    };
    // What a layout pass changes (a part given another size fitting itself to it) asks for the next pass: a
    // pass that changes nothing leaves none waiting. Parts that keep asking each other are given up on.
    for (int round = 0; round < 8; ++round) {
        const QList<QRect> before = geometries();
        for (QWidget *part : std::as_const(parts))
            QCoreApplication::sendPostedEvents(part, QEvent::LayoutRequest);
        if (geometries() == before)
            break;
    }
}

class SheetFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Seen before the dialog's own show handler, which places a dialog nobody has moved: a sheet placed
        // here is left where it is.
        if (event->type() != QEvent::Show || event->spontaneous() || !watched->isWidgetType())
            return false;
        auto *sheet = qobject_cast<QDialog *>(watched);
        if (!sheet || !sheet->isWindow())
            return false;
        QWidget *window = ownerWindow(sheet);
        if (!window)
            return false;
        // Before its window shows: see the header.
        settle(sheet);
        auto *attachment =
            sheet->findChild<Attachment *>(QStringLiteral("tavoSheetAttachment"), Qt::FindDirectChildrenOnly);
        if (attachment)
            attachment->watch(window);
        else
            new Attachment(sheet, window);
        SheetPlacement::attach(sheet);
        return false;
    }
};

} // namespace

void SheetPlacement::install()
{
    auto *app = QCoreApplication::instance();
    const QString name = QStringLiteral("tavoSheetPlacement");
    if (!app || app->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
        return;
    auto *filter = new SheetFilter(app);
    filter->setObjectName(name);
    app->installEventFilter(filter);
}

QPoint SheetPlacement::place(const QRect &window, const QSize &sheet, const QRect &screen, const QRect &area)
{
    const bool acrossArea = area.isValid() && sheet.width() <= area.width();
    QPoint at(acrossArea ? area.x() + (area.width() - sheet.width()) / 2
                         : window.x() + (window.width() - sheet.width()) / 2,
              window.y() + (window.height() - sheet.height()) / 2);
    if (screen.isValid()) {
        // Past the right or bottom edge first, so that a sheet larger than the screen keeps its top left on
        // it.
        at.setX(std::max(std::min(at.x(), screen.right() + 1 - sheet.width()), screen.x()));
        at.setY(std::max(std::min(at.y(), screen.bottom() + 1 - sheet.height()), screen.y()));
    }
    return at;
}

void SheetPlacement::attach(QDialog *sheet)
{
    QWidget *window = ownerWindow(sheet);
    if (!window)
        return;
    // Frames as the window manager draws them; before a window is mapped its frame is its inside.
    const QRect frame = window->frameGeometry();
    const QSize size = sheet->frameGeometry().size();
    QScreen *screen = window->screen();
    const auto *area = window->findChild<SheetArea *>(QStringLiteral("tavoSheetArea"));
    const QPoint at = place(frame, size, screen ? screen->availableGeometry() : QRect(),
                            area ? area->globalRect() : QRect());
    if (sheet->pos() != at)
        sheet->move(at);
}

void SheetPlacement::setSheetArea(QWidget *area)
{
    if (!area->findChild<SheetArea *>(QStringLiteral("tavoSheetArea"), Qt::FindDirectChildrenOnly))
        new SheetArea(area);
}

} // namespace tavo
