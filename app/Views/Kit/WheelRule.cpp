#include "WheelRule.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>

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
            if (isValueControl(watched) && !WheelRule::takesWheel(static_cast<QWidget *>(watched))) {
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
