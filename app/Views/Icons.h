// Symbols by the names the views use ("film", "chevron.right", "exclamationmark.triangle"). Each name maps
// to a freedesktop icon name drawn from the desktop's icon theme, with Breeze as the fallback theme; the few
// without a good match there are drawn in code. Every symbol is drawn as a silhouette in the colour it is
// painted with, so it follows the text colour of the place it sits in.
#pragma once

#include "Theme.h"

#include <QFont>
#include <QIcon>
#include <QWidget>

class QPainter;

namespace tavo {

namespace Icons {

// The freedesktop icon name that draws `symbol`, or "" for a symbol drawn in code or not known.
QString themeIconName(QStringView symbol);
bool isDrawnInCode(QStringView symbol);
bool isKnown(QStringView symbol);
// Every symbol name the module knows.
QStringList knownSymbols();

// Sets Breeze as the fallback icon theme, and as the theme itself where the desktop names none. Runs once;
// painting a symbol runs it on first use.
void installThemeFallback();

// Paints `symbol` in `color`, fitted and centred in `rect`. `weight` thickens or thins the strokes of
// symbols drawn in code. An unknown symbol draws nothing.
void paint(QPainter &painter, const QRectF &rect, QStringView symbol, const QColor &color,
           QFont::Weight weight = QFont::Normal);
// The symbol as a transparent picture of `size` logical pixels at `devicePixelRatio`.
QPixmap pixmap(QStringView symbol, const QSize &size, const QColor &color, qreal devicePixelRatio = 1,
               QFont::Weight weight = QFont::Normal);
// An icon for buttons, menus and actions whose colour is resolved each time it is drawn from the
// application palette: `foreground` while enabled, the tertiary colour while disabled.
QIcon icon(QStringView symbol, Foreground foreground = Foreground::Primary);
// An icon for the system tray: pictures only, so the tray's host cannot look the symbol's name up in the
// desktop's theme, drawn light with a dark rim so it reads on a dark panel and a light one alike.
QIcon trayIcon(QStringView symbol);

} // namespace Icons

// A symbol as a widget: `size` logical pixels square, in a colour resolved when painted.
class SymbolView : public QWidget {
    Q_OBJECT
public:
    explicit SymbolView(const QString &symbol, qreal size, Foreground foreground = Foreground::Primary,
                        QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    void setForeground(Foreground foreground);
    void setWeight(QFont::Weight weight);
    // Turns the symbol clockwise by `degrees` around its centre.
    void setRotation(qreal degrees);
    qreal rotation() const { return m_rotation; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    qreal m_size;
    Foreground m_foreground;
    QFont::Weight m_weight = QFont::Normal;
    qreal m_rotation = 0;
};

} // namespace tavo
