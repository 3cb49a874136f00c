// The visuals tab: one row per picture or graphic of the unsaved edit, with a thumbnail that plays the clip
// from it, what it is and when it comes, a layout menu for pictures and a button that takes it out. Times
// are source seconds: rows show them from the edit's start, and playing hands the editor the insert's own
// start to map onto the render.
#pragma once

#include "Records/ClipEdit.h"
#include "Views/Kit/Surface.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QScrollArea;
class QToolButton;

namespace tavo {

class EmptyState;
class StageDraftBinding;
class StageIconButton;

// One insert's row.
class StageVisualsRow : public Surface {
    Q_OBJECT
public:
    explicit StageVisualsRow(QWidget *parent = nullptr);
    void setInsert(const ClipInsert &insert, double start);

    QAbstractButton *thumbnail() const { return m_thumbnail; }
    QLabel *title() const { return m_title; }
    QLabel *detail() const { return m_detail; }
    QToolButton *layoutMenu() const { return m_menu; }
    StageIconButton *removeButton() const { return m_remove; }
    // Whether the thumbnail shows the picture (else the graphic's text).
    bool showsPicture() const;

Q_SIGNALS:
    void playFromHere();
    void layoutChosen(const QString &display);
    void takeOut();

private:
    QAbstractButton *m_thumbnail;
    QLabel *m_title;
    QLabel *m_detail;
    QToolButton *m_menu;
    StageIconButton *m_remove;
};

class StageVisualsPanel : public QWidget {
    Q_OBJECT
public:
    // The picture layouts in menu order, with their labels.
    static const QList<std::pair<QString, QString>> &layouts();
    // A layout's label: "card" and "full" their own, anything else (none included) the split.
    static QString name(const std::optional<QString> &display);
    // The row's title: the anchor words, else the search words, else the graphic's text.
    static QString title(const ClipInsert &insert);
    // "Picture", "Name tag" or "Big number".
    static QString kind(const ClipInsert &insert);
    // "0:04 · Picture · credit": the time from the edit's start (0:00 at or before it).
    static QString detail(const ClipInsert &insert, double start);

    // `seek` is handed an insert's start in source seconds.
    StageVisualsPanel(StageDraftBinding *draft, std::function<void(double)> seek, QWidget *parent = nullptr);

    bool showsEmptyState() const;
    EmptyState *emptyState() const { return m_empty; }
    QList<StageVisualsRow *> rows() const { return m_rows; }

private:
    void refresh();
    void setDisplay(qsizetype index, const QString &display);
    void remove(qsizetype index);
    void play(qsizetype index);

    QPointer<StageDraftBinding> m_draft;
    std::function<void(double)> m_seek;
    EmptyState *m_empty;
    QScrollArea *m_scroll;
    QWidget *m_column;
    QList<StageVisualsRow *> m_rows;
};

} // namespace tavo
