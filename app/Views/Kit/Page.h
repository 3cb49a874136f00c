// The frame of a full page in the main window's detail area: a vertical scroll view holding one column, at
// most `width` wide and kept at the top leading corner, with a header row (the page title, and the page's
// actions at the trailing end) over the page's content.
#pragma once

#include <QScrollArea>

#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace tavo {

class ScreenTitle;

class Page : public QScrollArea {
    Q_OBJECT
public:
    Page(const QString &title, const std::optional<QString> &subtitle, int width, QWidget *parent = nullptr);

    // Adds a header action (shown at the large control size, never squeezed).
    void addAction(QWidget *action);
    // Adds a block to the page's content, under the header and the blocks added before.
    void addContent(QWidget *content);
    QVBoxLayout *contentLayout() const { return m_content; }
    ScreenTitle *title() const { return m_title; }
    QWidget *column() const { return m_column; }

private:
    QWidget *m_column;
    ScreenTitle *m_title;
    QWidget *m_actions;
    QHBoxLayout *m_actionsLayout;
    QVBoxLayout *m_content;
};

} // namespace tavo
