/*
 * Draws the dark set-up screen shown while the engine is installed or updated: a headline, an
 * explanation and a card with one row per step and an overall bar. The constructor builds the
 * widgets from one progress record, and the static functions turn its step and free-text detail
 * into a row index, a fraction and a percentage. The rotating caption runs apart from that, on the
 * wall clock. Step order, step weights and caption count are each repeated in more than one
 * function and must be changed together.
 */
#include "SetupView.h"

#include "Views/Icons.h"
#include "Views/Root/FirstRunLook.h"
#include "Views/Root/Spinner.h"
#include "Views/Root/Wordmark.h"
#include "Views/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtMath>

#include <cmath>

namespace tavo {

namespace {

using firstrun::label;
using firstrun::mark;
using firstrun::white;

// Two lines of the display font set closer than their line height, so they read as one block.
class SetupHeadline : public QWidget {
public:
    SetupHeadline(QStringList lines, const QFont &font, qreal gap, QWidget *parent)
        : QWidget(parent), m_lines(std::move(lines)), m_font(font), m_gap(gap)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // The gap counts only between lines and may be negative. With a line height of 90 and a gap of
    // -34, two lines take 2 × 90 - 34 = 146. The result never falls below one line's height.
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(m_font);
        qreal w = 0;
        for (const QString &line : m_lines)
            w = qMax(w, fm.horizontalAdvance(line));
        const qreal h = fm.height() * m_lines.size() + m_gap * (m_lines.size() - 1);
        return QSize(qCeil(w), qCeil(qMax<qreal>(h, fm.height())));
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(m_font);
        const QFontMetricsF fm(m_font);
        // `drawText` with a point places the baseline, so the first line starts one ascent down
        // and each later one moves by line height plus gap, the same step the size hint counts.
        qreal y = fm.ascent();
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            p.setPen(i == 0 ? white(1) : mark());
            p.drawText(QPointF(0, y), m_lines[i]);
            y += fm.height() + m_gap;
        }
    }

private:
    QStringList m_lines;
    QFont m_font;
    qreal m_gap;
};

// The caption that changes every 2.4 seconds: the new pair grows from 0.86 of its size while it fades in,
// the old one fades out.
class Caption : public QWidget {
public:
    explicit Caption(QWidget *parent) : QWidget(parent), m_font(DisplayFont::face(30))
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Starting on the caption that belongs to the current time means the first one appears
        // without an animation.
        m_index = SetupView::captionIndex(QDateTime::currentDateTimeUtc());
        m_change.setDuration(280);
        m_change.setStartValue(0.0);
        m_change.setEndValue(1.0);
        // This curve runs past 1 before it settles, which gives the caption a small bounce.
        // `paintEvent` therefore clamps the value for opacity but not for scale.
        m_change.setEasingCurve(QEasingCurve::OutBack);
        connect(&m_change, &QVariantAnimation::valueChanged, this, [this] { update(); });
        m_tick.setSingleShot(true);
        connect(&m_tick, &QTimer::timeout, this, [this] { tick(); });
        schedule();
    }
    // The width is that of the widest pair, so the layout does not move when the caption changes.
    // The extra 10 of height is the space `draw` leaves above the text.
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(m_font);
        qreal w = 0;
        for (const auto &[plain, marked] : SetupView::lines())
            w = qMax(w, fm.horizontalAdvance(plain + u' ' + marked));
        return QSize(qCeil(w), qCeil(fm.height() + 10));
    }
    int index() const { return m_index; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(m_font);
        // An idle animation counts as finished, so only the current caption is drawn, at full size
        // and opacity.
        const qreal t =
            m_change.state() == QAbstractAnimation::Running ? m_change.currentValue().toReal() : 1.0;
        if (t < 1.0 && m_previous >= 0)
            draw(p, m_previous, 1.0 - qBound(0.0, t, 1.0), 1.0);
        // The scale is 0.86 at t = 0 and 1 at t = 1; an overshoot to t = 1.1 gives 1.014.
        draw(p, m_index, qBound(0.0, t, 1.0), 0.86 + 0.14 * t);
    }

private:
    void draw(QPainter &p, int index, qreal opacity, qreal scale)
    {
        const auto &[plain, marked] = SetupView::lines().at(index);
        const QFontMetricsF fm(m_font);
        const QString first = plain + u' ';
        const qreal w = fm.horizontalAdvance(first + marked);
        const QPointF centre(w / 2, 10 + fm.height() / 2);
        p.save();
        p.setOpacity(opacity);
        // Moving the centre to the origin, scaling and moving back makes the text grow around its
        // middle instead of its top left corner.
        p.translate(centre);
        p.scale(scale, scale);
        p.translate(-centre);
        p.setPen(white(1));
        p.drawText(QPointF(0, 10 + fm.ascent()), first);
        p.setPen(mark());
        p.drawText(QPointF(fm.horizontalAdvance(first), 10 + fm.ascent()), marked);
        p.restore();
    }
    // Waits until the next 2.4-second boundary counted from the start of 2001, the same reference
    // `captionIndex` uses. With 10000 ms elapsed, 10000 % 2400 is 400, so the wait is 2000 ms plus
    // 5. Those 5 ms make the timer land just past the boundary, where the index has already moved
    // on.
    void schedule()
    {
        const qint64 period = 2400;
        const qint64 since =
            QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).msecsTo(QDateTime::currentDateTimeUtc());
        m_tick.start(int(period - since % period) + 5);
    }
    // The index is read from the clock again rather than counted up, so late timers do not add up
    // to a drift. If the timer fires too early the index is unchanged, nothing is animated, and
    // the next wait is set all the same.
    void tick()
    {
        const int next = SetupView::captionIndex(QDateTime::currentDateTimeUtc());
        if (next != m_index) {
            m_previous = m_index;
            m_index = next;
            // Starting an animation that is still running does nothing, so it is stopped first.
            m_change.stop();
            m_change.start();
        }
        schedule();
    }

    QFont m_font;
    int m_index = 0;
    int m_previous = -1;
    QVariantAnimation m_change;
    QTimer m_tick;
};

// The step's circle: a check mark once done, a spinner while active, the step's number before.
class Indicator : public QWidget {
public:
    Indicator(SetupView::RowState state, int number, QWidget *parent)
        : QWidget(parent), m_state(state), m_number(number)
    {
        setFixedSize(28, 28);
        if (state == SetupView::RowState::Active) {
            auto *spinner = new Spinner(14, this);
            spinner->setColor(mark());
            // An offset of 7 centres a spinner of 14 in the circle of 28.
            spinner->move(7, 7);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QColor fill = m_state == SetupView::RowState::Done     ? mark()
                            : m_state == SetupView::RowState::Active ? white(0.12)
                                                                     : white(0.05);
        p.setBrush(fill);
        p.drawEllipse(rect());
        if (m_state == SetupView::RowState::Done) {
            Icons::paint(p, QRectF(8, 8, 12, 12), u"checkmark", Qt::black, QFont::ExtraBold);
        } else if (m_state == SetupView::RowState::Waiting) {
            p.setFont(DisplayFont::face(14));
            p.setPen(white(0.4));
            p.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
        }
    }

private:
    SetupView::RowState m_state;
    int m_number;
};

// The overall progress: a track and an accent bar with a glow, at least 8 wide.
class OverallBar : public QWidget {
public:
    OverallBar(double fraction, QWidget *parent) : QWidget(parent), m_fraction(fraction)
    {
        setFixedHeight(4);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const qreal h = height();
        p.setBrush(white(0.08));
        p.drawRoundedRect(QRectF(rect()), h / 2, h / 2);
        // With a width of 360 and a fraction of 0.01 the bar would be 3.6 wide, so it is raised to
        // 8 and its rounded ends stay visible.
        const qreal w = qMax(width() * m_fraction, 8.0);
        for (int i = 3; i >= 1; --i) { // the glow, widest and faintest first
            QColor glow = mark();
            glow.setAlphaF(0.55f * 0.18f);
            p.setBrush(glow);
            p.drawRoundedRect(QRectF(-i, -i, w + 2 * i, h + 2 * i), h / 2 + i, h / 2 + i);
        }
        p.setBrush(mark());
        p.drawRoundedRect(QRectF(0, 0, w, h), h / 2, h / 2);
    }

private:
    double m_fraction;
};

// The card's shape: a near-black grey with a faint white edge.
class Card : public QWidget {
public:
    explicit Card(QWidget *parent) : QWidget(parent) { setFixedWidth(400); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps the one-wide outline, which is centred on the path, inside
        // the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(white(0.09), 1));
        p.setBrush(QColor::fromRgbF(0.055f, 0.055f, 0.055f));
        p.drawRoundedRect(r, 20, 20);
    }
};

// The line between two step rows. It starts 58 from the left, clear of the step's circle, which
// ends at 20 + 28 = 48.
class SetupDivider : public QWidget {
public:
    explicit SetupDivider(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(58, 0, width() - 58, 1), white(0.07));
    }
};

} // namespace

// The order matters: `currentIndex` returns positions in this list, `rowState` treats earlier
// entries as done, and `fraction` gives each position its share of the bar.
const QList<SetupView::Step> &SetupView::steps()
{
    static const QList<Step> all{
        {QStringLiteral("runtime"), QStringLiteral("Clip engine"),
         QStringLiteral("Finds, frames and cuts your clips")},
        {QStringLiteral("speech"), QStringLiteral("Speech model"),
         QStringLiteral("Turns speech into text, about 3 GB")},
        {QStringLiteral("aligner"), QStringLiteral("Caption timing"),
         QStringLiteral("Lines each caption up with the word")},
    };
    return all;
}

// `captionIndex` wraps at 4, the number of pairs here, so adding or removing a pair means changing
// it there too.
const QList<std::pair<QString, QString>> &SetupView::lines()
{
    static const QList<std::pair<QString, QString>> all{
        {QStringLiteral("FINDS THE"), QStringLiteral("MOMENTS")},
        {QStringLiteral("FRAMES THE"), QStringLiteral("SPEAKER")},
        {QStringLiteral("TIMES EVERY"), QStringLiteral("WORD")},
        {QStringLiteral("DRAWS THE"), QStringLiteral("NUMBERS")},
    };
    return all;
}

// "runtime", an empty step and an unknown one all count as the first step.
int SetupView::currentIndex(const QString &step)
{
    if (step == u"speech")
        return 1;
    if (step == u"aligner")
        return 2;
    return 0;
}

// Each step owns a part of the bar: 0.35, 0.55 and 0.1, which add up to 1, and each base is the
// sum of the weights before it. The share within the step is the first number followed by a
// percent sign in the engine's text. For "speech" at "20%" that gives 0.35 + 0.2 × 0.55 = 0.46.
double SetupView::fraction(const SetupProgress &progress)
{
    static const QRegularExpression percent(QStringLiteral("\\d{1,3}(?=%)"));
    const QRegularExpressionMatch match = percent.match(progress.detail);
    // Without a percentage the step counts as 15 % done, so the first step then shows 0.15 × 0.35
    // = 0.0525, which reads as 5 %.
    const double share = match.hasMatch() ? match.captured(0).toInt() / 100.0 : 0.15;
    double base = 0, weight = 0.35;
    switch (currentIndex(progress.step)) {
    case 1:
        base = 0.35, weight = 0.55;
        break;
    case 2:
        base = 0.9, weight = 0.1;
        break;
    default:
        break;
    }
    // The pattern accepts numbers up to 999, so the total is held at 1.
    return qMin(base + share * weight, 1.0);
}

// Maps a moment to a caption, a new one every 2.4 seconds: 10 s after the reference gives
// floor(4.17) = 4, so index 0. Rounding down and adding 4 before the second remainder keep earlier
// moments in range: one second before it gives -1, then index 3, where a plain remainder would be
// negative.
int SetupView::captionIndex(const QDateTime &when)
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    const double seconds = reference.msecsTo(when) / 1000.0;
    const qint64 tick = qint64(std::floor(seconds / 2.4));
    return int(((tick % 4) + 4) % 4);
}

SetupView::SetupView(const SetupProgress &progress, bool updating, QWidget *parent)
    : QWidget(parent), m_progress(progress), m_updating(updating)
{
    // Dark whatever the system's appearance.
    QPalette dark = palette();
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Text, Qt::white);
    setPalette(dark);
    // `paintEvent` fills the whole background itself, so Qt need not do it first.
    setAutoFillBackground(false);
    setMinimumSize(0, 0);

    auto *content = new QVBoxLayout(this);
    content->setContentsMargins(56, 56, 56, 56);
    content->setSpacing(0);
    const QImage &wordmark = Wordmark::image();
    // Without a wordmark image the view is left out and the rest of the layout stays as it is;
    // `paintEvent` makes the same check for the watermark.
    if (!wordmark.isNull())
        content->addWidget(new WordmarkView(34, this), 0, Qt::AlignLeft | Qt::AlignTop);
    content->addSpacing(24);
    // The stretch takes the spare height and pushes the row with the text and the card to the
    // bottom.
    content->addStretch(1);

    auto *row = new QHBoxLayout;
    row->setSpacing(48);
    auto *text = new QVBoxLayout;
    text->setSpacing(18);
    const QStringList head = headline();
    // The negative gap pulls the two lines together, as the font's line height is larger than the
    // spacing wanted here.
    text->addWidget(new SetupHeadline(head, DisplayFont::face(72), -34, this));
    auto *explain = label(explanation(), Font::system(14.5), white(0.62), this);
    explain->setObjectName(QStringLiteral("explanation"));
    explain->setWordWrap(true);
    explain->setMaximumWidth(420);
    text->addWidget(explain);
    // The rotating caption belongs to the first set-up only; during an update the explanation
    // stands alone.
    if (!m_updating)
        text->addWidget(new Caption(this));
    row->addLayout(text, 0);
    row->addStretch(1);
    row->addWidget(buildCard(), 0, Qt::AlignBottom);
    content->addLayout(row);
}

// Derives a row's state from its position alone. While "speech" runs, row 0 is done, row 1 active
// and row 2 waiting.
SetupView::RowState SetupView::rowState(int index) const
{
    const int current = currentIndex(m_progress.step);
    if (index < current)
        return RowState::Done;
    return index == current ? RowState::Active : RowState::Waiting;
}

// The engine's own text replaces the fixed description in the active row only, and only when there
// is some.
QString SetupView::rowDetail(int index) const
{
    if (rowState(index) == RowState::Active && !m_progress.detail.isEmpty())
        return m_progress.detail;
    return steps().at(index).detail;
}

QStringList SetupView::headline() const
{
    if (m_updating)
        return {QStringLiteral("FINISHING THE"), QStringLiteral("UPDATE")};
    return {QStringLiteral("SETTING UP"), QStringLiteral("YOUR STUDIO")};
}

QString SetupView::explanation() const
{
    if (m_updating)
        return QStringLiteral(
            "tavo is bringing its engine up to date. This usually takes under a minute, and "
            "your videos and clips are untouched.");
    return QStringLiteral(
        "A one-time download of about 4 GB, kept inside tavo's own folder. Nothing outside it "
        "is changed, and you can leave this running.");
}

// The index counts from zero, so "speech" reads "Step 2 of 3".
QString SetupView::footerText() const
{
    return QStringLiteral("Step %1 of %2").arg(currentIndex(m_progress.step) + 1).arg(steps().size());
}

QString SetupView::percentText() const
{
    // The integer part, with a hair of slack so that 0.35 + 0.2 × 0.55 reads 46, not 45.99…
    return QString::number(int(std::floor(fraction(m_progress) * 100 + 1e-9))) + u'%';
}

// Builds the card from top to bottom: a row per step with its circle, title and detail, then the
// overall bar with the step count and percentage under it. The card and its children belong to
// this widget through their parents, so the caller only has to place the result.
QWidget *SetupView::buildCard()
{
    auto *card = new Card(this);
    card->setObjectName(QStringLiteral("setupCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const int current = currentIndex(m_progress.step);
    for (int i = 0; i < steps().size(); ++i) {
        auto *row = new QWidget(card);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(20, 15, 20, 15);
        line->setSpacing(14);
        const RowState state = rowState(i);
        line->addWidget(new Indicator(state, i + 1, row), 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto *title = label(steps().at(i).title, Font::system(14, QFont::DemiBold),
                            white(i <= current ? 1 : 0.45), row);
        title->setObjectName(QStringLiteral("stepTitle%1").arg(i));
        texts->addWidget(title);
        // Digits of equal width keep the text from shifting sideways between one percentage and
        // the next.
        auto *detail = label(rowDetail(i), Font::withTabularDigits(Font::system(12)),
                             white(state == RowState::Active ? 0.75 : 0.4), row);
        detail->setObjectName(QStringLiteral("stepDetail%1").arg(i));
        // Whole and wrapped: the engine's detail may be why the set-up stopped.
        detail->setMinimumWidth(0);
        // Ignoring the text's own width stops a long detail from asking for more room than the
        // fixed-width card has; it wraps and makes the row taller instead.
        detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        detail->setWordWrap(true);
        texts->addWidget(detail);
        line->addLayout(texts, 1);
        column->addWidget(row);
        // Dividers go between rows only, so three steps get two.
        if (i + 1 < steps().size())
            column->addWidget(new SetupDivider(card));
    }

    auto *overall = new QWidget(card);
    auto *stack = new QVBoxLayout(overall);
    stack->setContentsMargins(20, 8, 20, 20);
    stack->setSpacing(10);
    // The bar and the percentage below both come from `fraction`, so they agree, except that the
    // bar is never drawn narrower than 8.
    stack->addWidget(new OverallBar(fraction(m_progress), overall));
    auto *foot = new QHBoxLayout;
    auto *step = label(footerText(), Font::system(11.5, QFont::Medium), white(0.5), overall);
    step->setObjectName(QStringLiteral("stepFooter"));
    foot->addWidget(step, 0, Qt::AlignBottom);
    foot->addStretch(1);
    auto *percent = label(percentText(), Font::withTabularDigits(DisplayFont::face(22)), white(1), overall);
    percent->setObjectName(QStringLiteral("percent"));
    foot->addWidget(percent, 0, Qt::AlignBottom);
    stack->addLayout(foot);
    column->addWidget(overall);
    return card;
}

void SetupView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const QImage &wordmark = Wordmark::image();
    if (wordmark.isNull())
        return;
    // The watermark: the wordmark drawn as a template (only its coverage counts) in white at 4.5 %, its lower
    // part cut off by the bottom edge.
    const qreal w = width() * 1.06, h = w * 0.53;
    // The wordmark is fitted whole into a box slightly wider than the window. At a width of 1000
    // the box is 1060 by 561.8, and an image twice as wide as high becomes 1060 by 530.
    const QSizeF fitted = QSizeF(wordmark.size()).scaled(QSizeF(w, h), Qt::KeepAspectRatio);
    if (fitted.isEmpty())
        return;
    // Scaled for the screen's pixels, as every picture is.
    const qreal ratio = p.device()->devicePixelRatioF();
    const QSize pixels = (fitted * ratio).toSize();
    // Smooth scaling is costly, so the tinted image is kept until its size in screen pixels
    // changes, through a resize or a screen with another ratio.
    if (m_watermark.isNull() || m_watermarkFitted != pixels) {
        // The requested size is stored, not the size of the result: keeping the aspect ratio can
        // round a side differently, and comparing with that could rescale on every paint.
        m_watermarkFitted = pixels;
        m_watermark = wordmark.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                          .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // With the ratio set, the image is drawn at its logical size, not enlarged by the screen's
        // ratio.
        m_watermark.setDevicePixelRatio(ratio);
        // An opaque colour: filling "source in" with a translucent one leaves colour above alpha in this
        // format, which then draws as solid white. The strength comes from the opacity below.
        QPainter tint(&m_watermark);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(m_watermark.rect(), white(1));
    }
    // The box starts 0.58 of its height above the bottom edge, so the lower 42 % falls outside the
    // window. With a height of 800 and a box of 561.8 it starts at about 474.
    const qreal frameTop = height() - h + h * 0.42;
    p.setOpacity(0.045);
    // The image is centred in the box. When it is wider than the window, x is negative and both
    // sides are cut equally.
    p.drawImage(QPointF((width() - fitted.width()) / 2, frameTop + (h - fitted.height()) / 2), m_watermark);
}

} // namespace tavo
