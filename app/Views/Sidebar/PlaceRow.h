// One row of the sidebar: a symbol, a title and, at the trailing end, a count on a capsule or, while the
// pointer is over an unselected row without a count, the shortcut's key cap. Clicking goes to the row's
// screen.
#pragma once

#include "NavigationScreen.h"

#include <QAbstractButton>

namespace tavo {

class KeyCap;

class PlaceRow : public QAbstractButton {
    Q_OBJECT
public:
    struct Spec {
        Screen screen;
        QString title;
        QString symbol;
        QString key; // the digit of the shortcut
        bool urgent = false;
    };
    explicit PlaceRow(Spec spec, QWidget *parent = nullptr);

    const Spec &spec() const { return m_spec; }
    void setCount(qint64 count);
    qint64 count() const { return m_count; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    bool isHovering() const { return m_hovering; }
    // Whether the key cap shows now: no count, hovered, not selected.
    bool showsKeyCap() const;
    // What the count capsule is drawn with now.
    QColor countTextColor() const;
    QColor countFillColor() const;
    // The tooltip: the title, two spaces and the shortcut as this platform writes it.
    static QString tooltipFor(const Spec &spec);
    // What screen readers read: the title, with ", " and the count when there is one.
    static QString accessibleNameFor(const QString &title, qint64 count);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void refresh();

    Spec m_spec;
    qint64 m_count = 0;
    bool m_selected = false;
    bool m_hovering = false;
    KeyCap *m_keyCap;
};

} // namespace tavo
