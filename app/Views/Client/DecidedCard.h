// The card "What tavo decides for each clip" at the top of the brand pane: the five rows of the client's
// `LookReading`, each with its symbol, label, value, note and a tag naming who settled it. The brand kit
// comes from the page's edited copy, so unsaved edits show at once; the reference reading from the store's
// copy of the client when it has one. Showing it, or a new client, loads the learning report and the
// caption style catalogue. In a narrow column a row's tag goes under its value, so the value keeps room to
// be read.
#pragma once

#include "LookReading.h"

#include <QList>
#include <QWidget>

class QBoxLayout;

namespace tavo {

class AppModel;
class SymbolView;
class Tag;
class ThemedLabel;

class DecidedCard : public QWidget {
    Q_OBJECT
public:
    // The reading the card shows for `workspace` (the edited copy) over the store's values.
    static LookReading reading(const AppModel &store, const Workspace &workspace);

    DecidedCard(AppModel &store, const Workspace &workspace, QWidget *parent = nullptr);

    void setWorkspace(const Workspace &workspace);

    // One row, kept for the card's life and refilled in place.
    struct Row {
        SymbolView *symbol = nullptr;
        ThemedLabel *title = nullptr;
        ThemedLabel *value = nullptr;
        ThemedLabel *note = nullptr;
        Tag *tag = nullptr;
        QBoxLayout *line = nullptr;  // symbol, title, texts and, where there is room, the tag
        QBoxLayout *texts = nullptr; // value, note and, in a narrow card, the tag
        bool tagUnder = false;
    };
    const QList<Row> &rows() const { return m_rows; }
    QList<LookCall> shownCalls() const { return m_calls; }

    // The narrowest the card lays out in: its rows with their tags under the values.
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Each row's tag beside its texts when they keep room to be read there, else under them.
    void placeTags();
    void refresh();
    void load();

    AppModel &m_store;
    Workspace m_workspace;
    QList<Row> m_rows;
    QList<LookCall> m_calls;
};

} // namespace tavo
