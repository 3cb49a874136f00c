// The full-window screen shown while the engine sets itself up: on first run, and again when an installed
// engine is brought up to date. It shows the wordmark, a two-line headline in the display font, a short
// explanation, a caption that changes every 2.4 seconds (first run only), and a card with the three set-up
// steps, an overall progress bar and a percentage. It only displays what it is built with.
#pragma once

#include "StoreTypes.h"

#include <QDateTime>
#include <QImage>
#include <QWidget>

class QLabel;

namespace tavo {

class SetupView : public QWidget {
    Q_OBJECT
public:
    SetupView(const SetupProgress &progress, bool updating, QWidget *parent = nullptr);

    struct Step {
        QString id;
        QString title;
        QString detail;
    };
    static const QList<Step> &steps();
    // The rotating caption: a white part and a marked part.
    static const QList<std::pair<QString, QString>> &lines();

    // 0 "runtime", 1 "speech", 2 "aligner"; any other step counts as the first.
    static int currentIndex(const QString &step);
    // The overall progress from 0 to 1: the step's base plus its share of the first "NN%" in the detail
    // (15 % of the share without one), at most 1.
    static double fraction(const SetupProgress &progress);
    // Which caption shows at `when`: one every 2.4 seconds counted from 1 January 2001, in turn.
    static int captionIndex(const QDateTime &when);

    enum class RowState { Done, Active, Waiting };
    RowState rowState(int index) const;
    // The detail line a row shows: the live detail on the active row when there is one, else the step's own.
    QString rowDetail(int index) const;
    QStringList headline() const;
    QString explanation() const;
    bool showsCaption() const { return !m_updating; }
    QString footerText() const;
    QString percentText() const;
    const SetupProgress &progress() const { return m_progress; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildCard();

    SetupProgress m_progress;
    bool m_updating;
    // The watermark's silhouette at the size it was last drawn: made again only when the size changes, not on
    // every repaint the spinner and the caption cause.
    QImage m_watermark;
    QSize m_watermarkFitted;
};

} // namespace tavo
