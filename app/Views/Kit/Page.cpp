/*
 * Builds a scroll area whose canvas holds one column of limited width, with a header row above a
 * content layout. Actions join the header and content blocks stack below it, both in the order
 * they are added. The widgets handed in become children of the page's own, so they are destroyed
 * with it.
 */
#include "Page.h"

#include "ScreenTitle.h"
#include "Views/Theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tavo {

Page::Page(const QString &title, const std::optional<QString> &subtitle, int width, QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);

    auto *canvas = new QWidget;
    canvas->setAutoFillBackground(false);
    auto *canvasRows = new QVBoxLayout(canvas);
    canvasRows->setContentsMargins(0, 0, 0, 0);
    auto *canvasRow = new QHBoxLayout;
    canvasRow->setContentsMargins(0, 0, 0, 0);
    canvasRows->addLayout(canvasRow);
    // Takes the spare height, so a short page stays at the top.
    canvasRows->addStretch(1);

    m_column = new QWidget(canvas);
    m_column->setMaximumWidth(width);
    m_column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // With the only nonzero stretch the column grows first, up to its maximum: for a `width` of
    // 700, a 1000 wide viewport gives it 700 and leaves 300 over.
    canvasRow->addWidget(m_column, 1);
    // Past `width` the spare room stays on the trailing side.
    canvasRow->addStretch(0);

    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(32, 24, 32, 32);
    column->setSpacing(24);

    auto *header = new QHBoxLayout;
    header->setSpacing(16);
    m_title = new ScreenTitle(title, subtitle, m_column);
    header->addWidget(m_title, 1, Qt::AlignBottom);
    m_actions = new QWidget(m_column);
    m_actionsLayout = new QHBoxLayout(m_actions);
    m_actionsLayout->setContentsMargins(0, 0, 0, 0);
    m_actionsLayout->setSpacing(8);
    m_actions->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setControlSize(m_actions, ControlSize::Large);
    header->addWidget(m_actions, 0, Qt::AlignBottom);
    column->addLayout(header);

    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(24);
    column->addLayout(m_content);

    // Comes last because QScrollArea needs the widget's layout in place before it is set.
    setWidget(canvas);
}

void Page::addAction(QWidget *action)
{
    action->setParent(m_actions);
    action->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_actionsLayout->addWidget(action, 0, Qt::AlignVCenter);
    // Applied again for each action, as the constructor's call ran while the row was still empty.
    setControlSize(m_actions, ControlSize::Large);
}

void Page::addContent(QWidget *content)
{
    m_content->addWidget(content);
}

} // namespace tavo
