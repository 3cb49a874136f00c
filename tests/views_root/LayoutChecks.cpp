#include "LayoutChecks.h"

#include "Views/Kit/ClampedLabel.h"
#include "Views/Kit/ElidedLabel.h"
#include "Views/Kit/MoreOptionsToggle.h"
#include "Views/Kit/PlainToolTip.h"
#include "Views/Kit/Tag.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Settings/MoreOptions.h"
#include "Views/Settings/SettingsKit.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextLayout>
#include <QToolTip>

#include <limits>

using namespace tavo;

namespace roottest {

namespace {

constexpr QChar kEllipsis(0x2026);

// Whether hovering `w` shows `whole`: its own tooltip holds the text, it answers the hover with a tooltip of
// its own making, or the nearest parent with a tooltip holds the text.
bool hoverShows(QWidget *w, const QString &whole)
{
    const auto holds = [&whole](const QWidget *at) {
        return at->toolTip().contains(plainToolTip(whole)) || at->toolTip().contains(whole);
    };
    if (!w->toolTip().isEmpty())
        return holds(w);
    QHelpEvent help(QEvent::ToolTip, w->rect().center(), w->mapToGlobal(w->rect().center()));
    QCoreApplication::sendEvent(w, &help);
    if (help.isAccepted())
        return true;
    for (const QWidget *at = w->parentWidget(); at && at->window() == w->window(); at = at->parentWidget()) {
        if (!at->toolTip().isEmpty())
            return holds(at);
    }
    return false;
}

} // namespace

int linesNeeded(const QString &text, const QFont &font, int width)
{
    int lines = 0;
    for (const QString &paragraph : text.split(u'\n')) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
            line.setLineWidth(qMax(1, width));
        layout.endLayout();
        lines += qMax(1, layout.lineCount());
    }
    return lines;
}

bool isControl(const QWidget *w)
{
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w) ||
           qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w);
}

QString outOfRoom(const QWidget *w)
{
    const QWidget *window = w->window();
    QRect r(QPoint(0, 0), w->size());
    const QWidget *at = w;
    while (at != window) {
        r.translate(at->pos());
        const QWidget *parent = at->parentWidget();
        const auto *area =
            qobject_cast<const QAbstractScrollArea *>(parent ? parent->parentWidget() : nullptr);
        const bool viewport = area && area->viewport() == parent;
        QRect room = parent->rect();
        // Scrolled, the page lies above the view as well as below it.
        if (viewport)
            room.setCoords(room.left(), std::numeric_limits<int>::min() / 2, room.right(),
                           std::numeric_limits<int>::max() / 2);
        // A strip made to scroll sideways shows its scroll bar always: its row may be wider than the view.
        const bool sideways = viewport && area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
        if (sideways)
            room.setRight(std::numeric_limits<int>::max() / 2);
        if (!room.contains(r))
            return QStringLiteral("%1 \"%2\" at %3,%4 %5x%6 reaches out of %7 \"%8\" (%9x%10)")
                .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
                .arg(r.x())
                .arg(r.y())
                .arg(r.width())
                .arg(r.height())
                .arg(QString::fromLatin1(parent->metaObject()->className()), parent->objectName())
                .arg(parent->width())
                .arg(parent->height());
        if (viewport) {
            // What shows of it in the view; the rest is a scroll away.
            r.setTop(qMax(r.top(), 0));
            r.setBottom(qMin(r.bottom(), parent->height() - 1));
            if (sideways) {
                r.setLeft(qMax(r.left(), 0));
                r.setRight(qMin(r.right(), parent->width() - 1));
            }
            if (r.isEmpty())
                return {};
        }
        at = parent;
    }
    return {};
}

QString notClickable(QWidget *w)
{
    const QPoint middle = w->rect().center();
    if (!w->visibleRegion().contains(middle))
        return {}; // scrolled out of view: the scroll bar reaches it
    QWidget *window = w->window();
    QWidget *hit = window->childAt(w->mapTo(window, middle));
    if (hit == w || w->isAncestorOf(hit))
        return {};
    return QStringLiteral("%1 \"%2\" lies under %3 \"%4\"")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(),
             hit ? QString::fromLatin1(hit->metaObject()->className()) : QStringLiteral("nothing"),
             hit ? hit->objectName() : QString());
}

QString shortenedBadly(const QLabel *label)
{
    auto *hovered = const_cast<QLabel *>(label);
    const auto *elided = qobject_cast<const ElidedLabel *>(label);
    const QString whole = elided ? elided->fullText() : label->text();
    const QString where = QStringLiteral("label \"%1\" (%2, %3 wide): ")
                              .arg(whole.left(40), label->objectName())
                              .arg(label->width());
    // A name may give way with "…" and a tooltip; a sentence is read, so it shows whole (the label wraps, or
    // the layout gives it room).
    const QString trimmed = whole.trimmed();
    const bool sentence = trimmed.contains(u' ') &&
                          (trimmed.endsWith(u'.') || trimmed.endsWith(u'?') || trimmed.endsWith(u'!'));
    if (elided) {
        if (elided->isElided() && sentence)
            return where + QStringLiteral("a sentence shortened to \"%1\"").arg(elided->text());
        if (elided->isElided() && !elided->text().contains(kEllipsis))
            return where + QStringLiteral("cut without an ellipsis");
        if (elided->isElided() && !hoverShows(hovered, whole))
            return where + QStringLiteral("cut, and no tooltip holds the whole text");
        return {};
    }
    if (const auto *clamped = qobject_cast<const ClampedLabel *>(label)) {
        if (clamped->height() < clamped->heightForWidth(clamped->width()))
            return where + QStringLiteral("%1 high where its lines need %2")
                               .arg(clamped->height())
                               .arg(clamped->heightForWidth(clamped->width()));
        if (clamped->isClamped() && !clamped->shownLines().constLast().endsWith(kEllipsis))
            return where + QStringLiteral("clamped without an ellipsis");
        if (clamped->isClamped() && !hoverShows(hovered, whole))
            return where + QStringLiteral("clamped, and no tooltip holds the whole text");
        return {};
    }
    if (label->textFormat() != Qt::PlainText && Qt::mightBeRichText(whole))
        return {}; // the label's own markup: measured by the label alone
    const QRect text =
        label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    if (!label->wordWrap()) {
        const auto *themed = qobject_cast<const ThemedLabel *>(label);
        const QString shown = themed ? themed->shownText() : label->text();
        int widest = 0;
        for (const QString &line : shown.split(u'\n'))
            widest = qMax(widest, label->fontMetrics().horizontalAdvance(line));
        if (widest > text.width() + 1)
            return where + QStringLiteral("cut at %1 pixels without an ellipsis").arg(text.width());
        if (shown != whole && sentence)
            return where + QStringLiteral("a sentence shortened to \"%1\"").arg(shown);
        if (shown != whole && !shown.contains(kEllipsis))
            return where + QStringLiteral("cut without an ellipsis");
        if (shown != whole && !hoverShows(hovered, whole))
            return where + QStringLiteral("cut, and no tooltip holds the whole text");
        return {};
    }
    const int needed = linesNeeded(whole, label->font(), text.width()) * label->fontMetrics().lineSpacing();
    if (label->heightForWidth(label->width()) < needed || label->height() < needed)
        return where + QStringLiteral("%1 high (asks %2) where its lines need %3")
                           .arg(label->height())
                           .arg(label->heightForWidth(label->width()))
                           .arg(needed);
    return {};
}

QString rowLabelShortened(const QLabel *label)
{
    const auto *themed = qobject_cast<const ThemedLabel *>(label);
    if (!themed || themed->shownText() == themed->text())
        return {};
    for (const QWidget *at = label->parentWidget(); at; at = at->parentWidget()) {
        if (qobject_cast<const MoreOptions *>(at))
            return QStringLiteral("row label \"%1\" (%2 wide) shows \"%3\"")
                .arg(themed->text())
                .arg(label->width())
                .arg(themed->shownText());
    }
    return {};
}

QString promptCut(const QLineEdit *field)
{
    if (field->placeholderText().isEmpty() || !field->text().isEmpty())
        return {};
    // The room QLineEdit draws its prompt in: its contents less its text margins and the two pixels it keeps
    // on either side of the text.
    QStyleOptionFrame option;
    option.initFrom(field);
    option.rect = field->rect();
    option.lineWidth =
        field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QRect contents =
        field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field) - field->textMargins();
    const int room = contents.width() - 2 * 2;
    // Qt's own decision, as the field paints: its eliding compares the prompt's exact width with the room,
    // where the rounded advance can be a fraction of a pixel short and pass a prompt that is cut.
    const QString shown = field->fontMetrics().elidedText(field->placeholderText(), Qt::ElideRight, room);
    if (shown == field->placeholderText())
        return {};
    return QStringLiteral("field \"%1\" (%2, %3 wide) shows its prompt \"%4\" as \"%5\": %6 pixels where it "
                          "needs %7")
        .arg(field->accessibleName(), field->objectName())
        .arg(field->width())
        .arg(field->placeholderText(), shown)
        .arg(room)
        .arg(QFontMetricsF(field->font()).horizontalAdvance(field->placeholderText()));
}

QString drawnTextCutBadly(QWidget *w)
{
    QString whole;
    QString shown;
    if (const auto *tag = qobject_cast<const Tag *>(w)) {
        whole = tag->text();
        shown = tag->shownText();
    } else if (const auto *fitted = qobject_cast<const FittedLabel *>(w)) {
        whole = fitted->text();
        shown = fitted->shownText(fitted->width());
        // A tile's words read whole, on more lines where one is too narrow; only a single word wider than
        // the whole tile may give way.
        const QString where = QStringLiteral("FittedLabel \"%1\" (%2 wide, %3 high)")
                                  .arg(whole.left(40))
                                  .arg(fitted->width())
                                  .arg(fitted->height());
        if (fitted->height() < fitted->heightForWidth(fitted->width()))
            return where +
                   QStringLiteral(" where its lines need %1").arg(fitted->heightForWidth(fitted->width()));
        if (QString(shown).replace(u'\n', u' ') != whole && whole.trimmed().contains(u' '))
            return where + QStringLiteral(" shows \"%1\"").arg(shown);
        shown.replace(u'\n', u' ');
    }
    if (shown == whole)
        return {};
    const QString where = QStringLiteral("%1 \"%2\" (%3 wide) shows \"%4\"")
                              .arg(QString::fromLatin1(w->metaObject()->className()), whole.left(40))
                              .arg(w->width())
                              .arg(shown);
    if (!shown.contains(kEllipsis))
        return where + QStringLiteral(", cut without an ellipsis");
    // The pointer resting on it is delivered where a click goes: a tile's label lets clicks through to it.
    // A part scrolled out of view is scrolled to first, as the user would.
    QWidget *window = w->window();
    const QPoint middle = w->rect().center();
    for (QWidget *at = w->parentWidget(); at && !w->visibleRegion().contains(middle);
         at = at->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(at))
            area->ensureWidgetVisible(w);
    }
    QWidget *hovered = window->childAt(w->mapTo(window, middle));
    if (!hovered)
        hovered = window;
    // Shown at once, not faded in, so that it is there to be read.
    QApplication::setEffectEnabled(Qt::UI_FadeTooltip, false);
    QApplication::setEffectEnabled(Qt::UI_AnimateTooltip, false);
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, hovered->mapFrom(window, w->mapTo(window, middle)),
                    w->mapToGlobal(middle));
    QCoreApplication::sendEvent(hovered, &help);
    const bool holds = QToolTip::isVisible() &&
                       (QToolTip::text().contains(plainToolTip(whole)) || QToolTip::text().contains(whole));
    QToolTip::hideText();
    if (!holds)
        return where + QStringLiteral(", and the tooltip there does not hold the whole text");
    return {};
}

bool settleLayouts(int rounds)
{
    // Counts the layout requests delivered anywhere in a round: a round that delivers none leaves none behind
    // that an earlier round posted, so every layout has heard of every change before it.
    class Requests : public QObject {
    public:
        int seen = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::LayoutRequest)
                ++seen;
            return false;
        }
    } requests;
    QCoreApplication::instance()->installEventFilter(&requests);
    bool settled = false;
    for (int round = 0; round < rounds && !settled; ++round) {
        requests.seen = 0;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        settled = requests.seen == 0;
    }
    QCoreApplication::instance()->removeEventFilter(&requests);
    return settled;
}

int openDisclosures(QWidget *window)
{
    int opened = 0;
    for (bool more = true; more;) {
        more = false;
        for (MoreOptionsToggle *toggle : window->findChildren<MoreOptionsToggle *>()) {
            if (!toggle->isVisible() || toggle->isOpen())
                continue;
            toggle->click();
            settleLayouts();
            ++opened;
            more = true;
        }
    }
    return opened;
}

QStringList layoutProblems(QWidget *window)
{
    QStringList problems;
    const auto add = [&problems](const QString &problem) {
        if (!problem.isEmpty())
            problems.append(problem);
    };
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisible() || w->window() != window)
            continue;
        // Any part that shows reaches no further than its room: a cell, a card or a header cut by the edge
        // is as lost as a button.
        if (!w->size().isEmpty() && !isControl(w) && !qobject_cast<const QLabel *>(w))
            add(outOfRoom(w));
        if (isControl(w)) {
            add(outOfRoom(w));
            add(notClickable(w));
            const auto *button = qobject_cast<const QAbstractButton *>(w);
            if (button && !button->text().isEmpty() && button->width() < button->minimumSizeHint().width())
                add(QStringLiteral("button \"%1\" (%2) is %3 wide where it needs %4")
                        .arg(button->text(), button->objectName())
                        .arg(button->width())
                        .arg(button->minimumSizeHint().width()));
            // A button whose text wraps needs the height of all its lines at the width it got.
            if (button && !button->text().isEmpty() && button->hasHeightForWidth() &&
                button->height() < button->heightForWidth(button->width()))
                add(QStringLiteral("button \"%1\" (%2) is %3 high where its lines need %4")
                        .arg(button->text().left(40), button->objectName())
                        .arg(button->height())
                        .arg(button->heightForWidth(button->width())));
            if (const auto *field = qobject_cast<const QLineEdit *>(w))
                add(promptCut(field));
        }
        if (const auto *label = qobject_cast<const QLabel *>(w); label && !label->text().isEmpty()) {
            add(shortenedBadly(label));
            add(rowLabelShortened(label));
            add(outOfRoom(label));
        }
        add(drawnTextCutBadly(w));
    }
    return problems;
}

} // namespace roottest
