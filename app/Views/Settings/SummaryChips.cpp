/*
 * Turns a strategy and a brand kit into an ordered list of short phrases and shows them as rounded
 * chips. The static `items` works from the records passed to it, so it needs no widget. `setItems`
 * compares the wanted texts with the chips already on screen: a chip whose text is still wanted is
 * reused, missing ones are created, and the rest are handed over for removal. `shownItems` reads
 * the texts back from the layout, so it reports what is laid out and not what was asked for.
 */
#include "SummaryChips.h"

#include "CaptionStylePicker.h"
#include "Common/LocaleFormat.h"
#include "LeadingFlow.h"
#include "Views/Kit/KeyedRemoval.h"
#include "Views/Kit/ThemedLabel.h"

#include <QPainter>
#include <QPainterPath>

namespace tavo {

namespace {

// A style outside the table reads as "Fixed", so its chip says "Fixed captions".
QString styleName(const QString &style)
{
    static const QHash<QString, QString> names{{QStringLiteral("karaoke_sentence"), QStringLiteral("Line")},
                                               {QStringLiteral("boxed"), QStringLiteral("Boxed")},
                                               {QStringLiteral("clean"), QStringLiteral("Clean")},
                                               {QStringLiteral("minimal"), QStringLiteral("Minimal")},
                                               {QStringLiteral("plain"), QStringLiteral("Plain")}};
    return names.value(style, QStringLiteral("Fixed"));
}

// An absent pace and an unknown one both give nullopt, and `items` then adds no pace chip.
std::optional<QString> paceName(const std::optional<QString> &pace)
{
    static const QHash<QString, QString> names{{QStringLiteral("calm"), QStringLiteral("Calm")},
                                               {QStringLiteral("natural"), QStringLiteral("Natural")},
                                               {QStringLiteral("brisk"), QStringLiteral("Brisk")},
                                               {QStringLiteral("fast"), QStringLiteral("Fast")}};
    if (!pace || !names.contains(*pace))
        return std::nullopt;
    return names.value(*pace);
}

class SummaryChip : public ThemedLabel {
public:
    SummaryChip(const QString &text, QWidget *parent)
        : ThemedLabel(text, Font::system(11.5, QFont::Medium), Foreground::Secondary, parent)
    {
        setContentsMargins(8, 3, 8, 3);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            // The inner block ends this painter before the base class paints the text, as a widget
            // may have only one active painter at a time.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            const qreal r = height() / 2.0;
            path.addRoundedRect(QRectF(rect()), r, r);
            painter.fillPath(path, Palette::fillStrong.resolved(this));
        }
        ThemedLabel::paintEvent(event);
    }
};

} // namespace

QStringList SummaryChips::items(const std::optional<Strategy> &strategy, const std::optional<BrandKit> &brand)
{
    QStringList out;
    if (strategy) {
        const Strategy &s = *strategy;
        // One clip reads "1 clip", three read "3 clips".
        out << QStringLiteral("%1 clip%2").arg(s.maxClips).arg(s.maxClips == 1 ? QString() : QStringLiteral("s"));
        out << QStringLiteral("%1–%2 s").arg(s.minS).arg(s.maxS);
        if (!s.focus.isEmpty())
            out << (s.focusMode == u"only" ? QStringLiteral("Only ") : QStringLiteral("Mostly ")) +
                       LocaleFormat::orList(s.focus);
        if (!s.avoid.isEmpty())
            out << QStringLiteral("Never ") + LocaleFormat::orList(s.avoid);
    }
    if (brand) {
        const BrandKit &b = *brand;
        out << (b.layout == u"fit" ? QStringLiteral("Whole frame") : QStringLiteral("Follows the speaker"));
        if (!b.captions.enabled) {
            out << QStringLiteral("No captions");
        } else if (b.captions.styleId && !b.captions.styleId->isEmpty()) {
            // A named style wins over the per-clip mode and the plain style: "soft_glow" becomes
            // "soft glow", then "Soft glow captions".
            QString name = *b.captions.styleId;
            name.replace(u'_', u' ');
            // The first character upper-cased, as a whole grapheme may have more than one unit.
            name = name.left(1).toUpper() + name.mid(1);
            out << name + QStringLiteral(" captions");
        } else if (CaptionStylePicker::mode(b) == CaptionStylePicker::Mode::perClip) {
            out << QStringLiteral("Captions picked per clip");
        } else {
            out << styleName(b.captions.style) + QStringLiteral(" captions");
        }
        if (!b.hook.enabled)
            out << QStringLiteral("No headline");
        if (!b.tighten)
            out << QStringLiteral("Pauses kept");
        if (const std::optional<QString> pace = paceName(b.pace))
            out << *pace + QStringLiteral(" pace");
        // These chips appear only for the "fill" layout, and a non-empty `keepOn` hides the "main"
        // speakers chip.
        if (b.layout == u"fill") {
            if (b.punchIn == true)
                out << QStringLiteral("Zoom-ins");
            if (b.keepOn && !b.keepOn->isEmpty())
                out << QStringLiteral("On ") + LocaleFormat::andList(*b.keepOn);
            else if (b.speakers == QStringLiteral("main"))
                out << QStringLiteral("Host and main guest");
        }
        if (b.listeners == QStringLiteral("off"))
            out << QStringLiteral("No cuts to listeners");
        if (b.pipeline == QStringLiteral("directed"))
            out << QStringLiteral("Planned edit");
    }
    return out;
}

SummaryChips::SummaryChips(const QStringList &items, Qt::Alignment, QWidget *parent) : QWidget(parent)
{
    m_flow = new LeadingFlow(6, this);
    setItems(items);
}

void SummaryChips::setItems(const QStringList &items)
{
    if (items == m_items)
        return;
    m_items = items;
    // Deleting a layout item leaves its widget alive, so the chips stay in `m_chips` for reuse
    // below.
    while (m_flow->count() > 0)
        delete m_flow->takeAt(0);
    QHash<QString, QWidget *> kept;
    for (const QString &text : items) {
        // A repeated text gets one chip, since the map holds one widget per text.
        if (kept.contains(text))
            continue;
        // Taking the chip out of `m_chips` means that whatever is left after the loop is no longer
        // wanted.
        QWidget *chip = m_chips.take(text);
        if (!chip)
            chip = new SummaryChip(text, this);
        kept.insert(text, chip);
        m_flow->addWidget(chip);
        // A child added to a parent that is already visible stays hidden until it is shown.
        chip->show();
    }
    // Retired chips also leave the map with the assignment below, so a text that returns later
    // gets a new chip.
    for (QWidget *gone : std::as_const(m_chips))
        KeyedRemoval::remove(gone);
    m_chips = kept;
    updateGeometry();
}

QStringList SummaryChips::shownItems() const
{
    QStringList out;
    for (int i = 0; i < m_flow->count(); ++i) {
        if (auto *label = qobject_cast<QLabel *>(m_flow->itemAt(i)->widget()))
            out << label->text();
    }
    return out;
}

} // namespace tavo
