/*
 * Puts a view, a one-pixel divider and a fixed-width holder for the panel in a row without gaps,
 * where only the view stretches. Presenting or dismissing the panel shows or hides the divider and
 * the holder together, and the row gives the freed room to the view.
 */
#include "SidePanel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tavo {

SidePanel::SidePanel(QWidget *view, QWidget *panel, int width, bool presented, QWidget *parent)
    : QWidget(parent), m_view(view), m_panel(panel)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(view, 1);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedWidth(1);
    m_divider = divider;
    row->addWidget(m_divider);

    m_holder = new QWidget(this);
    m_holder->setAutoFillBackground(true);
    m_holder->setBackgroundRole(QPalette::Window);
    auto *holderLayout = new QVBoxLayout(m_holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->addWidget(panel);
    m_holder->setFixedWidth(width);
    m_holder->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    row->addWidget(m_holder);

    // Starts from the opposite state, so that setPresented gets past its test for no change and
    // sets the visibility of both widgets.
    m_presented = !presented;
    setPresented(presented);
}

void SidePanel::setPresented(bool presented)
{
    if (presented == m_presented)
        return;
    m_presented = presented;
    m_divider->setVisible(presented);
    m_holder->setVisible(presented);
}

void SidePanel::setPanelWidth(int width)
{
    m_holder->setFixedWidth(width);
}

} // namespace tavo
