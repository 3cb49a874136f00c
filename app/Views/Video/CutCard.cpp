#include "CutCard.h"

#include "VideoPageRules.h"
#include "Views/Icons.h"
#include "Views/Kit/Surface.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Settings/SummaryChips.h"
#include "Views/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tavo {

CutCard::CutCard(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("cutCard"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    m_symbol = new SymbolView(QStringLiteral("slider.horizontal.3"), 18, Foreground(Palette::markText), this);
    m_symbol->setFixedWidth(18);
    m_symbol->setContentsMargins(0, 1, 0, 0);
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(8);
    m_line = new ThemedLabel(QString(), Font::system(13), Foreground::Secondary, this);
    m_line->setObjectName(QStringLiteral("cutLine"));
    m_line->setWordWrap(true);
    column->addWidget(m_line);
    m_chips = new SummaryChips({}, Qt::AlignLeading, this);
    column->addWidget(m_chips);
    row->addLayout(column, 1);
}

void CutCard::setOptions(const JobOptions &options, const std::optional<Workspace> &client)
{
    const bool briefed = !VideoPage::cutBrief(options).isEmpty();
    m_symbol->setSymbol(VideoPage::cutSymbol(options));
    m_line->setText(VideoPage::cutLine(options, client));
    m_line->setFont(Font::system(13, briefed ? QFont::Medium : QFont::Normal));
    m_line->setForeground(briefed ? Foreground::Primary : Foreground::Secondary);
    m_chips->setItems(SummaryChips::items(options.strategy, options.brand));
}

QString CutCard::symbol() const
{
    return m_symbol->symbol();
}

void CutCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintSurface(painter, QRectF(rect()), 12, Palette::card, this);
}

} // namespace tavo
