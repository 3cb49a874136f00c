// Who the host and the guest of a video are, in one quiet line: a people symbol, "Host: … · Guest: …" with a
// tooltip saying whether the engine worked it out or the user set it, and "Swap" when both are known. The
// line shows what it is given; what "Swap" does is the page's (`swapRequested`).
#pragma once

#include "Records/Video.h"

#include <QWidget>

class QPushButton;

namespace tavo {

class ThemedLabel;

class CastLine : public QWidget {
    Q_OBJECT
public:
    explicit CastLine(const VideoCast &cast, QWidget *parent = nullptr);

    // Shows another copy of the cast in place.
    void setCast(const VideoCast &cast);
    const VideoCast &cast() const { return m_cast; }

    // "Host: <name>" and "Guest: <name>" for those present ("name not known" for an empty name), joined
    // with " · "; empty with neither.
    static QString summary(const VideoCast &cast);
    static QString tooltip(const VideoCast &cast);

    ThemedLabel *summaryLabel() const { return m_summary; }
    QPushButton *swapButton() const { return m_swap; }

Q_SIGNALS:
    void swapRequested();

private:
    VideoCast m_cast;
    ThemedLabel *m_summary;
    QPushButton *m_swap;
};

} // namespace tavo
