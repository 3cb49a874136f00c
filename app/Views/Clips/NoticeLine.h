// A symbol and a text beside it, the text wrapping under its own start: the notices, problems, change lines
// and fact lines of the clip views. The text is plain; `maxLines` 0 lets it wrap onto as many lines as it
// needs.
#pragma once

#include "Views/Theme.h"

#include <QWidget>

namespace tavo {

class SymbolView;
class ThemedLabel;

class NoticeLine : public QWidget {
    Q_OBJECT
public:
    NoticeLine(const QString &symbol, const QString &text, const QFont &font, Foreground foreground,
               int maxLines, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const;
    void setSymbol(const QString &symbol, Foreground foreground);
    void setTextForeground(Foreground foreground);
    SymbolView *symbolView() const { return m_symbol; }
    ThemedLabel *label() const { return m_label; }

private:
    SymbolView *m_symbol;
    ThemedLabel *m_label;
};

} // namespace tavo
