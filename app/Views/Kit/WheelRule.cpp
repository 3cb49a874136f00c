#include "WheelRule.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

namespace tavo {

namespace {

// A control whose value the wheel steps. Scroll bars are not values: they scroll, focused or not.
bool isValueControl(const QObject *object)
{
    if (!object->isWidgetType())
        return false;
    if (qobject_cast<const QAbstractSpinBox *>(object) || qobject_cast<const QComboBox *>(object))
        return true;
    return qobject_cast<const QAbstractSlider *>(object) && !qobject_cast<const QScrollBar *>(object);
}

// Turns of the wheel belong to one scroll while they follow each other this closely, the pointer standing
// still: a mouse wheel reports no start or end of its own.
constexpr quint64 kScrollPauseMs = 500;
constexpr qreal kStillDistance = 3;

class WheelFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Polish:
            // Qt's controls take focus from the wheel itself (before any filter sees the wheel), which would
            // make every wheel over them a focused one.
            if (isValueControl(watched)) {
                auto *widget = static_cast<QWidget *>(watched);
                if ((widget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
                    widget->setFocusPolicy(Qt::StrongFocus);
            }
            break;
        case QEvent::Wheel:
            if (!watched->isWidgetType())
                break;
            // The application hands a turn first, marked as the window system's own, to the widget under the
            // pointer, then the same event to its parents.
            if (event->spontaneous())
                follow(static_cast<QWheelEvent *>(event), static_cast<QWidget *>(watched));
            if (isValueControl(watched) &&
                !takesWheel(static_cast<QWheelEvent *>(event), static_cast<QWidget *>(watched))) {
                // Consumed here but left unaccepted: the application hands it on to the control's parents,
                // up to the scroll area holding them.
                event->ignore();
                return true;
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    // Notes which scroll a turn belongs to, and where that scroll began.
    void follow(const QWheelEvent *turn, QWidget *under)
    {
        // A scroll never outlives the widget it began on, nor leaves that widget's window.
        const bool goesOn = m_scrollStart && m_scrollStart->window() == under->window() && m_turn.seen &&
                            turn->phase() != Qt::ScrollBegin && turn->timestamp() >= m_turn.time &&
                            turn->timestamp() - m_turn.time <= kScrollPauseMs &&
                            (turn->globalPosition() - m_turn.at).manhattanLength() <= kStillDistance;
        if (!goesOn)
            m_scrollStart = under;
        m_turn = {true, turn, turn->timestamp(), turn->globalPosition()};
    }

    bool takesWheel(const QWheelEvent *wheel, QWidget *control) const
    {
        if (!WheelRule::takesWheel(control))
            return false;
        // A wheel sent straight to the control, not a turn of the user's, and a scroll the window system
        // already keeps with the widget it began on, answer to focus alone.
        const bool turn = wheel == m_turn.event && wheel->timestamp() == m_turn.time &&
                          wheel->globalPosition() == m_turn.at;
        if (!turn || wheel->phase() != Qt::NoScrollPhase)
            return true;
        // A page that scrolls carries controls under the still pointer; the focused one among them is not
        // what the user is scrolling.
        const QWidget *start = m_scrollStart.data();
        return start && (start == control || control->isAncestorOf(start));
    }

    struct Turn {
        bool seen = false;
        const QWheelEvent *event = nullptr; // compared, never followed: it lives only while it is delivered
        quint64 time = 0;
        QPointF at;
    };
    Turn m_turn;
    QPointer<QWidget> m_scrollStart;
};

} // namespace

void WheelRule::install()
{
    auto *app = QCoreApplication::instance();
    const QString name = QStringLiteral("tavoWheelRule");
    if (!app || app->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
        return;
    auto *filter = new WheelFilter(app);
    filter->setObjectName(name);
    app->installEventFilter(filter);
}

bool WheelRule::takesWheel(const QWidget *widget)
{
    return widget->hasFocus() && widget->isEnabled();
}

} // namespace tavo
