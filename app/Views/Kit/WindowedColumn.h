// A column of rows kept by key, of which only those in and near the part of the enclosing scroll area that
// is on screen exist as widgets: a list of thousands costs the rows a window shows, not the rows behind
// them, to open, to update and to keep. The column is as tall as all its rows; a row not yet made counts at
// the height its made neighbours had (rows of one list are alike), and once made, at its own. Rows are
// updated in place while they stay, so a row's focus, open menu or typed text survives a new list; a row
// scrolled out of reach goes (unless it holds the focus) and is made again when it comes back.
//
// While hidden it makes no row; asked for its rows then, or shown without a scroll area around it, it makes
// those of a screen's height from the top, as a list that has not been scrolled shows them.
//
// Screen readers hear it as a list of all its rows, made or not: each row is a list item at its index, a
// made row as its widget, one not made as an item of its own that stands in for it.
#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;

namespace tavo {

class WindowedColumn : public QWidget {
    Q_OBJECT
public:
    // Makes the row at `index` of the keys last set, as a child of `parent`.
    using Make = std::function<QWidget *(qsizetype index, QWidget *parent)>;
    // Brings a made row up to date with the row at `index` of the keys last set (its key is the same).
    using Update = std::function<void(QWidget *row, qsizetype index)>;
    // What a screen reader reads for the row at `index` of the keys last set.
    using Name = std::function<QString(qsizetype index)>;

    WindowedColumn(int spacing, Make make, Update update, QWidget *parent = nullptr);

    // The rows, by key, in order: a made row whose key stays is updated, one whose key went is removed.
    void setKeys(const QStringList &keys);
    const QStringList &keys() const { return m_keys; }
    // Gives every row, made or not, its name for screen readers.
    void setRowName(Name name);
    // The rows that exist as widgets, in the column's order (first made from the top when the column is
    // hidden, or shown and not laid out yet).
    QList<QWidget *> madeRows() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class WindowedColumnAccessible;
    friend class WindowedRowAccessible;

    void findScroller();
    // Makes the row at `index` and keeps it by its key.
    QWidget *makeRow(qsizetype index);
    // The made row at `index`, or none.
    QWidget *madeRow(qsizetype index) const;
    // The index of a made row, or -1 for a widget that is none.
    qsizetype indexOfRow(const QObject *row) const;
    QString rowName(qsizetype index) const;
    void nameRow(QWidget *row, qsizetype index) const;
    // Where the row at `index` is, or would be once made, in the column.
    QRect rowRect(qsizetype index) const;
    // Says the rows' number or order changed to a screen reader listening.
    void tellRowsChanged();
    // Makes and removes rows for the part on screen and sets every made row's place.
    void place();
    int heightOf(qsizetype index) const;
    void layOutTops();
    int measure(QWidget *row) const;

    int m_spacing;
    Make m_make;
    Update m_update;
    Name m_name;
    QStringList m_keys;
    QHash<QString, qsizetype> m_indexOf;
    QHash<QString, QWidget *> m_rows;
    QHash<QString, int> m_heights; // measured at m_measuredWidth
    int m_measuredWidth = -1;
    int m_typical = 0;
    QList<int> m_tops; // each row's top, and the column's height last
    QPointer<QAbstractScrollArea> m_scroller;
    // The widgets between the column and the scroll area's viewport: one of them moving moves the column on
    // screen.
    QList<QPointer<QWidget>> m_between;
    bool m_placing = false;
    bool m_stale = false; // rows wait to be made until the column shows or is asked for them
    bool m_asked = false;
    bool m_unsettled = false; // shown, not laid out since
    int m_widthHint = 0;
};

} // namespace tavo
