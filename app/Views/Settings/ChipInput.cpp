/*
 * Typed text becomes removable chips laid out in one flow, with the typing field as the last item.
 * m_tokens holds the list as given, duplicates included, while m_chips holds one widget per
 * distinct text. Return or a comma leads to commit and a chip's button leads to remove; both go
 * through write, which updates the chips with setTokens before it emits tokensEdited. An embedder
 * that calls setTokens itself gets the same update without the signal. Whether a piece is accepted
 * is decided in appended alone.
 */
#include "ChipInput.h"

#include "Common/Graphemes.h"
#include "LeadingFlow.h"
#include "Views/Icons.h"
#include "Views/Kit/KeyedRemoval.h"
#include "Views/Kit/Surface.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace tavo {

namespace {

// The typing field: Return commits here and goes no further.
class ChipField : public QLineEdit {
public:
    ChipField(ChipInput *input, QWidget *parent) : QLineEdit(parent), m_input(input) {}

    // Wide enough for the whole placeholder, whose end says how to add a chip.
    QSize sizeHint() const override
    {
        // The hint is the largest of the base hint, the minimum width set by ChipInput and the
        // full placeholder. It moves with the placeholder, which is why updatePrompt calls
        // updateGeometry after changing the text.
        QSize size = QLineEdit::sizeHint();
        const QMargins margins = textMargins() + contentsMargins();
        // The line edit's own inner margin, two pixels a side, and room for the cursor.
        const int placeholder =
            fontMetrics().horizontalAdvance(placeholderText()) + margins.left() + margins.right() + 2 * 2 + 2;
        size.setWidth(std::max({size.width(), minimumWidth(), placeholder}));
        return size;
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Neither Return nor the keypad's Enter reaches QLineEdit, so this field does not emit
        // returnPressed for them; listen to tokensEdited instead.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            m_input->commit();
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

private:
    ChipInput *m_input;
};

// A chip: the token and a remove button on the accent at 14 % in a capsule.
class Chip : public QWidget {
public:
    explicit Chip(const QString &token, QWidget *parent) : QWidget(parent)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(9, 4, 9, 4);
        layout->setSpacing(5);
        auto *text = new ThemedLabel(token, Font::system(12.5, QFont::Medium), Foreground::Primary, this);
        layout->addWidget(text, 0, Qt::AlignVCenter);
        remove = new QToolButton(this);
        remove->setAutoRaise(true);
        remove->setIcon(Icons::icon(u"xmark", Foreground::Secondary));
        remove->setIconSize(QSize(8, 8));
        remove->setFixedSize(12, 12);
        remove->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
        remove->setAccessibleName(QStringLiteral("Remove ") + token);
        remove->setCursor(Qt::PointingHandCursor);
        layout->addWidget(remove, 0, Qt::AlignVCenter);
    }

    // Public so that makeChip can connect it and removeButton can hand it out.
    QToolButton *remove;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Half the height as the radius keeps the ends fully round whatever height the font gives
        // the chip.
        const qreal r = height() / 2.0;
        path.addRoundedRect(QRectF(rect()), r, r);
        painter.fillPath(path, Palette::withOpacity(Palette::mark.resolved(this), 0.14));
    }
};

bool containsIgnoringCase(const QStringList &list, const QString &text)
{
    return std::any_of(list.cbegin(), list.cend(),
                       [&](const QString &t) { return t.compare(text, Qt::CaseInsensitive) == 0; });
}

} // namespace

std::optional<QStringList> ChipInput::appended(const QStringList &tokens, const QString &raw)
{
    // Trimming comes before the cut, so leading spaces do not use up the 80 characters. With 11
    // tokens a piece is still appended and fills the list; with 12 it is refused.
    const QString piece = Graphemes::prefix(raw.trimmed(), maxCharacters);
    if (piece.isEmpty() || containsIgnoringCase(tokens, piece) || tokens.size() > maxTokens - 1)
        return std::nullopt;
    QStringList list = tokens;
    list.append(piece);
    return list;
}

// Works out the same steps as commit without touching a widget. With "Tax" stored and "tax,
// Loans,,VAT" typed, "tax" is skipped as a duplicate and the writes are [Tax, Loans] and then
// [Tax, Loans, VAT].
QList<QStringList> ChipInput::commitWrites(const QStringList &tokens, const QString &typed)
{
    QList<QStringList> writes;
    QStringList list = tokens;
    for (const QString &raw : typed.split(u',', Qt::SkipEmptyParts)) {
        if (std::optional<QStringList> next = appended(list, raw)) {
            list = *next;
            writes.append(list);
        }
    }
    return writes;
}

ChipInput::ChipInput(const QString &placeholder, QWidget *parent) : QWidget(parent), m_placeholder(placeholder)
{
    m_flow = new LeadingFlow(6, this);
    m_flow->setContentsMargins(10, 4, 10, 4);
    // The field takes the rest of its row, and a click anywhere else on the surface types into it too.
    m_flow->setLastFills(true);
    setCursor(Qt::IBeamCursor);
    m_field = new ChipField(this, this);
    m_field->setFrame(false);
    m_field->setFont(Font::bodyText());
    m_field->setMinimumWidth(180);
    m_field->setTextMargins(0, 2, 0, 2);
    // A transparent base lets the surface drawn in paintEvent show behind the text.
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(palette);
    m_field->setAccessibleName(placeholder);
    m_flow->addWidget(m_field);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // textEdited fires for the user's edits and not for clear(), so the clear inside commit does
    // not re-enter this handler. A lone comma adds nothing and only empties the field.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        // Typed or pasted text with a comma commits at once.
        if (text.contains(u','))
            commit();
    });
    updatePrompt();
}

void ChipInput::setTokens(const QStringList &tokens)
{
    // The chips are counted against a set because a list such as [a, a] has two tokens but one
    // chip. An embedder that answers tokensEdited by passing the same list back ends here, without
    // a new layout.
    if (tokens == m_tokens && m_chips.size() == QSet<QString>(tokens.cbegin(), tokens.cend()).size())
        return;
    m_tokens = tokens;
    // Chips are kept by their text; tokens gone lose their chip.
    const QSet<QString> wanted(tokens.cbegin(), tokens.cend());
    // Erasing during the walk needs the iterator that erase returns. Once out of the hash, a chip
    // is no longer found by removeButton.
    for (auto it = m_chips.begin(); it != m_chips.end();) {
        if (!wanted.contains(it.key())) {
            KeyedRemoval::remove(it.value());
            it = m_chips.erase(it);
        } else {
            ++it;
        }
    }
    relayout();
    updatePrompt();
}

QList<QWidget *> ChipInput::chips() const
{
    QList<QWidget *> list;
    // Read from the flow because the hash keeps no order.
    for (int i = 0; i < m_flow->count(); ++i) {
        QWidget *w = m_flow->itemAt(i)->widget();
        if (w && w != m_field)
            list.append(w);
    }
    return list;
}

QAbstractButton *ChipInput::removeButton(const QString &token) const
{
    // The cast holds because makeChip, which builds a Chip, is the one source of these values. An
    // unknown token gives null, and the match is case-sensitive, unlike the duplicate check.
    auto *chip = static_cast<Chip *>(m_chips.value(token));
    return chip ? chip->remove : nullptr;
}

void ChipInput::commit()
{
    // The text is read, then cleared, before the first write, so a slot on tokensEdited already
    // finds the field empty.
    const QString typed = m_field->text();
    m_field->clear();
    for (const QString &raw : typed.split(u',', Qt::SkipEmptyParts)) {
        // Each append is written against the list the previous write left.
        if (std::optional<QStringList> next = appended(m_tokens, raw))
            write(*next);
    }
}

void ChipInput::write(const QStringList &tokens)
{
    // The list is stored before the signal, so a slot that calls tokens() reads the new one.
    setTokens(tokens);
    Q_EMIT tokensEdited(tokens);
}

void ChipInput::remove(const QString &token)
{
    QStringList list = m_tokens;
    // Removes every stored copy, since a repeated token has only the one chip to click.
    list.removeAll(token);
    write(list);
}

QWidget *ChipInput::makeChip(const QString &token)
{
    auto *chip = new Chip(token, this);
    connect(chip->remove, &QToolButton::clicked, this, [this, token] { remove(token); });
    return chip;
}

void ChipInput::relayout()
{
    // Deleting a layout item leaves its widget alive, so the kept chips and the field, with its
    // text, go back into the flow below.
    while (m_flow->count() > 0)
        delete m_flow->takeAt(0);
    QSet<QString> placed;
    for (const QString &token : std::as_const(m_tokens)) {
        if (placed.contains(token))
            continue; // a token stored twice shows one chip
        placed.insert(token);
        // The lookup inserts a null entry for a new token and the reference fills it in place.
        // makeChip must not touch m_chips, or the reference could dangle.
        QWidget *&chip = m_chips[token];
        if (!chip)
            chip = makeChip(token);
        m_flow->addWidget(chip);
        // A child created under a parent that is already visible stays hidden until it is shown.
        chip->show();
    }
    // The field has to go in last, because setLastFills gives the rest of the row to the last
    // item.
    m_flow->addWidget(m_field);
    m_flow->invalidate();
    updateGeometry();
}

void ChipInput::updatePrompt()
{
    const QString prompt = m_tokens.isEmpty() ? m_placeholder : QStringLiteral("Add another");
    if (m_field->placeholderText() == prompt)
        return;
    m_field->setPlaceholderText(prompt);
    m_field->updateGeometry();
    m_flow->invalidate();
}

void ChipInput::mousePressEvent(QMouseEvent *event)
{
    // Between and beside the chips: the whole surface is the field.
    m_field->setFocus(Qt::MouseFocusReason);
    // Moves the cursor to the end without selecting, so typing continues the present text instead
    // of replacing it.
    m_field->end(false);
    event->accept();
}

void ChipInput::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintSurface(painter, QRectF(rect()), 10, Palette::fill, this);
}

} // namespace tavo
