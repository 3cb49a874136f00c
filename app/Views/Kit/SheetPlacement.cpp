#include "SheetPlacement.h"

#include "ScreenFit.h"
#include "SheetScroll.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace tavo {

namespace {

QWidget *ownerWindow(const QDialog *sheet)
{
    QWidget *parent = sheet->parentWidget();
    return parent ? parent->window() : nullptr;
}

// Whether `sheet`, while shown, keeps the user from `window`: its own window, the one it was opened over and
// that window's own openers, or every window for a sheet modal to the whole application.
bool blocks(const QDialog *sheet, const QWidget *window)
{
    if (window == sheet)
        return true;
    switch (sheet->windowModality()) {
    case Qt::ApplicationModal:
        return true;
    case Qt::WindowModal:
        for (const QWidget *opener = sheet->parentWidget(); opener; opener = opener->parentWidget()) {
            if (opener->window() == window)
                return true;
        }
        return false;
    case Qt::NonModal:
        break;
    }
    return false;
}

// Asks for the keyboard for a sheet that shows, or whose window was given the keyboard while the sheet
// blocks it; not while the user works in a window of the application that the sheet leaves free.
void takeKeyboard(QDialog *sheet)
{
    QWidget *active = QApplication::activeWindow();
    if (active && !blocks(sheet, active))
        return;
    // Asked of the window itself: a sheet counts as active while the window it was opened over is, and
    // QWidget::activateWindow would then do nothing. Before the sheet's window is mapped the window system
    // takes the request up once it is.
    if (QWindow *handle = sheet->windowHandle())
        handle->requestActivate();
}

// Marks the part of a window that its sheets are centred across; held by that part.
class SheetArea : public QObject {
public:
    explicit SheetArea(QWidget *area) : QObject(area), m_area(area)
    {
        setObjectName(QStringLiteral("tavoSheetArea"));
    }

    QWidget *widget() const { return m_area; }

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

    // Where the keyboard goes back to when the sheet closes: what had it when the sheet opened, unless the
    // window moved its own keyboard meanwhile (its page replaced under the sheet, a control gone to its
    // home): that choice is the later one, and the widget from before may now mark a place that is not shown.
    QWidget *keyboard() const
    {
        QWidget *windowKeyboard = m_window ? m_window->focusWidget() : nullptr;
        return windowKeyboard != m_windowKeyboard ? windowKeyboard : m_keyboard.data();
    }
    void rememberKeyboard()
    {
        QWidget *focused = QApplication::focusWidget();
        m_windowKeyboard = m_window->focusWidget();
        m_keyboard = focused && focused->window() == m_window ? focused : m_windowKeyboard.data();
    }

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
            case QEvent::WindowActivate:
                // The window manager gave the keyboard to the window the sheet keeps the user from (a
                // window framed after its sheet showed): every key would go to a window that ignores it.
                if (m_sheet->isModal() && blocks(m_sheet, m_window))
                    takeKeyboard(m_sheet);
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
    QPointer<QWidget> m_keyboard;
    QPointer<QWidget> m_windowKeyboard; // the window's own, as the sheet opened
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
        if ((event->type() != QEvent::Show && event->type() != QEvent::Hide) || event->spontaneous() ||
            !watched->isWidgetType())
            return false;
        auto *sheet = qobject_cast<QDialog *>(watched);
        if (!sheet || !sheet->isWindow())
            return false;
        auto *attachment =
            sheet->findChild<Attachment *>(QStringLiteral("tavoSheetAttachment"), Qt::FindDirectChildrenOnly);
        if (event->type() == QEvent::Hide) {
            if (attachment)
                closed(sheet, attachment);
            return false;
        }
        QWidget *window = ownerWindow(sheet);
        if (!window)
            return false;
        if (attachment)
            attachment->watch(window);
        else
            attachment = new Attachment(sheet, window);
        attachment->rememberKeyboard();
        // Before its window shows: see the header.
        settle(sheet);
        if (window->isVisible()) {
            const QSize fitted = SheetPlacement::fit(sheet->size(), sheet->minimumSize(),
                                                     sheet->maximumSize(), window->size());
            if (fitted != sheet->size()) {
                sheet->resize(fitted);
                settle(sheet);
            }
        }
        // Then to its screen, with the frame its window has: the sheet's own is not drawn yet.
        SheetPlacement::fitToScreen(sheet, ScreenFit::availableFor(window), ScreenFit::frameOf(window));
        SheetPlacement::attach(sheet);
        takeKeyboard(sheet);
        return false;
    }

private:
    static void closed(QDialog *sheet, Attachment *attachment)
    {
        // Only a sheet that had the keyboard, or whose window had it, gives it back: a user who went to
        // another window, or another application, keeps it there. Asked of the window system's focus: the
        // application counts no window active any more once the active one hides.
        const QWindow *focus = QGuiApplication::focusWindow();
        QWidget *window = attachment->window();
        if (!focus || (focus != sheet->windowHandle() && (!window || focus != window->windowHandle())))
            return;
        SheetPlacement::giveKeyboardBack(attachment->keyboard(), attachment->window());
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

QSize SheetPlacement::fit(const QSize &sheet, const QSize &minimum, const QSize &maximum, const QSize &window)
{
    if (minimum == maximum || !window.isValid())
        return sheet;
    return sheet.boundedTo(window).expandedTo(minimum).boundedTo(maximum);
}

void SheetPlacement::fitToScreen(QDialog *sheet, const QRect &available, const QMargins &frame)
{
    if (!available.isValid())
        return;
    const QSize room = ScreenFit::room(available, frame);
    const auto fits = [&] {
        const QSize least = sheet->minimumSize().expandedTo(sheet->minimumSizeHint());
        return least.width() <= room.width() && least.height() <= room.height();
    };
    if (!fits()) {
        // The parts that scroll give up the room their content asks for; the sheet then keeps the least
        // that is left, bounded by the room.
        for (SheetScroll *scroll : sheet->findChildren<SheetScroll *>())
            scroll->setSqueezed(true);
        if (QLayout *layout = sheet->layout())
            layout->activate();
        const QSize least = sheet->minimumSize().expandedTo(sheet->minimumSizeHint()).boundedTo(room);
        sheet->setMinimumSize(least);
        sheet->setMaximumSize(sheet->maximumSize().expandedTo(least));
        settle(sheet);
    }
    const QSize size = sheet->size().boundedTo(room).expandedTo(sheet->minimumSize());
    if (size != sheet->size()) {
        sheet->resize(size);
        settle(sheet);
    }
}

void SheetPlacement::attach(QDialog *sheet)
{
    QWidget *window = ownerWindow(sheet);
    if (!window)
        return;
    // Frames as the window manager draws them; before a window is mapped its frame is its inside.
    const QRect frame = window->frameGeometry();
    // A sheet not yet framed is taken as framed as its window is, and placed by its inside, which is where
    // the toolkit puts a window whose frame it does not know yet: its title bar then stays inside the
    // window's frame when it is as large as the window.
    const bool framed = sheet->frameGeometry() != sheet->geometry();
    const QRect inside = window->geometry();
    const QMargins margins = framed
                                 ? QMargins()
                                 : QMargins(inside.left() - frame.left(), inside.top() - frame.top(),
                                            frame.right() - inside.right(), frame.bottom() - inside.bottom());
    const QSize size = framed ? sheet->frameGeometry().size() : sheet->size().grownBy(margins);
    QScreen *screen = window->screen();
    const auto *area = window->findChild<SheetArea *>(QStringLiteral("tavoSheetArea"));
    const QPoint at = place(frame, size, screen ? screen->availableGeometry() : QRect(),
                            area ? area->globalRect() : QRect()) +
                      QPoint(margins.left(), margins.top());
    if (sheet->pos() != at)
        sheet->move(at);
}

void SheetPlacement::giveKeyboardBack(QWidget *widget, QWidget *window)
{
    if (!window || !window->isVisible() || window->isMinimized())
        return;
    if (widget && widget->window() == window && widget->isVisible() && widget->isEnabled()) {
        widget->setFocus(Qt::OtherFocusReason);
    } else if (const auto *area = window->findChild<SheetArea *>(QStringLiteral("tavoSheetArea"))) {
        if (area->widget()->isVisible())
            area->widget()->setFocus(Qt::OtherFocusReason);
    }
    // Asked of the window itself: while a sheet over it is still the focus window, the window counts as
    // active already (a sheet's opener does) and QWidget::activateWindow would do nothing. Without the ask,
    // a desktop that does not hand activation back by itself leaves no tavo window active, and no key
    // reaches any of them until a click.
    if (QWindow *handle = window->windowHandle())
        handle->requestActivate();
}

void SheetPlacement::setSheetArea(QWidget *area)
{
    if (!area->findChild<SheetArea *>(QStringLiteral("tavoSheetArea"), Qt::FindDirectChildrenOnly))
        new SheetArea(area);
}

} // namespace tavo
