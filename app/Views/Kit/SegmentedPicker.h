// A segmented choice: the options side by side in one rounded track, the current one raised. A click emits
// `picked` with the option's value and changes nothing by itself; the embedder sets the current value from
// its record, so filling the picker never reports a pick.
#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <optional>

class QHBoxLayout;

namespace tavo {

class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    struct Option {
        QString label;
        QString value;
    };

    explicit SegmentedPicker(const QString &accessibleName, const QList<Option> &options,
                             QWidget *parent = nullptr);

    // Marks the option holding `value`; a value no option holds marks none.
    void setCurrent(const QString &value);
    std::optional<QString> current() const;
    const QList<Option> &options() const { return m_options; }
    QList<QAbstractButton *> segments() const { return m_segments; }
    // The segment showing `label`, for tests and screen readers.
    QAbstractButton *segment(const QString &label) const;

Q_SIGNALS:
    void picked(const QString &value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<Option> m_options;
    QList<QAbstractButton *> m_segments;
};

} // namespace tavo
