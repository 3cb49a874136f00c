// A page of the main area that is not built yet: its title and a paragraph that names what will be there.
#pragma once

#include <QWidget>

class QVBoxLayout;

namespace tavo {

class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    PlaceholderPage(const QString &title, const QString &text, QWidget *parent = nullptr);
    // Room under the title for what the page already has (the library's paste-link bar).
    void addContent(QWidget *content);

private:
    QVBoxLayout *m_column;
};

} // namespace tavo
