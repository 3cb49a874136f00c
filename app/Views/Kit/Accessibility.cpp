#include "Accessibility.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

#include <mutex>

namespace tavo {

namespace {

const char *const hiddenProperty = "tavoAccessibleHidden";
const char *const roleProperty = "tavoAccessibleRole";
const char *const valueProperty = "tavoAccessibleValue";

class KitAccessible : public QAccessibleWidget {
public:
    KitAccessible(QWidget *widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (widget()->property(hiddenProperty).toBool())
            s.invisible = true;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) {
            const QVariant value = widget()->property(valueProperty);
            if (value.isValid())
                return value.toString();
        }
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        if (qobject_cast<QAbstractButton *>(widget()))
            return QAccessibleWidget::actionNames() << pressAction();
        return QAccessibleWidget::actionNames();
    }

    void doAction(const QString &name) override
    {
        if (name == pressAction()) {
            if (auto *button = qobject_cast<QAbstractButton *>(widget())) {
                button->click();
                return;
            }
        }
        QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    const QVariant role = widget->property(roleProperty);
    const bool marked = role.isValid() || widget->property(hiddenProperty).isValid() ||
                        widget->property(valueProperty).isValid();
    if (!marked)
        return nullptr;
    QAccessible::Role r = role.isValid()                            ? QAccessible::Role(role.toInt())
                          : qobject_cast<QAbstractButton *>(widget) ? QAccessible::Button
                                                                    : QAccessible::Client;
    return new KitAccessible(widget, r);
}

void installFactory()
{
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(factory); });
}

} // namespace

void Accessibility::hide(QWidget *widget)
{
    installFactory();
    widget->setProperty(hiddenProperty, true);
}

void Accessibility::setRole(QWidget *widget, QAccessible::Role role)
{
    installFactory();
    widget->setProperty(roleProperty, int(role));
}

void Accessibility::setValue(QWidget *widget, const QString &value)
{
    installFactory();
    widget->setProperty(valueProperty, value);
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(widget, value);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace tavo
