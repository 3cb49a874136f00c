/*
 * Turns the optional fields of an episode brief and its research into labels, buttons and small
 * painted views, leaving out the parts that have no content. The card's constructor builds
 * everything once, the folded parts included, and ends in refresh(), which derives button texts,
 * visibility and checkmarks from the two fold flags and the quote copied last. A click changes one
 * of those values and runs refresh() again, so nothing is rebuilt. trailerRow() fills two parallel
 * lists, copy buttons and their quotes, which refresh() reads by index.
 */
#include "EpisodeBriefCard.h"

#include "Common/LocaleFormat.h"
#include "Records/Labels.h"
#include "Views/Format.h"
#include "Views/Icons.h"
#include "Views/Kit/ClampedLabel.h"
#include "Views/Kit/Eyebrow.h"
#include "Views/Kit/Surface.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Root/PlainButton.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QtMath>

namespace tavo {

namespace {

// Used both for measuring in sizeHint() and for drawing in paintEvent(); the two must share one
// font or the text would not fit its capsule.
QFont briefTagFont()
{
    QFont font = Font::system(10, QFont::DemiBold);
    font.setStretch(QFont::Expanded);
    return font;
}

// A missing text and an empty one both count as absent. Nothing is trimmed here, so a text of
// spaces counts as present.
bool present(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// A wrapping, selectable plain-text label.
ThemedLabel *wrapping(const QString &text, const QFont &font, Foreground foreground, QWidget *parent)
{
    auto *label = new ThemedLabel(text, font, foreground, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A 4-point dot in the accent, for list lines.
class Dot : public QWidget {
public:
    explicit Dot(QWidget *parent) : QWidget(parent) { setFixedSize(4, 4); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::mark.resolved(this));
        p.drawEllipse(QRectF(rect()));
    }
};

// A line of a dot (or symbol) beside a wrapping text, the two on the text's first baseline.
QHBoxLayout *bulletLine(QWidget *bullet, QLabel *text, int bulletTop)
{
    // The top margin lowers the bullet to the first line of text: a 4-point dot with a margin of 6
    // has its centre 8 points below the row's top. The stretch under the bullet keeps it there
    // when the text wraps over several lines. The row comes back without a parent, so the caller
    // has to add it to a layout or set it on a widget.
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->setContentsMargins(0, 0, 0, 0);
    auto *box = new QVBoxLayout;
    box->setContentsMargins(0, bulletTop, 0, 0);
    box->addWidget(bullet);
    box->addStretch(1);
    row->addLayout(box);
    row->addWidget(text, 1);
    return row;
}

// The copy button of a trailer line: a checkmark in the accent on the line copied last.
class CopyButton : public QAbstractButton {
public:
    explicit CopyButton(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(22, 22);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Copy the line"));
        setAccessibleName(QStringLiteral("Copy the line"));
        setCopied(false);
    }
    void setCopied(bool copied)
    {
        // The state lives in a dynamic property, so code that knows just QAbstractButton can read
        // it. Setting such a property repaints nothing by itself, hence the update().
        setProperty("copied", copied);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool copied = property("copied").toBool();
        const QColor color = copied ? Palette::mark.resolved(this) : Palette::secondary(this);
        // The 14-point icon sits centred in the 22-point button: (22 - 14) / 2 = 4 on each side.
        Icons::paint(p, QRectF(4, 4, 14, 14), copied ? u"checkmark" : u"doc.on.doc", color);
    }
};

} // namespace

// ---- AngleTag

QString AngleTag::shownText(const QString &angle)
{
    return capitalizedWords(angle);
}

// The text is painted rather than held by a child label, so the accessible name is set by hand.
// The fixed policy keeps layouts from stretching the capsule beyond its size hint.
AngleTag::AngleTag(const QString &angle, QWidget *parent) : QWidget(parent), m_text(shownText(angle))
{
    setObjectName(QStringLiteral("angleTag"));
    setAccessibleName(m_text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The 12 points of extra width are the 6 that paintEvent() insets on each side. Rounding up keeps
// a fractional width from cutting the last letter: an advance of 50.3 gives 62.3, so 63 wide,
// which leaves 51 for the text.
QSize AngleTag::sizeHint() const
{
    const QFontMetricsF fm(briefTagFont());
    return QSize(qCeil(fm.horizontalAdvance(m_text) + 12), qCeil(fm.height() + 4));
}

void AngleTag::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    // A corner radius of half the height makes both ends full half circles.
    capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.fillPath(capsule, Palette::withOpacity(Palette::mark.resolved(this), 0.28));
    p.setFont(briefTagFont());
    p.setPen(Palette::primary(this));
    p.drawText(QRectF(rect()).adjusted(6, 0, -6, 0), Qt::AlignCenter | Qt::TextSingleLine, m_text);
}

// ---- ClipWhy

std::optional<QString> ClipWhy::whyText(const ClipReasoning &reasoning)
{
    // A missing reason becomes an empty string, so missing, empty and blank reasons all end in
    // nullopt. "  strong hook " gives "Why: strong hook".
    const QString why = reasoning.why.value_or(QString()).trimmed();
    if (why.isEmpty())
        return std::nullopt;
    return QStringLiteral("Why: ") + why;
}

// Tests the same two conditions by which the constructor adds the tag and the label, so the row is
// visible exactly when it holds something. Change them together.
bool ClipWhy::shows(const ClipReasoning &reasoning)
{
    return whyText(reasoning).has_value() || present(reasoning.angle);
}

ClipWhy::ClipWhy(const ClipReasoning &reasoning, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("clipWhy"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (present(reasoning.angle)) {
        m_tag = new AngleTag(*reasoning.angle, this);
        row->addWidget(m_tag, 0, Qt::AlignTop);
    }
    if (const std::optional<QString> why = whyText(reasoning)) {
        m_why = wrapping(*why, Font::system(12), Foreground::Secondary, this);
        row->addWidget(m_why, 1);
    } else {
        // Without a reason the stretch takes the spare width, which keeps the tag at the left.
        row->addStretch(1);
    }
    // With neither part the widget hides itself, and a layout then gives it no room.
    setVisible(shows(reasoning));
}

// ---- ResearchSummary

QString ResearchSummary::count(qint64 n)
{
    // Millions are rounded to one decimal, so 1960000 gives "2.0M". Thousands are cut by integer
    // division, so 1999 gives "1K", and a number just under a million can't round up to "1000K".
    // Negative numbers fall through to the last line and are written in full.
    if (n >= 1'000'000) {
        // C rounding with a full stop, whatever the process's numeric locale.
        return cFixed(double(n) / 1'000'000.0, 1) + u'M';
    }
    if (n >= 1'000)
        return QString::number(n / 1'000) + u'K';
    return QString::number(n);
}

// Absent parts are dropped before joining, so a show with a name and followers but no host gets
// one separator, not two in a row.
QString ResearchSummary::line(const QList<std::optional<QString>> &parts)
{
    QStringList shown;
    for (const std::optional<QString> &part : parts) {
        if (present(part))
            shown << *part;
    }
    return shown.join(QStringLiteral(" · "));
}

QLabel *ResearchSummary::addDetail(QVBoxLayout *stack, const QString &text)
{
    QLabel *label = wrapping(text, Font::system(12), Foreground::Secondary, this);
    stack->addWidget(label);
    // texts() returns the labels in the order they were appended, so each label has to join this
    // list in the order it is laid out.
    m_labels << label;
    return label;
}

ResearchSummary::ResearchSummary(const VideoResearch &research, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("researchSummary"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(6);
    const QFont lineFont = Font::system(13, QFont::Medium);
    // The name carries this block: without one, the host, followers and audience are left out too.
    if (research.show && present(research.show->name)) {
        const ResearchShow &show = *research.show;
        std::optional<QString> host;
        if (show.host)
            host = QStringLiteral("hosted by ") + *show.host;
        // Stays empty without a figure, so that line() drops the part; 12345 followers become "12K
        // subscribers".
        std::optional<QString> followers;
        if (show.followers)
            followers = count(*show.followers) + QStringLiteral(" subscribers");
        QLabel *title = wrapping(line({show.name, host, followers}), lineFont, Foreground::Primary, this);
        stack->addWidget(title);
        m_labels << title;
        if (present(show.audience))
            addDetail(stack, *show.audience);
    }
    // A missing list becomes an empty one and the loop doesn't run.
    for (const ResearchGuest &guest : research.guests.value_or(QList<ResearchGuest>{})) {
        auto *block = new QVBoxLayout;
        block->setSpacing(2);
        QLabel *name = wrapping(line({guest.name, guest.role}), lineFont, Foreground::Primary, this);
        block->addWidget(name);
        m_labels << name;
        stack->addLayout(block);
        if (present(guest.knownFor)) {
            QLabel *known = wrapping(*guest.knownFor, Font::system(12), Foreground::Secondary, this);
            block->addWidget(known);
            m_labels << known;
        }
    }
    // The Shorts figures and the list below are independent: either can show without the other. A
    // median of 12300 and a floor of 1200000 read "median 12K views, the top tenth from 1.2M".
    if (research.performance && research.performance->shorts) {
        const ResearchTab &shorts = *research.performance->shorts;
        addDetail(stack, QStringLiteral("Their Shorts: median ") + count(shorts.median) +
                             QStringLiteral(" views, the top tenth from ") + count(shorts.topFloor));
    }
    if (research.performance) {
        for (const QString &text : research.performance->performs.value_or(QList<QString>{})) {
            QLabel *label = wrapping(text, Font::system(12), Foreground::Secondary, this);
            m_labels << label;
            stack->addLayout(bulletLine(new Dot(this), label, 6));
        }
    }
}

QStringList ResearchSummary::texts() const
{
    QStringList texts;
    for (QLabel *label : m_labels)
        texts << label->text();
    return texts;
}

void ResearchSummary::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintSurface(p, QRectF(rect()), 10, Palette::fill, this);
}

// ---- EpisodeBriefCard

bool EpisodeBriefCard::hasResearch(const std::optional<VideoResearch> &research)
{
    if (!research)
        return false;
    // Performance figures alone don't count: they appear just when a show name or a guest brings
    // up the research part. A true result also guarantees that `research` holds a value, which the
    // constructor relies on when it dereferences it.
    return (research->show && research->show->name) || (research->guests && !research->guests->isEmpty());
}

// Which parts exist is settled here. The button and list pointers of an absent part stay null, and
// refresh() checks for that.
EpisodeBriefCard::EpisodeBriefCard(const std::optional<EpisodeBrief> &brief,
                                   const std::optional<VideoResearch> &research, QWidget *parent)
    : QWidget(parent), m_brief(brief), m_research(research)
{
    setObjectName(QStringLiteral("episodeBriefCard"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(10);
    stack->addWidget(new Eyebrow(QStringLiteral("The brief"), std::nullopt, this));

    if (brief && present(brief->guest))
        stack->addWidget(
            wrapping(*brief->guest, Font::system(13.5, QFont::DemiBold), Foreground::Primary, this));
    if (brief && present(brief->whyItMatters))
        stack->addWidget(wrapping(*brief->whyItMatters, Font::system(12), Foreground::Secondary, this));
    if (brief && brief->anchor && !brief->anchor->idea.isEmpty()) {
        // A layout can't carry a tooltip, so the star and the idea get a widget of their own, and
        // the tooltip covers the whole row.
        auto *anchor = new QWidget(this);
        anchor->setToolTip(QStringLiteral("The idea the episode is built around"));
        QLabel *idea =
            wrapping(brief->anchor->idea, Font::system(13, QFont::Medium), Foreground::Primary, anchor);
        auto *row = bulletLine(
            new SymbolView(QStringLiteral("star.fill"), 10, Foreground(Palette::markText), anchor), idea, 3);
        anchor->setLayout(row);
        stack->addWidget(anchor);
    }
    if (brief && brief->themes && !brief->themes->isEmpty()) {
        auto *themes = new QVBoxLayout;
        themes->setSpacing(4);
        for (const BriefTheme &theme : *brief->themes) {
            QLabel *title = wrapping(theme.title, Font::system(13), Foreground::Primary, this);
            // A tooltip renders what looks like markup: the engine's text goes in as plain text.
            title->setToolTip(theme.detail && !theme.detail->isEmpty()
                                  ? Qt::convertFromPlainText(*theme.detail, Qt::WhiteSpaceNormal)
                                  : QString());
            themes->addLayout(bulletLine(new Dot(this), title, 6));
        }
        stack->addLayout(themes);
    }
    if (hasResearch(research)) {
        auto *button = new PlainButton(QStringLiteral("About the show"), Font::system(12, QFont::Medium),
                                       Foreground(Palette::markText), this);
        button->setObjectName(QStringLiteral("researchButton"));
        m_researchButton = button;
        stack->addWidget(button, 0, Qt::AlignLeft);
        m_summary = new ResearchSummary(*research, this);
        stack->addWidget(m_summary);
        connect(button, &QAbstractButton::clicked, this, [this] {
            m_showResearch = !m_showResearch;
            refresh();
        });
    }
    if (brief && brief->trailer && !brief->trailer->isEmpty()) {
        // Created without a text because the label includes the number of lines, which is known
        // once trailerRow() has run for each of them.
        auto *button =
            new PlainButton(QString(), Font::system(12, QFont::Medium), Foreground(Palette::markText), this);
        button->setObjectName(QStringLiteral("trailerButton"));
        m_trailerButton = button;
        stack->addWidget(button, 0, Qt::AlignLeft);
        m_trailerList = new QWidget(this);
        auto *lines = new QVBoxLayout(m_trailerList);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(8);
        for (const TrailerLine &line : *brief->trailer)
            lines->addWidget(trailerRow(line));
        stack->addWidget(m_trailerList);
        connect(button, &QAbstractButton::clicked, this, [this] {
            m_showTrailer = !m_showTrailer;
            refresh();
        });
    }
    // Has to come last: it gives the trailer button its first text, counted from the filled quote
    // list, and folds both parts away.
    refresh();
}

namespace {
// Gives a trailer line its rounded background, the same fill and radius as the research summary.
class TrailerCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintSurface(p, QRectF(rect()), 10, Palette::fill, this);
    }
};
} // namespace

// Besides building the row, this appends one button and one quote. The two lists must grow
// together, since refresh() pairs them by index.
QWidget *EpisodeBriefCard::trailerRow(const TrailerLine &line)
{
    auto *card = new TrailerCard(this);
    card->setObjectName(QStringLiteral("trailerRow"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    auto *text = new QVBoxLayout;
    text->setSpacing(4);
    // The curly quotation marks are for display; the clipboard gets the bare quote.
    text->addWidget(wrapping(QStringLiteral("\u201C") + line.quote + QStringLiteral("\u201D"),
                             Font::system(13), Foreground::Primary, card));
    auto *facts = new QHBoxLayout;
    facts->setSpacing(6);
    facts->addWidget(new ThemedLabel(Format::timecode(line.start), Font::withTabularDigits(Font::system(11)),
                                     Foreground::Secondary, card));
    if (present(line.angle))
        facts->addWidget(new AngleTag(*line.angle, card));
    // One item with stretch ends the row either way, so the timecode and tag stay at the left.
    if (present(line.evokes))
        facts->addWidget(new ClampedLabel(*line.evokes, Font::system(11), Foreground::Secondary, 2, card), 1);
    else
        facts->addStretch(1);
    text->addLayout(facts);
    row->addLayout(text, 1);
    auto *copyButton = new CopyButton(card);
    row->addWidget(copyButton, 0, Qt::AlignTop);
    m_copyButtons << copyButton;
    m_copyQuotes << line.quote;
    // The quote is captured by value, because `line` is a reference to the caller's record and the
    // click comes later.
    connect(copyButton, &QAbstractButton::clicked, this, [this, quote = line.quote] { copy(quote); });
    return card;
}

void EpisodeBriefCard::copy(const QString &quote)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(quote);
    // Set before refresh(), which compares each quote with it to move the checkmark.
    m_copied = quote;
    refresh();
}

void EpisodeBriefCard::refresh()
{
    // The button and the summary are created together, so this one check covers both.
    if (m_researchButton) {
        m_researchButton->setText(m_showResearch ? QStringLiteral("Hide the show")
                                                 : QStringLiteral("About the show"));
        // The two wordings differ in length, so the layout has to ask for the size hint again.
        m_researchButton->updateGeometry();
        m_summary->setVisible(m_showResearch);
    }
    if (m_trailerButton) {
        // The count appears just while the list is folded: three lines give "Trailer lines (3)".
        m_trailerButton->setText(m_showTrailer ? QStringLiteral("Hide trailer lines")
                                               : QStringLiteral("Trailer lines (") +
                                                     QString::number(m_copyQuotes.size()) + u')');
        m_trailerButton->updateGeometry();
        m_trailerList->setVisible(m_showTrailer);
    }
    // Compares texts, not positions, so two lines with the same quote both get the checkmark.
    // Before the first copy m_copied is empty and equals no quote. The cast holds because
    // trailerRow() alone fills the list, with CopyButton objects.
    for (int i = 0; i < m_copyButtons.size(); ++i)
        static_cast<CopyButton *>(m_copyButtons.at(i))->setCopied(m_copied == m_copyQuotes.at(i));
}

QStringList EpisodeBriefCard::shownTexts() const
{
    QStringList texts;
    for (QLabel *label : findChildren<QLabel *>()) {
        // isVisibleTo() asks whether the label would show if the card did, so this works before
        // the card is on screen and still leaves out folded parts. Angle tags paint their own text
        // and are no QLabel, so they are not listed.
        if (label->isVisibleTo(this) && !label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

void EpisodeBriefCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintSurface(p, QRectF(rect()), 12, Palette::card, this);
}

} // namespace tavo
