// A view with a panel beside it at its trailing edge: while the panel is presented, a divider and the panel,
// exactly `width` wide and the full height, on the window background; the view takes the rest.
#pragma once

#include <QWidget>

namespace tavo {

class SidePanel : public QWidget {
    Q_OBJECT
public:
    SidePanel(QWidget *view, QWidget *panel, int width, bool presented = false, QWidget *parent = nullptr);

    bool isPresented() const { return m_presented; }
    void setPresented(bool presented);
    void setPanelWidth(int width);

    QWidget *view() const { return m_view; }
    QWidget *panel() const { return m_panel; }

private:
    QWidget *m_view;
    QWidget *m_divider;
    QWidget *m_holder;
    QWidget *m_panel;
    bool m_presented = false;
};

} // namespace tavo
