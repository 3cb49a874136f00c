/*
 * Reduces a job to a text and a tone, and draws these as a dot and words on a capsule. setJob
 * compares the new pair with the one shown, so changes to the job that alter neither cost nothing.
 * The tone becomes a colour only while painting, so it follows the theme in force then. sizeHint
 * and paintEvent share the same paddings, dot and gap and must change together.
 */
#include "StatusPill.h"

#include "Views/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace tavo {

namespace {

QFont pillFont()
{
    return Font::system(11.5, QFont::Medium);
}

constexpr qreal dot = 6, gap = 5, padX = 8, padY = 3;

// Capitalizes each word and lowers the rest, so "on HOLD" becomes "On Hold". Empty parts, left by
// doubled spaces, are kept, and the join puts those spaces back.
QString pillWords(const QString &text)
{
    QStringList words = text.split(u' ');
    for (QString &word : words) {
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    }
    return words.join(u' ');
}

} // namespace

StatusPill::StatusPill(const Job &job, QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setJob(job);
}

StatusPill::Appearance StatusPill::appearance(const Job &job)
{
    const QString &status = job.status;
    if (status == u"queued")
        return {QStringLiteral("Queued"), Tone::Secondary};
    if (status == u"running") {
        // A stage without a label reads "Working", so at progress 40 the pill says "Working ·
        // 40%". Only this text holds the progress: in other states a change of progress repaints
        // nothing.
        const QString label = Job::stageLabels().value(job.stage, QStringLiteral("Working"));
        return {label + QStringLiteral(" \u00B7 ") + QString::number(job.progress) + u'%', Tone::Wait};
    }
    if (status == u"succeeded") {
        return {job.clipsReady == 1 ? QStringLiteral("1 clip")
                                    : QString::number(job.clipsReady) + QStringLiteral(" clips"),
                Tone::Go};
    }
    if (status == u"failed")
        return {QStringLiteral("Failed"), Tone::Stop};
    if (status == u"canceled")
        return {QStringLiteral("Canceled"), Tone::Secondary};
    // A status not handled above is shown in its own words, in the quiet tone.
    return {pillWords(status), Tone::Secondary};
}

QColor StatusPill::toneColor(Tone tone, const QWidget *context)
{
    switch (tone) {
    case Tone::Wait:
        return Palette::wait.resolved(context);
    case Tone::Go:
        return Palette::go.resolved(context);
    case Tone::Stop:
        return Palette::stop.resolved(context);
    case Tone::Secondary:
        break;
    }
    return Palette::secondary(context);
}

void StatusPill::setJob(const Job &job)
{
    const Appearance next = appearance(job);
    if (next == m_appearance)
        return;
    m_appearance = next;
    setAccessibleName(next.text);
    // The size hint follows the text and the size policy is fixed, so the layout must be told, or
    // the pill would keep its old width.
    updateGeometry();
    update();
}

QSize StatusPill::sizeHint() const
{
    const QFontMetricsF fm(pillFont());
    // A text 40 wide gives 16 + 6 + 5 + 40 = 67. Rounding up keeps the last letter from being cut.
    return QSize(qCeil(padX * 2 + dot + gap + fm.horizontalAdvance(m_appearance.text)),
                 qCeil(padY * 2 + qMax(dot, fm.height())));
}

void StatusPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = toneColor(m_appearance.tone, this);
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.fillPath(capsule, Palette::withOpacity(color, 0.13));

    const QRectF inner = QRectF(rect()).adjusted(padX, padY, -padX, -padY);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // Centred on the pill's height, not on the text's baseline.
    p.drawEllipse(QRectF(inner.left(), inner.center().y() - dot / 2.0, dot, dot));

    p.setFont(pillFont());
    // Only the wait tone colours the words as well; with the others the dot and the tint alone
    // carry the tone.
    p.setPen(m_appearance.tone == Tone::Wait ? Palette::wait.resolved(this) : Palette::primary(this));
    // Skips the dot and the gap, the same room sizeHint set aside for them.
    p.drawText(inner.adjusted(dot + gap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               m_appearance.text);
}

} // namespace tavo
