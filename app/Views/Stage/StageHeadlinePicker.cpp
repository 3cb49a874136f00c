/*
 * Offers up to four headlines as radio-like rows above a field for writing one's own. Both a
 * clicked row and a submitted text go into the unsaved edit through the draft binding, and the
 * rows are rebuilt when the binding reports a change, so a written headline shows up as the row
 * that is on. The static functions decide which texts are offered and accepted; the widgets only
 * present them. Without a binding the rows still show, but choosing one has no effect.
 */
#include "StageHeadlinePicker.h"

#include "Common/Graphemes.h"
#include "StageDraftBinding.h"
#include "StageStyle.h"
#include "Views/Icons.h"
#include "Views/Kit/Accessibility.h"
#include "Views/Kit/KeyedRemoval.h"
#include "Views/Kit/ThemedLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tavo {

namespace {

constexpr qreal kRadio = 15;
constexpr int kPickerPadX = 16;
constexpr int kPickerPadY = 12;

QFont rowFont(bool on)
{
    return Font::system(14, on ? QFont::DemiBold : QFont::Medium);
}

// Draws the write row's surface, which follows its field's focus.
class WriteRow : public QWidget {
public:
    // The field is only observed. Its focus changes do not repaint this widget, so the picker's
    // event filter asks for that.
    WriteRow(QLineEdit *field, QWidget *parent) : QWidget(parent), m_field(field) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool writing = m_field->hasFocus();
        const QRectF r = QRectF(rect());
        p.setPen(Qt::NoPen);
        p.setBrush((writing ? StageStyle::fillStrong : StageStyle::fill).resolved(this));
        p.drawRoundedRect(r, 12, 12);
        if (writing)
            strokeInside(p, r, 12, Palette::withOpacity(Palette::mark.resolved(this), 0.7), 1.5);
        else
            strokeInside(p, r, 12, StageStyle::hairline.resolved(this), 1);
    }

private:
    QLineEdit *m_field;
};

} // namespace

// ---- StageHeadlineRow

StageHeadlineRow::StageHeadlineRow(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Reachable by Tab, but a click does not move the keyboard focus here.
    setFocusPolicy(Qt::TabFocus);
    m_label = new ThemedLabel(QString(), rowFont(false), StageStyle::quiet, this);
    m_label->setWordWrap(true);
    // Lets clicks on the text fall through to the button, which the label covers for the most
    // part.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QHBoxLayout(this);
    // The left margin is 16 + 15 + 12 = 43: padding, the radio mark painted by hand, and the gap
    // before the text.
    layout->setContentsMargins(kPickerPadX + int(kRadio) + 12, kPickerPadY, kPickerPadX, kPickerPadY);
    layout->addWidget(m_label, 1);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // A long headline wraps, so the row's height depends on the width it is given.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void StageHeadlineRow::setHeadline(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_label->setText(text);
    setAccessibleName(text);
    updateGeometry();
}

void StageHeadlineRow::setOn(bool on)
{
    // An empty label is let through even when the state is the same, so a row without text still
    // gets its look applied.
    if (on == m_on && !m_label->text().isEmpty())
        return;
    m_on = on;
    m_label->setFont(rowFont(on));
    static_cast<ThemedLabel *>(m_label)->setForeground(on ? StageStyle::text : StageStyle::quiet);
    Accessibility::setSelected(this, on);
    // The heavier font of a chosen row is wider and can wrap onto another line.
    updateGeometry();
    update();
}

void StageHeadlineRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    const QColor mark = Palette::mark.resolved(this);
    p.setPen(Qt::NoPen);
    p.setBrush(m_on ? Palette::withOpacity(mark, 0.12) : StageStyle::fill.resolved(this));
    p.drawRoundedRect(r, 12, 12);
    if (m_on)
        strokeInside(p, r, 12, mark, 1.5);
    else
        strokeInside(p, r, 12, StageStyle::hairline.resolved(this), 1);

    // The mark sits level with the first line: its centre 4.5 above the text's first baseline.
    const qreal baseline = m_label->geometry().top() + QFontMetricsF(m_label->font()).ascent();
    // With the label's top at 12 and an ascent of 14, the baseline is 26, the centre 21.5 and the
    // circle's top 14.
    const QRectF radio(kPickerPadX, baseline - 4.5 - kRadio / 2, kRadio, kRadio);
    strokeInside(p, radio, kRadio / 2, m_on ? mark : StageStyle::ghost.resolved(this), 1.25);
    if (m_on) {
        p.setPen(Qt::NoPen);
        p.setBrush(mark);
        // Insetting the circle of 15 by 3.5 on each side leaves a dot 8 across.
        p.drawEllipse(radio.adjusted(3.5, 3.5, -3.5, -3.5));
    }
}

// ---- StageHeadlineField

StageHeadlineField::StageHeadlineField(QWidget *parent) : QLineEdit(parent)
{
    setFrame(false);
    setPlaceholderText(QStringLiteral("Write your own"));
    setFont(Font::system(14, QFont::Medium));
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
}

void StageHeadlineField::keyPressEvent(QKeyEvent *event)
{
    // The base class goes first, since it emits `returnPressed`, which submits the text. Accepting
    // the event afterwards keeps Enter from travelling on to the parent widgets, where it could
    // trigger a default button.
    QLineEdit::keyPressEvent(event);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        event->accept();
}

// ---- StageHeadlinePicker

QStringList StageHeadlinePicker::options(const Clip &clip, const std::optional<QString> &chosen)
{
    // A clip without headlines offers its title alone.
    QStringList list = clip.headlines ? QStringList(*clip.headlines) : QStringList{clip.title};
    // Looked for among the first four only: a chosen headline further down would be cut off below with no
    // row on.
    if (chosen && !list.mid(0, 4).contains(*chosen))
        list.prepend(*chosen);
    // With headlines A to E and E chosen, the list becomes E, A, B, C, D, E and is cut to E, A, B,
    // C. With B chosen it stays A, B, C, D, so a visible choice does not jump to the top.
    if (list.size() >= 5)
        list = list.mid(0, 4);
    return list;
}

QString StageHeadlinePicker::cleaned(QStringView typed)
{
    // Trims the ends and turns each inner run of white space, line breaks included, into one
    // space.
    return typed.toString().simplified();
}

std::optional<QString> StageHeadlinePicker::submitted(QStringView typed, const std::optional<QString> &chosen)
{
    // Cleaned before it is cut, so surplus spaces do not use up the limit. Cutting by graphemes
    // keeps an emoji or accented letter made of several code points whole.
    const QString text = Graphemes::prefix(cleaned(typed), kLimit);
    // Nothing is submitted for blank input or for the headline already chosen, which would cost an
    // undo step without a change.
    if (text.isEmpty() || (chosen && *chosen == text))
        return std::nullopt;
    return text;
}

StageHeadlinePicker::StageHeadlinePicker(const Clip &clip, StageDraftBinding *draft, QWidget *parent)
    : QWidget(parent), m_clip(clip), m_draft(draft)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    // Created without a parent; adding it to the write row's layout below makes it that row's
    // child.
    m_field = new StageHeadlineField;
    m_writeRow = new WriteRow(m_field, this);
    m_writeRow->setFixedHeight(44);
    auto *write = new QHBoxLayout(m_writeRow);
    write->setContentsMargins(kPickerPadX, 0, kPickerPadX, 0);
    write->setSpacing(12);
    auto *pencil = new SymbolView(QStringLiteral("square.and.pencil"), 12, StageStyle::faint);
    pencil->setWeight(QFont::Medium);
    pencil->setFixedWidth(16);
    write->addWidget(pencil);
    write->addWidget(m_field, 1);
    layout->addWidget(m_writeRow);
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::returnPressed, this, &StageHeadlinePicker::submit);

    if (m_draft)
        connect(m_draft, &StageDraftBinding::changed, this, &StageHeadlinePicker::refresh);
    refresh();
}

void StageHeadlinePicker::setClip(const Clip &clip)
{
    if (clip == m_clip)
        return;
    m_clip = clip;
    refresh();
}

bool StageHeadlinePicker::eventFilter(QObject *watched, QEvent *event)
{
    // Only triggers the repaint; the event is passed on, so the field still handles its focus
    // itself.
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_writeRow->update();
    return QWidget::eventFilter(watched, event);
}

void StageHeadlinePicker::refresh()
{
    const std::optional<QString> chosen = m_draft ? m_draft->draft().headline : std::nullopt;
    const QStringList options = StageHeadlinePicker::options(m_clip, chosen);
    // Rows are kept by their text, so a row that stays keeps its place in the focus chain.
    QList<StageHeadlineRow *> pool = m_rows;
    QList<StageHeadlineRow *> rows;
    for (const QString &text : options) {
        auto same =
            std::find_if(pool.begin(), pool.end(), [&](auto *row) { return row->headline() == text; });
        StageHeadlineRow *row = nullptr;
        if (same != pool.end()) {
            row = *same;
            // Taking the row out means that two equal headlines get a row each instead of sharing
            // one.
            pool.erase(same);
        } else {
            row = new StageHeadlineRow(this);
            row->setHeadline(text);
            // A row's text is set once and stays, so the click can read it from the row itself.
            connect(row, &QAbstractButton::clicked, this, [this, row] { choose(row->headline()); });
        }
        row->setOn(chosen && *chosen == text);
        rows.append(row);
    }
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    for (StageHeadlineRow *gone : pool) {
        KeyedRemoval::remove(gone); // it may be the row whose click led here
    }
    // Puts row i at layout position i, which keeps the write row behind them all. A new row has
    // index -1 and is inserted; a row already in place is not touched.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (layout->indexOf(rows[i]) != i) {
            layout->removeWidget(rows[i]);
            layout->insertWidget(int(i), rows[i]);
        }
    }
    m_rows = rows;
}

void StageHeadlinePicker::choose(const QString &text)
{
    // Clicking the row that is on must not record an undo step.
    if (!m_draft || m_draft->draft().headline == text)
        return; // the row that is on
    m_draft->change([&](StageDraft &draft) { draft.headline = text; });
}

void StageHeadlinePicker::submit()
{
    if (m_draft) {
        // The current headline is read from the draft at this moment, so the comparison also
        // respects an undo or another panel's change made while typing.
        if (const auto text = submitted(m_field->text(), m_draft->draft().headline))
            m_draft->change([&](StageDraft &draft) { draft.headline = *text; });
    }
    // Runs whether or not a headline was written: Enter on a blank or unchanged text still empties
    // the field, gives up the focus and reports that the field was left.
    m_field->clear();
    m_field->clearFocus();
    Q_EMIT fieldLeft();
}

} // namespace tavo
