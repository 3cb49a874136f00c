// The collapsible "More options" editor at the foot of the per-client editors: behind a disclosure line, a
// two-column grid of the finer choices of a client's `Strategy` (clips) and `BrandKit` (older caption looks,
// how much the engine edits, pace, format, picture, headline length and logo). It writes through the two
// holders one field per change and never saves; opening and closing it writes nothing.
#pragma once

#include "RecordHolder.h"

#include <QHash>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;

namespace tavo {

class MoreOptionsToggle;
class SegmentedPicker;
class ThemedLabel;

class MoreOptions : public QWidget {
    Q_OBJECT
public:
    enum class Showing { all, strategy, brand };

    // The font families the system offers, less its private "."-names, read once per process.
    static const QStringList &fonts();
    // The keys of the rows shown for these records, in order: a heading is "# " and its title, a row its
    // label, a row without a label the text of its checkbox or note.
    static QStringList rows(Showing showing, const Strategy &strategy, const BrandKit &brand);

    // The derived writes with their rules, each returning the record to set.
    static Strategy withMinLength(Strategy strategy, qint64 seconds);
    static Strategy withMaxLength(Strategy strategy, qint64 seconds);

    MoreOptions(StrategyHolder &strategy, BrandKitHolder &brand, Showing showing, QWidget *parent = nullptr);

    bool isOpen() const { return m_open; }
    MoreOptionsToggle *toggle() const { return m_toggle; }
    // The keys of the rows on screen now (none while closed).
    QStringList shownRows() const;
    // The control of a row, by its key.
    QWidget *control(const QString &key) const { return m_controls.value(key); }
    // Whether each label stands above its control, in one column: the width given is less than the label
    // column and the widest control need side by side.
    bool isStacked() const { return m_stacked; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Row {
        QWidget *label = nullptr;
        QWidget *control = nullptr;
    };

    void build();
    void addHeading(const QString &title);
    void addRow(const QString &key, const QString &label, QWidget *control);
    void refresh();
    void chooseStackVideo();
    // Puts the rows side by side or stacked, as the width allows.
    void arrange();
    // The least width of the rows shown: side by side, and with each label above its control.
    int sideBySideWidth() const;
    int stackedWidth() const;

    QSpinBox *stepper(int min, int max, int step, const QString &suffix);
    QCheckBox *checkbox(const QString &text);
    QSlider *slider();

    StrategyHolder &m_strategy;
    BrandKitHolder &m_brand;
    Showing m_showing;
    bool m_open = false;
    bool m_choosingLoop = false;
    bool m_stacked = false;
    bool m_arranged = false;

    MoreOptionsToggle *m_toggle = nullptr;
    QWidget *m_gridBox = nullptr;
    QGridLayout *m_grid = nullptr;
    QStringList m_order;
    QHash<QString, Row> m_rows;
    QHash<QString, QWidget *> m_controls;

    ThemedLabel *m_pipelineNote = nullptr;
    ThemedLabel *m_paceNote = nullptr;
    ThemedLabel *m_stackName = nullptr;
};

} // namespace tavo
