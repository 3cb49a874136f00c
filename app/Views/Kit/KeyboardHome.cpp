#include "KeyboardHome.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace tavo {

namespace {

const char *const kHome = "tavoKeyboardHome";
const char *const kKeeperName = "tavoKeyboardHome";

// What the user types into: one disabled while it works wants the keyboard back when it is done.
bool isField(const QWidget *widget)
{
    if (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget) ||
        qobject_cast<const QTextEdit *>(widget) || qobject_cast<const QPlainTextEdit *>(widget))
        return true;
    const auto *combo = qobject_cast<const QComboBox *>(widget);
    return combo && combo->isEditable();
}

// Watches the keyboard leave every control of every window. Qt tells a control that loses the keyboard
// (FocusOut) after it has chosen the next one and before that one hears of it; the rule is applied once the
// move is over (QApplication::focusChanged), by moving the keyboard on again.
class Keeper final : public QObject {
public:
    explicit Keeper(QObject *parent) : QObject(parent)
    {
        connect(qApp, &QApplication::focusChanged, this, &Keeper::moved);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::FocusOut:
            if (watched->isWidgetType())
                left(static_cast<QWidget *>(watched), static_cast<QFocusEvent *>(event)->reason());
            break;
        case QEvent::FocusIn:
            if (watched->isWidgetType() &&
                static_cast<QFocusEvent *>(event)->reason() == Qt::ActiveWindowFocusReason)
                woke(static_cast<QWidget *>(watched));
            break;
        case QEvent::EnabledChange:
        case QEvent::Show:
            if (m_field && watched == m_field.data())
                giveFieldBack();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void left(QWidget *control, Qt::FocusReason reason)
    {
        // Its window losing the keyboard to another: the control has it again when the window is active
        // again, unless it goes meanwhile (see `woke`).
        if (reason == Qt::ActiveWindowFocusReason) {
            rememberAway(control);
            return;
        }
        // A menu or pop-up over the control: the control has it again when it closes.
        if (reason == Qt::PopupFocusReason || reason == Qt::MenuBarFocusReason)
            return;
        // Tab, a click or the code giving it to another widget: the keyboard is where it was sent.
        const bool gone = !control->isEnabled() || !control->isVisible();
        const bool dropped = !QApplication::focusWidget();
        if (!gone && !dropped)
            return;
        // Qt hands the keyboard of a control that goes on to the next one as Tab would. Any other move away
        // from it is the code's: a field of the step that comes next, a page the shell shows.
        if (gone && !dropped && reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason)
            return;
        // A window that closes gives its keyboard back where it closes (SheetPlacement).
        if (control->isWindow() || !control->window()->isVisible())
            return;
        // The page round the control, else its window: a sheet, or a window with no page of its own (the
        // sidebar's, the tray's panel), holds the keyboard itself, as a page does.
        QWidget *home = KeyboardHome::of(control);
        if (!home)
            return;
        m_home = home;
        m_field = gone && isField(control) ? control : nullptr;
        if (gone) {
            m_from = control;
            return;
        }
        // Dropped: the control is being removed (or its focus cleared), and nothing may take the keyboard
        // while it is destroyed. Its home takes it once that is over, unless someone has meanwhile.
        QMetaObject::invokeMethod(
            this,
            [this] {
                QWidget *target = m_home;
                if (!target || QApplication::focusWidget() || !target->isVisible() || !target->isEnabled() ||
                    QApplication::activeWindow() != target->window())
                    return;
                target->setFocus(Qt::OtherFocusReason);
            },
            Qt::QueuedConnection);
    }

    // The control that had the keyboard of a window when another window took it. While a window waits
    // behind another, Qt moves nothing when its control goes: its next pick waits for the window to be
    // active again.
    void rememberAway(QWidget *control)
    {
        QWidget *window = control->window();
        m_away.removeIf([&](const Away &a) { return !a.window || a.window == window; });
        m_away.append(Away{window, control});
    }

    // `widget` has the keyboard of its window, active again. When the control that had it then went while
    // the window waited (disabled, hidden or removed), and Qt handed it to the next control of the chain,
    // the control's home takes it instead; one the code chose meanwhile, a field or a home, keeps it.
    void woke(QWidget *widget)
    {
        QWidget *window = widget->window();
        const auto away =
            std::find_if(m_away.begin(), m_away.end(), [&](const Away &a) { return a.window == window; });
        if (away == m_away.end())
            return;
        const QPointer<QWidget> control = away->control;
        const bool removed = away->control.isNull();
        m_away.erase(away);
        if (widget == control.data() || widget->isWindow() || widget->property(kHome).toBool() ||
            isField(widget))
            return;
        if (!removed && control->isVisible() && control->isEnabled())
            return;
        QWidget *home = KeyboardHome::of(removed ? widget : control.data());
        if (!home || home == widget)
            return;
        m_woken = widget;
        m_home = home;
    }

    void moved(QWidget *old, QWidget *now)
    {
        if (const QPointer<QWidget> woken = std::exchange(m_woken, nullptr); woken && now == woken.data()) {
            QWidget *home = m_home;
            if (home && home->isVisible() && home->isEnabled())
                home->setFocus(Qt::OtherFocusReason);
            return;
        }
        const QPointer<QWidget> from = std::exchange(m_from, nullptr);
        if (from && old == from.data()) {
            // Qt's own pick is the next control of the chain; a page or a window the code chose for the
            // keyboard while the control went (a shell showing its page) stays as chosen.
            if (now && (now->isWindow() || now->property(kHome).toBool()))
                return;
            QWidget *home = m_home;
            if (home && now != home && home->isVisible() && home->isEnabled())
                home->setFocus(Qt::OtherFocusReason);
            return;
        }
        // The keyboard went somewhere the user or the code sent it: a field waiting for it has lost it.
        if (m_field && now != m_home.data())
            m_field = nullptr;
    }

    void giveFieldBack()
    {
        QWidget *field = m_field;
        if (!field->isEnabled() || !field->isVisible())
            return;
        m_field = nullptr;
        // Only while the keyboard waits at the home it went to, in the field's window.
        if (!m_home || field->window()->focusWidget() != m_home.data())
            return;
        field->setFocus(Qt::OtherFocusReason);
    }

    struct Away {
        QPointer<QWidget> window;
        QPointer<QWidget> control;
    };
    QList<Away> m_away;        // per window behind another, the control that had its keyboard
    QPointer<QWidget> m_woken; // Qt's pick for a window active again, which its home takes over from
    QPointer<QWidget> m_from;  // the control that has just lost the keyboard by going
    QPointer<QWidget> m_home;  // where its keyboard went
    QPointer<QWidget> m_field; // a field disabled under the keyboard, waiting to have it back
};

} // namespace

void KeyboardHome::install()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    const QString name = QLatin1String(kKeeperName);
    if (!app || app->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
        return;
    auto *keeper = new Keeper(app);
    keeper->setObjectName(name);
    app->installEventFilter(keeper);
}

void KeyboardHome::mark(QWidget *widget)
{
    if (widget)
        widget->setProperty(kHome, true);
}

QWidget *KeyboardHome::of(const QWidget *control)
{
    if (!control)
        return nullptr;
    for (QWidget *w = control->parentWidget(); w; w = w->parentWidget()) {
        if (w->isWindow())
            return w->isVisible() ? w : nullptr;
        if (w->property(kHome).toBool() && w->isVisible() && w->isEnabled())
            return w;
    }
    return nullptr;
}

} // namespace tavo
