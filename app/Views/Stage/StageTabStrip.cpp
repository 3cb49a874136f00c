/*
 * Draws the tab strip and the cold-open card, which keep the state they are given and pass clicks
 * on as signals. In the strip, a setter stores a changed value and `refresh` hands the whole state
 * to each button, which works out its own font, colours, count and size. A click does not move the
 * selection: it emits `tabChosen`, and the highlight changes when `setTab` is called. The card
 * works alike: its setters rebuild two labels, and its three buttons map to three request signals.
 */
#include "StageTabStrip.h"

#include "Common/LocaleFormat.h"
#include "StageControls.h"
#include "StageStyle.h"
#include "StageTimeline.h"
#include "Views/Kit/ClampedLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace tavo {

namespace {

int digit(StageTab tab)
{
    // `words` is at index 0 and gets digit 1; `ask` is at index 3 and gets 4.
    return int(allStageTabs().indexOf(tab)) + 1;
}

// The card's middle: its whole area is one button.
class TabPlainButton final : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    // QAbstractButton leaves painting to its subclasses, so an override is required. It draws
    // nothing because the child labels show the content.
    void paintEvent(QPaintEvent *) override {}
};

} // namespace

// ---- StageTabButton

StageTabButton::StageTabButton(StageTab tab, QWidget *parent) : QAbstractButton(parent), m_tab(tab)
{
    setText(title(tab));
    setAccessibleName(title(tab));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Sets the first tooltip and description, so the button is complete before its strip refreshes
    // it.
    setState(false, 0, std::nullopt);
}

QFont StageTabButton::titleFont() const
{
    // The selected title is heavier and so may be wider, which makes the size hint depend on the
    // selection.
    return Font::system(13, m_selected ? QFont::DemiBold : QFont::Medium);
}

QFont StageTabButton::countFont()
{
    return Font::withTabularDigits(Font::system(11, QFont::DemiBold));
}

std::optional<int> StageTabButton::shownCount() const
{
    // The strip passes the visuals count to all its buttons; this test keeps it off the other tabs
    // and hides a count of 0.
    if (m_tab == StageTab::visuals && m_count > 0)
        return m_count;
    return std::nullopt;
}

void StageTabButton::setState(bool selected, int count, const std::optional<QString> &reason)
{
    m_selected = selected;
    m_count = count;
    m_reason = reason;
    setToolTip(StageTabs::tooltip(m_tab, reason));
    setAccessibleDescription(reason.value_or(QString()));
    // Both the weight of the title and the presence of a count change `sizeHint`, so the layout
    // has to ask for it again; `update` alone would repaint at the old width.
    updateGeometry();
    update();
}

QColor StageTabButton::titleColor() const
{
    // A reason outweighs the selection: an unavailable tab is drawn in the ghost tone even while
    // selected.
    if (m_reason)
        return StageStyle::ghost.resolved(this);
    return (m_selected ? StageStyle::text : StageStyle::quiet).resolved(this);
}

QColor StageTabButton::countColor() const
{
    return (m_selected ? StageStyle::text : StageStyle::faint).resolved(this);
}

QSize StageTabButton::sizeHint() const
{
    // The 24 is the 12 of padding on each side. A title 40.3 wide with a count 15 wide gives 40.3
    // + 5 + 15 + 24 = 84.3, rounded up to 85 so that the text is not cut. `paintEvent` uses the
    // same 12 and 5, so change them together.
    qreal w = QFontMetricsF(titleFont()).horizontalAdvance(text());
    if (const std::optional<int> count = shownCount())
        w += 5 + QFontMetricsF(countFont()).horizontalAdvance(QString::number(*count));
    return {int(std::ceil(w + 24)), 28};
}

void StageTabButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(StageStyle::raised.resolved(this));
        p.drawRoundedRect(r, 7, 7);
        strokeInside(p, r, 7, StageStyle::hairline.resolved(this), 1);
    }
    const QFont font = titleFont();
    const qreal titleWidth = QFontMetricsF(font).horizontalAdvance(text());
    p.setFont(font);
    p.setPen(titleColor());
    // The box is 1 wider than the measured title, as slack for rounding.
    p.drawText(QRectF(12, 0, titleWidth + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (const std::optional<int> count = shownCount()) {
        p.setFont(countFont());
        p.setPen(countColor());
        p.drawText(QRectF(12 + titleWidth + 5, 0, r.width(), r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::number(*count));
    }
}

// ---- StageTabs

StageTabs::StageTabs(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(2);
    for (StageTab tab : allStageTabs()) {
        auto *button = new StageTabButton(tab, this);
        m_buttons.append(button);
        row->addWidget(button);
        // An unavailable button is not disabled, so its clicks do arrive and are dropped here.
        connect(button, &QAbstractButton::clicked, this, [this, button] {
            if (button->reason())
                return;
            Q_EMIT tabChosen(button->tab());
        });
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Has to follow the loop, since it works on `m_buttons`; it marks the initial tab as selected.
    refresh();
}

QString StageTabs::tooltip(StageTab tab, const std::optional<QString> &reason)
{
    if (reason)
        return *reason;
    // For `visuals` without a reason this gives "Visuals (Ctrl+3)".
    return title(tab) + QStringLiteral(" (Ctrl+") + QString::number(digit(tab)) + QStringLiteral(")");
}

StageTabButton *StageTabs::button(StageTab tab) const
{
    // Relies on `m_buttons` being filled in the order of `allStageTabs`. An index outside the list
    // gives null.
    return m_buttons.value(allStageTabs().indexOf(tab));
}

void StageTabs::setTab(StageTab tab)
{
    if (m_tab == tab)
        return;
    m_tab = tab;
    refresh();
}

void StageTabs::setVisuals(int count)
{
    if (m_visuals == count)
        return;
    m_visuals = count;
    refresh();
}

void StageTabs::setVisualsReason(const std::optional<QString> &reason)
{
    if (m_reason == reason)
        return;
    m_reason = reason;
    refresh();
}

void StageTabs::refresh()
{
    // The reason concerns the visuals tab alone; the other buttons get none and stay clickable.
    for (StageTabButton *button : std::as_const(m_buttons))
        button->setState(button->tab() == m_tab, m_visuals,
                         button->tab() == StageTab::visuals ? m_reason : std::nullopt);
}

void StageTabs::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(StageStyle::fill.resolved(this));
    // The radius 10 is the button's 7 plus the margin of 3, so the inner and outer corners run
    // parallel.
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}

// ---- StageColdOpen

StageColdOpen::StageColdOpen(QWidget *parent)
    : QWidget(parent), m_play(new StagePlayButton(28, 11, this)), m_show(new TabPlainButton(this)),
      m_lengthLabel(new ThemedLabel(QString(), StageType::caption(), StageStyle::faint, m_show)),
      m_lineLabel(new ClampedLabel(QString(), Font::system(14, QFont::Medium), StageStyle::text, 2, m_show)),
      m_remove(new StageIconButton(QStringLiteral("xmark"), QStringLiteral("Remove the cold open"), this))
{
    m_play->setToolTip(QStringLiteral("Play the cold open"));
    m_play->setAccessibleName(QStringLiteral("Play the cold open"));
    m_show->setToolTip(QStringLiteral("Show these words"));
    m_show->setAccessibleName(QStringLiteral("Show these words"));
    m_show->setCursor(Qt::PointingHandCursor);
    m_show->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Plain text keeps a "<" in the spoken words from being read as markup.
    m_lengthLabel->setTextFormat(Qt::PlainText);
    m_lineLabel->setTextFormat(Qt::PlainText);
    // The labels lie on top of `m_show`. Letting the mouse through them makes a click on the words
    // count as a click on the button; the eyebrow below needs the same.
    m_lengthLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_lineLabel->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The layout also gives `m_show` its size hint, as the button has no text of its own to
    // measure.
    auto *stack = new QVBoxLayout(m_show);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    auto *first = new QHBoxLayout;
    first->setSpacing(8);
    QLabel *eyebrow = stageEyebrow(QStringLiteral("COLD OPEN"), m_show);
    eyebrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    first->addWidget(eyebrow, 0, Qt::AlignBaseline);
    first->addWidget(m_lengthLabel, 0, Qt::AlignBaseline);
    first->addStretch(1);
    stack->addLayout(first);
    stack->addWidget(m_lineLabel);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(12);
    row->addWidget(m_play, 0, Qt::AlignVCenter);
    row->addWidget(m_show, 1);
    row->addWidget(m_remove, 0, Qt::AlignVCenter);

    connect(m_play, &QAbstractButton::clicked, this, &StageColdOpen::playRequested);
    connect(m_show, &QAbstractButton::clicked, this, &StageColdOpen::showRequested);
    connect(m_remove, &QAbstractButton::clicked, this, &StageColdOpen::removeRequested);
    // Fills the labels from the defaults. The setters skip equal values, so a first `setLength(0)`
    // would not do it.
    refresh();
}

QString StageColdOpen::lengthText(double seconds, bool pending)
{
    // A negative length is shown as 0.0.
    return cFixed(std::max(seconds, 0.0), 1) + (pending ? QStringLiteral(" s \u00B7 plays once applied")
                                                        : QStringLiteral(" s, then the clip from its start"));
}

QString StageColdOpen::shownLength() const
{
    return m_lengthLabel->text();
}

QString StageColdOpen::shownLine() const
{
    // Includes the curly quotes that `refresh` adds; `m_line` holds the words without them.
    return m_lineLabel->text();
}

void StageColdOpen::setLine(const QString &line)
{
    if (m_line == line)
        return;
    m_line = line;
    refresh();
}

void StageColdOpen::setLength(double seconds)
{
    if (m_length == seconds)
        return;
    m_length = seconds;
    refresh();
}

void StageColdOpen::setPending(bool pending)
{
    if (m_pending == pending)
        return;
    m_pending = pending;
    refresh();
}

void StageColdOpen::setPlaying(bool playing)
{
    // Goes straight to the button, since neither label depends on playing.
    m_play->setPlaying(playing);
}

void StageColdOpen::refresh()
{
    m_lengthLabel->setText(lengthText(m_length, m_pending));
    m_lineLabel->setText(QStringLiteral("\u201C") + m_line + QStringLiteral("\u201D"));
}

void StageColdOpen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const QColor mark = Palette::mark.resolved(this);
    p.setPen(Qt::NoPen);
    p.setBrush(Palette::withOpacity(mark, 0.10));
    p.drawRoundedRect(r, 12, 12);
    // Stroked after the fill, so the stronger border lies over the tint's edge.
    strokeInside(p, r, 12, Palette::withOpacity(mark, 0.35), 1);
}

} // namespace tavo
