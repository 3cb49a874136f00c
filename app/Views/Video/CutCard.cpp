/*
 * Shows a cut's request as a line of text above a row of chips. setOptions() takes the options and
 * the client, and chooses the symbol, weight, colour and wrapping by whether there is a brief. A
 * brief is set once and left to wrap. The strategy line goes through fitLine(), which runs again
 * whenever the label is resized or its font changes, since the length that fits depends on both.
 */
#include "CutCard.h"

#include "VideoPageRules.h"
#include "Views/Icons.h"
#include "Views/Kit/PlainToolTip.h"
#include "Views/Kit/Surface.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Settings/SummaryChips.h"
#include "Views/Theme.h"

#include <QEvent>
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
    m_line->installEventFilter(this);
    column->addWidget(m_line);
    m_chips = new SummaryChips({}, Qt::AlignLeading, this);
    column->addWidget(m_chips);
    row->addLayout(column, 1);
}

void CutCard::setOptions(const JobOptions &options, const std::optional<Workspace> &client)
{
    const bool briefed = !VideoPage::cutBrief(options).isEmpty();
    m_symbol->setSymbol(VideoPage::cutSymbol(options));
    m_line->setFont(Font::system(13, briefed ? QFont::Medium : QFont::Normal));
    m_line->setForeground(briefed ? Foreground::Primary : Foreground::Secondary);
    // A brief is the user's own words and is read whole, over as many lines as it takes; the line that names
    // the client's strategy stays one line, whatever length of name the client was given.
    m_line->setWordWrap(briefed);
    // Both fields are set before fitLine() reads them. With a brief the flag is false, so a later
    // resize leaves the brief alone instead of writing the strategy line over it.
    m_namesStrategy = !briefed;
    m_client = client;
    if (briefed) {
        m_line->setToolTip(QString());
        m_line->setText(VideoPage::cutLine(options, client));
    } else {
        fitLine();
    }
    m_chips->setItems(SummaryChips::items(options.strategy, options.brand));
}

void CutCard::fitLine()
{
    if (!m_namesStrategy)
        return;
    const QString whole = VideoPage::cutLine(JobOptions{}, m_client);
    const QString shown =
        VideoPage::strategyLine(m_client, m_line->fontMetrics(), m_line->contentsRect().width());
    // The whole line is offered as a tooltip only when the shown one was shortened.
    m_line->setToolTip(shown == whole ? QString() : plainToolTip(whole));
    // A new text can change the layout and so bring another resize event; writing only a text that
    // differs lets that settle.
    if (m_line->text() != shown)
        m_line->setText(shown);
}

bool CutCard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_line && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
        fitLine();
    // The filter only watches: the event still reaches the label.
    return QWidget::eventFilter(watched, event);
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
