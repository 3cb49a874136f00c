// A client's badge: a rounded square in the client's colour with the first letter of its name.
#pragma once

#include "Records/Workspace.h"

#include <QWidget>

namespace tavo {

class WorkspaceBadge : public QWidget {
    Q_OBJECT
public:
    WorkspaceBadge(const Workspace &client, qreal size, QWidget *parent = nullptr);

    void setWorkspace(const Workspace &client);
    // The upper-cased first letter of the name ("" for an empty name).
    static QString letter(const QString &name);
    // The client's colour; a colour text that does not read as one draws the accent.
    static QColor color(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Workspace m_client;
    qreal m_size;
};

} // namespace tavo
