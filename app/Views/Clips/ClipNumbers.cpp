/*
 * Builds three pairs of symbol and label once, then only changes their texts and visibility.
 * `setClip` matches the texts of `ClipTexts::numbers` to the pairs by position, and `shownTexts`
 * reads back the pairs that are not hidden.
 */
#include "ClipNumbers.h"

#include "ClipTexts.h"
#include "Views/Icons.h"
#include "Views/Kit/ThemedLabel.h"

#include <QHBoxLayout>

namespace tavo {

ClipNumbers::ClipNumbers(const Clip &clip, qreal size, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    // Tabular digits share one width, so a changed digit does not shift the items after it.
    const QFont font = Font::withTabularDigits(Font::system(size));
    for (const char16_t *symbol : {u"timer", u"film", u"star"}) {
        auto *item = new QWidget(this);
        auto *label = new QHBoxLayout(item);
        label->setContentsMargins(0, 0, 0, 0);
        label->setSpacing(4);
        label->addWidget(new SymbolView(QString::fromUtf16(symbol), size, Foreground::Secondary, item));
        auto *text = new ThemedLabel(QString(), font, Foreground::Secondary, item);
        label->addWidget(text);
        row->addWidget(item);
        m_items.append(item);
        m_labels.append(text);
    }
    row->addStretch(1);
    setToolTip(QStringLiteral("Length, where it starts in the video, and how strong the moment scored"));
    setClip(clip);
}

void ClipNumbers::setClip(const Clip &clip)
{
    const QStringList texts = ClipTexts::numbers(clip);
    // With two texts the timer and film pairs are filled and the star is hidden and emptied; a
    // fourth text would have no pair and be dropped.
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        m_items[i]->setVisible(i < texts.size());
        m_labels[i]->setText(i < texts.size() ? texts[i] : QString());
    }
}

QStringList ClipNumbers::shownTexts() const
{
    QStringList texts;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (!m_items[i]->isHidden())
            texts.append(m_labels[i]->text());
    }
    return texts;
}

} // namespace tavo
