// What the video's latest cut was asked to do: its brief in quotation marks (or that it followed the client's
// strategy) with a wand or slider symbol, and the summary chips of the strategy and look it ran with, on the
// card surface.
#pragma once

#include "Records/Video.h"
#include "Records/Workspace.h"

#include <QWidget>

#include <optional>

namespace tavo {

class SummaryChips;
class SymbolView;
class ThemedLabel;

class CutCard : public QWidget {
    Q_OBJECT
public:
    explicit CutCard(QWidget *parent = nullptr);

    // Shows the options in place; `client` names the strategy when the cut had no brief.
    void setOptions(const JobOptions &options, const std::optional<Workspace> &client);

    QString symbol() const;
    ThemedLabel *line() const { return m_line; }
    SummaryChips *chips() const { return m_chips; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Shortens the client's name in the strategy line to the line's present width.
    void fitLine();

    SymbolView *m_symbol;
    ThemedLabel *m_line;
    SummaryChips *m_chips;
    // Whether the line names the client's strategy (no brief), and the client it names.
    bool m_namesStrategy = false;
    std::optional<Workspace> m_client;
};

} // namespace tavo
