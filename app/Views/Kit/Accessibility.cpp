#include "Accessibility.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QLabel>
#include <QTextDocumentFragment>
#include <QVariant>
#include <QWidget>

#include <mutex>

namespace tavo {

namespace {

const char *const hiddenProperty = "tavoAccessibleHidden";
const char *const roleProperty = "tavoAccessibleRole";
const char *const valueProperty = "tavoAccessibleValue";
const char *const selectedProperty = "tavoAccessibleSelected";

// What a label shows, as a screen reader should read it: markup is dropped, entities resolved.
QString labelText(const QLabel *label)
{
    const QString text = label->text();
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    return rich ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// A button's text without its mnemonic marks: "&&" stands for one ampersand, a single one is dropped.
QString withoutMnemonics(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'&') {
            out += text.at(i);
        } else if (i + 1 < text.size() && text.at(i + 1) == u'&') {
            out += u'&';
            ++i;
        }
    }
    return out;
}

class KitAccessible : public QAccessibleWidget {
public:
    explicit KitAccessible(QWidget *widget) : QAccessibleWidget(widget) {}

    // Read at every ask, so a role given again later replaces the first.
    QAccessible::Role role() const override
    {
        const QVariant role = widget()->property(roleProperty);
        if (role.isValid())
            return QAccessible::Role(role.toInt());
        if (qobject_cast<QAbstractButton *>(widget()))
            return QAccessible::Button;
        if (qobject_cast<QLabel *>(widget()))
            return QAccessible::StaticText;
        return QAccessible::Client;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (widget()->property(hiddenProperty).toBool())
            s.invisible = true;
        if (widget()->property(selectedProperty).toBool())
            s.selected = true;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) {
            const QVariant value = widget()->property(valueProperty);
            if (value.isValid())
                return value.toString();
        }
        // Qt's own descriptions of labels and buttons read their text as the name; this one replaces
        // them, so it does the same when no name was given.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            if (auto *label = qobject_cast<QLabel *>(widget()))
                return labelText(label);
            if (auto *button = qobject_cast<QAbstractButton *>(widget()))
                return withoutMnemonics(button->text());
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

bool isMarked(const QWidget *widget)
{
    return widget->property(roleProperty).isValid() || widget->property(hiddenProperty).isValid() ||
           widget->property(valueProperty).isValid() || widget->property(selectedProperty).isValid();
}

QAccessibleInterface *factory(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    return widget && isMarked(widget) ? new KitAccessible(widget) : nullptr;
}

void installFactory()
{
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(factory); });
}

// Qt describes a widget the first time anything about it changes (a label does so while its text is first
// set, with no screen reader listening) and keeps that description for the widget's life, so a mark set
// afterwards would never be read. Such an earlier description is dropped when the widget is first marked,
// and the description made in its place comes from the factory above. Only then: a later mark must not
// pull a description away from under whoever holds it.
void mark(QWidget *widget, const char *property, const QVariant &value)
{
    installFactory();
    const bool first = !isMarked(widget);
    widget->setProperty(property, value);
    if (!first)
        return;
    QAccessibleInterface *described = QAccessible::queryAccessibleInterface(widget);
    if (described && !dynamic_cast<KitAccessible *>(described))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(described));
}

} // namespace

void Accessibility::hide(QWidget *widget)
{
    mark(widget, hiddenProperty, true);
}

void Accessibility::setRole(QWidget *widget, QAccessible::Role role)
{
    mark(widget, roleProperty, int(role));
}

void Accessibility::setValue(QWidget *widget, const QString &value)
{
    mark(widget, valueProperty, value);
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(widget, value);
        QAccessible::updateAccessibility(&event);
    }
}

void Accessibility::setSelected(QWidget *widget, bool selected)
{
    const bool was = isSelected(widget);
    mark(widget, selectedProperty, selected);
    if (was != selected && QAccessible::isActive()) {
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(widget, changed);
        QAccessible::updateAccessibility(&event);
    }
}

bool Accessibility::isSelected(const QWidget *widget)
{
    return widget && widget->property(selectedProperty).toBool();
}

} // namespace tavo
