#include "FocusRing.h"

#include "Accessibility.h"
#include "Views/BrandButtonStyle.h"
#include "Views/Theme.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTextEdit>

#include <algorithm>

namespace tavo {

namespace {

constexpr int kOutside = 3;
constexpr qreal kWidth = 2;
const char *const kLeftOut = "tavoFocusRingLeftOut";
const char *const kByPointer = "tavoFocusByPointer";
const char *const kRadius = "tavoFocusRadius";
const char *const kWatcherName = "tavoFocusRing";

bool isTextEntry(const QWidget *widget)
{
    if (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget) ||
        qobject_cast<const QTextEdit *>(widget) || qobject_cast<const QPlainTextEdit *>(widget))
        return true;
    const auto *combo = qobject_cast<const QComboBox *>(widget);
    return combo && combo->isEditable();
}

bool isViewport(const QWidget *widget)
{
    const auto *area = qobject_cast<const QAbstractScrollArea *>(widget->parentWidget());
    return area && area->viewport() == widget;
}

// Whether the ring may be a child of `widget`. A splitter takes every child for a pane of its own.
bool canHost(const QWidget *widget)
{
    return widget && !qobject_cast<const QSplitter *>(widget);
}

// The ring itself: a widget over the control's surroundings that only paints, never takes the pointer or
// the keyboard, and is no part of what screen readers hear.
class Ring final : public QWidget {
public:
    explicit Ring(QWidget *host) : QWidget(host)
    {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        Accessibility::hide(this);
    }

    // The ring's whole outline in the ring's own coordinates: the ring shows only the part of it that the
    // control's surroundings show, so the outline may reach past its edges.
    void setOutline(const QRect &outline, qreal radius)
    {
        if (outline == m_outline && qFuzzyCompare(radius, m_radius))
            return;
        m_outline = outline;
        m_radius = radius;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        FocusRing::paint(painter, QRectF(m_outline).adjusted(kOutside, kOutside, -kOutside, -kOutside),
                         m_radius, this);
    }

private:
    QRect m_outline;
    qreal m_radius = 6;
};

// Follows the keyboard through every window and keeps the ring over the control that holds it.
class Watcher final : public QObject {
public:
    using QObject::QObject;

    QWidget *shown() const { return m_ring && m_ring->isVisible() ? m_ring.data() : nullptr; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn:
            if (watched->isWidgetType()) {
                auto *widget = static_cast<QWidget *>(watched);
                remember(widget, static_cast<QFocusEvent *>(event)->reason());
                m_control = widget;
                place();
            }
            break;
        case QEvent::FocusOut:
            if (watched == m_control)
                place();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
        case QEvent::ZOrderChange:
        case QEvent::StyleChange:
            if (m_control && watched->isWidgetType() && inChain(static_cast<QWidget *>(watched)))
                place();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // How `widget` came by the keyboard. The window taking the keyboard back, or a menu giving it back,
    // leaves it as it was.
    static void remember(QWidget *widget, Qt::FocusReason reason)
    {
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return;
        const bool byPointer = reason == Qt::MouseFocusReason;
        if (widget->property(kByPointer).toBool() != byPointer)
            widget->setProperty(kByPointer, byPointer ? QVariant(true) : QVariant());
    }

    // Whether `widget` is the control or one of its ancestors in its window: when one of them moves, is
    // shown or hidden, the control moves, shows or hides in the window, which holds the ring.
    bool inChain(const QWidget *widget) const
    {
        for (const QWidget *w = m_control; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
            if (w == widget)
                return true;
        }
        return false;
    }

    void place()
    {
        QWidget *control = m_control;
        if (!control || !FocusRing::marks(control) || !FocusRing::shows(control) ||
            !canHost(control->parentWidget())) {
            if (m_ring)
                m_ring->hide();
            return;
        }
        // The nearest ancestor with room for the whole ring, so a control flush with its parent's edge is
        // ringed on every side; never past a scroll area's viewport, which shows only part of what it holds.
        QWidget *host = control->parentWidget();
        QRect outline = control->geometry().adjusted(-kOutside, -kOutside, kOutside, kOutside);
        while (!host->rect().contains(outline) && !host->isWindow() && !isViewport(host) &&
               canHost(host->parentWidget())) {
            outline.translate(host->pos());
            host = host->parentWidget();
        }
        // The ring is a child of the window, not of the host: code that goes through a widget's children
        // (a column recording its sections, a tile looking for the part under the pointer) never meets it.
        // It shows what the host and the host's ancestors show of it, as a child of the host would.
        QWidget *window = control->window();
        const QPoint hostAt = host->mapTo(window, QPoint());
        QRect shown(hostAt, host->size());
        for (QWidget *w = host; w != window; w = w->parentWidget())
            shown &= QRect(w->mapTo(window, QPoint()), w->size());
        outline.translate(hostAt);
        shown &= outline;
        if (shown.isEmpty()) {
            if (m_ring)
                m_ring->hide();
            return;
        }
        if (!m_ring)
            m_ring = new Ring(window);
        else if (m_ring->parentWidget() != window)
            m_ring->setParent(window);
        m_ring->setOutline(outline.translated(-shown.topLeft()), FocusRing::cornerRadius(control));
        m_ring->setGeometry(shown);
        m_ring->raise();
        m_ring->show();
    }

    QPointer<QWidget> m_control;
    QPointer<Ring> m_ring;
};

Watcher *watcher()
{
    auto *app = QCoreApplication::instance();
    return app ? app->findChild<Watcher *>(QLatin1String(kWatcherName), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace

void FocusRing::install()
{
    auto *app = QCoreApplication::instance();
    if (!app || watcher())
        return;
    auto *filter = new Watcher(app);
    filter->setObjectName(QLatin1String(kWatcherName));
    app->installEventFilter(filter);
}

bool FocusRing::marks(const QWidget *widget)
{
    if (!widget || widget->isWindow() || widget->property(kLeftOut).toBool())
        return false;
    if (isTextEntry(widget) || qobject_cast<const QAbstractScrollArea *>(widget) ||
        qobject_cast<const QLabel *>(widget) || qobject_cast<const QScrollBar *>(widget))
        return false;
    return (widget->focusPolicy() & Qt::TabFocus) != 0;
}

void FocusRing::leaveOut(QWidget *widget)
{
    if (widget)
        widget->setProperty(kLeftOut, true);
}

double FocusRing::cornerRadius(const QWidget *control)
{
    const QVariant named = control->property(kRadius);
    if (named.isValid())
        return named.toDouble();
    if (qobject_cast<const CapsuleButtonStyle *>(control->style())) {
        const CapsuleButtonStyle::Metrics metrics = CapsuleButtonStyle::metrics(controlSize(control));
        return std::min(metrics.radius(), control->height() / 2.0);
    }
    if (qobject_cast<const QCheckBox *>(control) || qobject_cast<const QRadioButton *>(control))
        return 4;
    return 6;
}

void FocusRing::setCornerRadius(QWidget *control, double radius)
{
    if (control)
        control->setProperty(kRadius, radius);
}

bool FocusRing::shows(const QWidget *widget)
{
    return widget && widget->hasFocus() && widget->isVisible() && !widget->property(kByPointer).toBool();
}

QWidget *FocusRing::current()
{
    const Watcher *w = watcher();
    return w ? w->shown() : nullptr;
}

void FocusRing::paint(QPainter &painter, const QRectF &control, double radius, const QWidget *widget)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Stroked inside its outline, which lies 3 outside the control's.
    const qreal inset = kWidth / 2;
    const QRectF line =
        control.adjusted(-kOutside + inset, -kOutside + inset, kOutside - inset, kOutside - inset);
    const qreal corner = std::max<qreal>(0, radius + kOutside - inset);
    painter.setPen(QPen(Palette::mark.resolved(widget), kWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(line, corner, corner);
    painter.restore();
}

} // namespace tavo
