/*
 * Builds a row of checkable buttons over a filled track. Options and buttons are parallel lists,
 * filled together in the constructor, so an index found in one reads the other. The buttons'
 * checked state is the only record of the choice: setCurrent writes it, current reads it back, and
 * a click goes straight out as `picked` without touching it.
 */
#include "SegmentedPicker.h"

#include "Accessibility.h"
#include "Surface.h"
#include "Views/Theme.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace tavo {

namespace {

class Segment : public QAbstractButton {
public:
    Segment(const QString &label, QWidget *parent) : QAbstractButton(parent)
    {
        setText(label);
        setCheckable(true);
        setFocusPolicy(Qt::TabFocus);
        setFont(Font::system(12, QFont::Medium));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        Accessibility::setRole(this, QAccessible::RadioButton);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 20, 22};
    }
    // Painting takes 6 pixels off the width before eliding, so these 8 keep the label whole: one
    // 40 wide asks for 48 and is drawn into 42.
    QSize minimumSizeHint() const override
    {
        return {QFontMetrics(font()).horizontalAdvance(text()) + 8, 22};
    }

protected:
    // A checkable button toggles itself when clicked; with this empty, clicked is still emitted
    // but the mark waits for setChecked.
    void nextCheckState() override {}

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The outline is 1 pixel wide and centred on the path, so the inset keeps its outer half
        // inside the widget.
        const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        if (isChecked()) {
            QPainterPath path;
            path.addRoundedRect(r, 5, 5);
            const QColor raised = Palette::isDark(this) ? QColor(255, 255, 255, 46) : QColor(255, 255, 255);
            painter.fillPath(path, raised);
            painter.setPen(QPen(Palette::hairline.resolved(this), 1));
            painter.drawPath(path);
        } else if (isDown()) {
            QPainterPath path;
            path.addRoundedRect(r, 5, 5);
            painter.fillPath(path, Palette::fillStrong.resolved(this));
        }
        painter.setPen(isEnabled() ? Palette::primary(this) : Palette::tertiary(this));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter,
                         QFontMetrics(font()).elidedText(text(), Qt::ElideRight, width() - 6));
    }
};

} // namespace

SegmentedPicker::SegmentedPicker(const QString &accessibleName, const QList<Option> &options, QWidget *parent)
    : QWidget(parent), m_options(options)
{
    setAccessibleName(accessibleName);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const Option &option : options) {
        auto *segment = new Segment(option.label, this);
        m_segments.append(segment);
        layout->addWidget(segment, 1);
        connect(segment, &QAbstractButton::clicked, this,
                [this, value = option.value] { Q_EMIT picked(value); });
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Segments are set one by one, with no exclusive group: options sharing a value are all marked,
// and current then returns the first. setChecked emits no clicked, so `picked` stays silent.
void SegmentedPicker::setCurrent(const QString &value)
{
    for (int i = 0; i < m_segments.size(); ++i) {
        const bool on = m_options.at(i).value == value;
        m_segments.at(i)->setChecked(on);
        Accessibility::setSelected(m_segments.at(i), on);
    }
}

std::optional<QString> SegmentedPicker::current() const
{
    for (int i = 0; i < m_segments.size(); ++i) {
        if (m_segments.at(i)->isChecked())
            return m_options.at(i).value;
    }
    return std::nullopt;
}

// The first match wins when labels repeat; an unknown label gives null.
QAbstractButton *SegmentedPicker::segment(const QString &label) const
{
    for (int i = 0; i < m_segments.size(); ++i) {
        if (m_options.at(i).label == label)
            return m_segments.at(i);
    }
    return nullptr;
}

void SegmentedPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintSurface(painter, QRectF(rect()), 7, Palette::fill, this);
}

} // namespace tavo
