/*
 * Shows a folding grid of labelled controls that edit a clip strategy, a brand kit or both.
 * build() makes the controls once and files them under text keys, with m_order giving their order;
 * rows() works out from the brand which keys apply. A control writes through its holder, and the
 * holder's changed signal runs refresh(), which shows or hides rows, calls arrange() and, while
 * the grid is open, fills the controls from the records. arrange() puts labels beside their
 * controls when the width allows and over them when it does not. Filling must not set off the
 * writing signals, or showing a record would change it.
 */
#include "MoreOptions.h"

#include "CaptionStylePicker.h"
#include "FieldSurface.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/Eyebrow.h"
#include "Views/Kit/MoreOptionsToggle.h"
#include "Views/Kit/SegmentedPicker.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Kit/WrappingCheckBox.h"
#include "Views/Root/Requests.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <cmath>

namespace tavo {

namespace {

// Row keys: labels, or the text of a row without one.
const QString kClips = QStringLiteral("# Clips");
const QString kCaptions = QStringLiteral("# Captions");
const QString kEdit = QStringLiteral("# Edit");
const QString kPicture = QStringLiteral("# Picture");
const QString kPerVideo = QStringLiteral("Clips per video");
const QString kShortest = QStringLiteral("Shortest");
const QString kLongest = QStringLiteral("Longest");
const QString kVoice = QStringLiteral("Title voice");
const QString kFont = QStringLiteral("Font");
const QString kSize = QStringLiteral("Text size");
const QString kPosition = QStringLiteral("Position");
const QString kCapitals = QStringLiteral("Capitals");
const QString kStyleNote =
    QStringLiteral("Each built style brings its own font, size and place. These apply only to the older looks.");
const QString kSkip = QStringLiteral("Skip captions when the video already has its own");
const QString kPipeline = QStringLiteral("How much tavo edits");
const QString kPace = QStringLiteral("Pace");
const QString kFormat = QStringLiteral("Format");
const QString kUnderneath = QStringLiteral("Video underneath");
const QString kDirector = QStringLiteral("Plan each clip's edit: cold open, cuts, pictures");
const QString kPlates = QStringLiteral("Animated graphics where a figure, list or comparison is said");
const QString kWeb = QStringLiteral("Footage from the web of what is named (can draw copyright claims)");
const QString kTransitions = QStringLiteral("Flash and swish as a picture comes in");
const QString kProtect = QStringLiteral("Never crop through text on screen");
const QString kPunchIn = QStringLiteral("Zoom in a little on every other line");
const QString kSwitching = QStringLiteral("Changes of speaker");
const QString kListeners = QStringLiteral("Cut to people listening?");
const QString kReactions = QStringLiteral("Quick cuts to the listener's reactions in long stretches");
const QString kTighten = QStringLiteral("Cut silent pauses");
const QString kHeadline = QStringLiteral("Headline for");
const QString kLogoSize = QStringLiteral("Logo size");
const QString kLogoOpacity = QStringLiteral("Logo opacity");

// The empty value stands for no pace of one's own. refresh() reads an unset pace as the empty
// string too, so both select the first segment.
const QList<SegmentedPicker::Option> kPaces{{QStringLiteral("tavo decides"), QString()},
                                           {QStringLiteral("Calm"), QStringLiteral("calm")},
                                           {QStringLiteral("Natural"), QStringLiteral("natural")},
                                           {QStringLiteral("Brisk"), QStringLiteral("brisk")},
                                           {QStringLiteral("Fast"), QStringLiteral("fast")}};
// The format menu is filled in this order and its index is used to look up the value here, so the
// menu and the list must keep the same order.
const QList<SegmentedPicker::Option> kFormats{{QStringLiteral("tavo decides"), QStringLiteral("auto")},
                                             {QStringLiteral("Full frame"), QStringLiteral("full")},
                                             {QStringLiteral("Card under a headline"), QStringLiteral("card")},
                                             {QStringLiteral("Headline bar"), QStringLiteral("bar")},
                                             {QStringLiteral("Both people, stacked"), QStringLiteral("duo")},
                                             {QStringLiteral("Speaker over a video"), QStringLiteral("stack")}};
// The stored seconds are looked up here by exact value: 6 selects the third entry, while 5 is not
// found and leaves the menu without a selection.
const QList<double> kHeadlineSeconds{3, 4, 6, 10};

constexpr double kLogoScaleMin = 0.06, kLogoScaleMax = 0.4;
constexpr double kLogoOpacityMin = 0.2, kLogoOpacityMax = 1.0;
// QSlider holds whole numbers only, so a fraction is spread over 1000 steps; for the logo size one
// step is 0.34 / 1000 = 0.00034.
constexpr int kSliderSteps = 1000;

// An unset format counts as "auto", the value of the first menu entry, so old and new records
// select the same one.
QString formatRead(const BrandKit &b)
{
    return b.format.value_or(QStringLiteral("auto"));
}
QString pipelineRead(const BrandKit &b)
{
    return b.pipeline.value_or(QStringLiteral("simple"));
}
QString choiceRead(const std::optional<QString> &field)
{
    return field.value_or(QStringLiteral("auto"));
}

// Maps a stored fraction to a slider step and holds it within the ends. A logo scale of 0.23 gives
// (0.23 - 0.06) / 0.34 = 0.5, so step 500. Infinity and NaN give 0, because clamping does not
// remove a NaN and rounding one to an integer has no defined result.
int toSlider(double value, double min, double max)
{
    if (!std::isfinite(value))
        return 0;
    return int(std::lround(std::clamp((value - min) / (max - min), 0.0, 1.0) * kSliderSteps));
}
// The reverse of toSlider(): step 500 of the logo size gives 0.06 + 0.34 * 0.5 = 0.23. A value
// between two steps does not survive the round trip exactly.
double fromSlider(int position, double min, double max)
{
    return min + (max - min) * double(position) / kSliderSteps;
}

// The grid's box asks no more width than its rows need stacked: side by side they take what is given only
// when it is enough, so the choice never widens the column that gives the width.
class GridBox : public QWidget {
public:
    // The least width is a function, not a number, because it changes as rows come and go.
    GridBox(std::function<int()> least, QWidget *parent) : QWidget(parent), m_least(std::move(least)) {}
    QSize minimumSizeHint() const override
    {
        QSize size = QWidget::minimumSizeHint();
        // This can only lower the width the grid asks for. Without it the side-by-side minimum
        // would hold the panel too wide for arrange() ever to find that it should stack.
        size.setWidth(qMin(size.width(), m_least()));
        return size;
    }

private:
    std::function<int()> m_least;
};

// The least width a widget takes in a layout: the one it is held to, else the one it asks for.
int leastWidth(const QWidget *w)
{
    // A control with a fixed width, such as the position picker at 160, has that as its minimum
    // width; one without a minimum falls back to its hint.
    return w->minimumWidth() > 0 ? w->minimumWidth() : w->minimumSizeHint().width();
}

ThemedLabel *noteLabel(const QString &text, QWidget *parent)
{
    auto *label = new ThemedLabel(text, Font::detail(), Foreground::Secondary, parent);
    label->setWordWrap(true);
    label->setMaximumWidth(340);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    return label;
}

// The widest label of the rows shown: the label column side by side.
template <typename Rows> int widestLabel(const QStringList &order, const Rows &rows)
{
    int widest = 0;
    for (const QString &key : order) {
        // isHidden() reads the flag refresh() sets on the row itself, so the answer holds while
        // the whole grid is folded away; isVisible() would then be false for each row.
        const auto &row = rows.value(key);
        if (row.label && !row.control->isHidden() &&
            !static_cast<const ThemedLabel *>(row.label)->text().isEmpty())
            widest = qMax(widest, row.label->sizeHint().width());
    }
    return widest;
}

} // namespace

const QStringList &MoreOptions::fonts()
{
    // The list is read once and kept for the life of the program. The font menu relies on that:
    // its index is also the position in this list. Families whose names begin with a dot are left
    // out; on macOS those are the system's private ones.
    static const QStringList families = [] {
        QStringList list;
        for (const QString &family : QFontDatabase::families()) {
            if (!family.startsWith(u'.'))
                list.append(family);
        }
        return list;
    }();
    return families;
}

// Lists the keys that apply, in the order of the grid. Only `showing` and the brand decide;
// refresh() hides each built row whose key is not returned, so a key left out here never appears
// on screen.
QStringList MoreOptions::rows(Showing showing, const Strategy &, const BrandKit &brand)
{
    QStringList keys;
    if (showing != Showing::brand)
        keys << kClips << kPerVideo << kShortest << kLongest << kVoice;
    if (showing == Showing::strategy)
        return keys;
    if (brand.captions.enabled) {
        keys << kCaptions;
        // The four font settings and the note that explains their absence exclude each other.
        if (CaptionStylePicker::mode(brand) == CaptionStylePicker::Mode::olderLook)
            keys << kFont << kSize << kPosition << kCapitals;
        else
            keys << kStyleNote;
        keys << kSkip;
    }
    keys << kEdit << kPipeline << kPace << kFormat;
    if (formatRead(brand) == u"stack")
        keys << kUnderneath;
    // An unset pipeline reads as "simple", so this row needs an explicit "directed".
    if (pipelineRead(brand) == u"directed")
        keys << kDirector;
    keys << kPlates << kWeb << kTransitions;
    keys << kPicture;
    const bool fill = brand.layout == u"fill";
    if (fill)
        keys << kProtect << kPunchIn << kSwitching;
    keys << kListeners;
    // Reactions depend on listeners being left to the program. An unset choice reads as "auto" and
    // shows the row; "off" hides it.
    if (choiceRead(brand.listeners) == u"auto")
        keys << kReactions;
    keys << kTighten;
    // A headline with 0 seconds has no length to choose, so the menu stays away even though the
    // headline is enabled.
    if (brand.hook.enabled && brand.hook.seconds > 0)
        keys << kHeadline;
    if (brand.logo.path)
        keys << kLogoSize << kLogoOpacity;
    return keys;
}

// Keeps the shortest length at least 5 seconds under the longest by holding back the value just
// entered, never by moving the other one. With a longest of 30, asking for 40 gives min(40, 25) =
// 25.
Strategy MoreOptions::withMinLength(Strategy strategy, qint64 seconds)
{
    strategy.minS = std::min(seconds, strategy.maxS - 5);
    return strategy;
}

// The mirror of withMinLength(): with a shortest of 20, asking for 15 gives max(15, 25) = 25, and
// the shortest stays.
Strategy MoreOptions::withMaxLength(Strategy strategy, qint64 seconds)
{
    strategy.maxS = std::max(seconds, strategy.minS + 5);
    return strategy;
}

MoreOptions::MoreOptions(StrategyHolder &strategy, BrandKitHolder &brand, Showing showing, QWidget *parent)
    : QWidget(parent), m_strategy(strategy), m_brand(brand), m_showing(showing)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toggle = new MoreOptionsToggle(QStringLiteral("More options"), false, this);
    layout->addWidget(m_toggle, 0, Qt::AlignLeading);
    // The function reads m_grid only when the box is asked for its minimum size, which is why it
    // can be handed over before the grid is made on the next statement.
    m_gridBox = new GridBox(
        [this] {
            const QMargins margins = m_grid->contentsMargins();
            return stackedWidth() + margins.left() + margins.right();
        },
        this);
    m_grid = new QGridLayout(m_gridBox);
    m_grid->setContentsMargins(0, 16, 0, 0);
    m_grid->setHorizontalSpacing(16);
    m_grid->setVerticalSpacing(12);
    // The empty third column takes the spare width, which keeps the controls next to their labels.
    m_grid->setColumnStretch(2, 1);
    m_gridBox->setFont(Font::bodyText());
    m_gridBox->hide();
    layout->addWidget(m_gridBox);
    // build() needs the grid box as parent for its controls, and arrange() walks the rows that
    // build() files, so the order of these steps matters.
    build();
    arrange();

    // Opening has to refresh: while the grid is closed, refresh() skips filling the controls, so
    // they may hold old values.
    connect(m_toggle, &MoreOptionsToggle::openChanged, this, [this](bool open) {
        m_open = open;
        m_gridBox->setVisible(open);
        refresh();
    });
    connect(&m_strategy, &RecordHolderSignals::changed, this, &MoreOptions::refresh);
    connect(&m_brand, &RecordHolderSignals::changed, this, &MoreOptions::refresh);
    refresh();
}

QStringList MoreOptions::shownRows() const
{
    if (!m_open)
        return {};
    QStringList keys;
    for (const QString &key : m_order) {
        const Row &row = m_rows.value(key);
        // isVisibleTo() asks whether the row would show if the box did, so the answer does not
        // depend on the window being on screen.
        if (row.control && row.control->isVisibleTo(m_gridBox))
            keys.append(key);
    }
    return keys;
}

QSpinBox *MoreOptions::stepper(int min, int max, int step, const QString &suffix)
{
    auto *spin = new QSpinBox(m_gridBox);
    spin->setRange(min, max);
    spin->setSingleStep(step);
    spin->setSuffix(suffix);
    // Typed values arrive once, on Return or when the field is left, and pass the same bounds.
    spin->setKeyboardTracking(false);
    // Digits of equal width keep the number from shifting as it is stepped.
    spin->setFont(Font::withTabularDigits(Font::bodyText()));
    spin->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return spin;
}

QCheckBox *MoreOptions::checkbox(const QString &text)
{
    auto *box = new WrappingCheckBox(text, m_gridBox);
    box->setFont(Font::bodyText());
    return box;
}

// The range is in steps, not in the stored unit; toSlider() and fromSlider() translate.
QSlider *MoreOptions::slider()
{
    auto *s = new QSlider(Qt::Horizontal, m_gridBox);
    s->setRange(0, kSliderSteps);
    s->setMaximumWidth(220);
    return s;
}

// A heading is a row with a null label. The other methods recognise it by that: it spans the whole
// grid and adds no width to the label column. It is not put in m_controls, since there is nothing
// in it to fill.
void MoreOptions::addHeading(const QString &title)
{
    auto *box = new QWidget(m_gridBox);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->addWidget(new Eyebrow(title, std::nullopt, box));
    // The key must equal the heading constant that rows() returns: "Clips" becomes "# Clips". If
    // the two differ, refresh() never finds the key and the heading stays hidden.
    const QString key = QStringLiteral("# ") + title;
    m_rows.insert(key, Row{nullptr, box});
    m_order.append(key);
}

// Files a control under its key. A row without a label still gets a label widget with empty text,
// because a null label would mark it as a heading; that empty label is kept hidden.
void MoreOptions::addRow(const QString &key, const QString &label, QWidget *control)
{
    auto *text = new ThemedLabel(label, Font::bodyText(), Foreground::Secondary, m_gridBox);
    text->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    m_rows.insert(key, Row{text, control});
    m_controls.insert(key, control);
    m_order.append(key);
}

void MoreOptions::build()
{
    // The connections below copy these two helpers with [=]. They are locals of build(), so a
    // connection that held them by reference would be left with a dead one once build() returns.
    auto editStrategy = [this](auto change) { m_strategy.edit(change); };
    auto editBrand = [this](auto change) { m_brand.edit(change); };

    if (m_showing != Showing::brand) {
        addHeading(QStringLiteral("Clips"));
        auto *perVideo = stepper(1, 20, 1, QString());
        connect(perVideo, &QSpinBox::valueChanged, this,
                [=](int v) { editStrategy([&](Strategy &s) { s.maxClips = v; }); });
        addRow(kPerVideo, kPerVideo, perVideo);
        // The two ranges are 5 apart at both ends, 10 to 175 and 15 to 180, so the 5 second gap
        // can be kept at either limit.
        auto *shortest = stepper(10, 175, 5, QStringLiteral(" s"));
        // This goes through withMinLength() instead of setting the field, since the entered value
        // may come too close to the longest length.
        connect(shortest, &QSpinBox::valueChanged, this,
                [this](int v) { m_strategy.set(withMinLength(m_strategy.value(), v)); });
        addRow(kShortest, kShortest, shortest);
        auto *longest = stepper(15, 180, 5, QStringLiteral(" s"));
        connect(longest, &QSpinBox::valueChanged, this,
                [this](int v) { m_strategy.set(withMaxLength(m_strategy.value(), v)); });
        addRow(kLongest, kLongest, longest);
        auto *voice = fieldSurface(new QLineEdit(m_gridBox));
        voice->setPlaceholderText(QStringLiteral("A fan account hyping the product"));
        voice->setMaximumWidth(280);
        // Wide enough for its prompt, which the field would otherwise cut.
        voice->setMinimumWidth(qBound(200, widthShowingPrompt(voice), 280));
        voice->setAccessibleName(kVoice);
        // textEdited comes only from typing, not from setText(), so refresh() can fill the field
        // without writing back.
        connect(voice, &QLineEdit::textEdited, this,
                [=](const QString &text) { editStrategy([&](Strategy &s) { s.angle = text; }); });
        addRow(kVoice, kVoice, voice);
    }
    // The controls and notes made below do not exist in this mode. refresh() returns at the
    // matching point and must go on doing so, as it uses m_pipelineNote, m_paceNote and
    // m_stackName without a check.
    if (m_showing == Showing::strategy)
        return;

    // Captions.
    addHeading(QStringLiteral("Captions"));
    auto *font = new QComboBox(m_gridBox);
    font->addItems(fonts());
    font->setMaximumWidth(220);
    font->setAccessibleName(kFont);
    // activated comes only when the user chooses an entry, so setCurrentIndex() in refresh()
    // stores nothing.
    connect(font, &QComboBox::activated, this, [=](int index) {
        if (index >= 0 && index < fonts().size())
            editBrand([&](BrandKit &b) { b.captions.fontName = fonts().at(index); });
    });
    addRow(kFont, kFont, font);
    auto *size = stepper(40, 120, 4, QString());
    connect(size, &QSpinBox::valueChanged, this,
            [=](int v) { editBrand([&](BrandKit &b) { b.captions.fontSize = v; }); });
    addRow(kSize, kSize, size);
    auto *position = new SegmentedPicker(
        kPosition, {{QStringLiteral("Middle"), QStringLiteral("center")}, {QStringLiteral("Lower"), QStringLiteral("bottom")}},
        m_gridBox);
    position->setFixedWidth(160);
    connect(position, &SegmentedPicker::picked, this,
            [=](const QString &v) { editBrand([&](BrandKit &b) { b.captions.position = v; }); });
    addRow(kPosition, kPosition, position);
    auto *capitals = checkbox(QStringLiteral("All capitals"));
    // clicked, unlike toggled, is not sent by setChecked(). The checkboxes all use it, which lets
    // refresh() set them without blocking signals.
    connect(capitals, &QCheckBox::clicked, this,
            [=](bool on) { editBrand([&](BrandKit &b) { b.captions.uppercase = on; }); });
    addRow(kCapitals, kCapitals, capitals);
    // The note is filed as the control of a row without a label, and its own text is its key.
    addRow(kStyleNote, QString(), noteLabel(kStyleNote, m_gridBox));
    auto *skip = checkbox(kSkip);
    connect(skip, &QCheckBox::clicked, this,
            [=](bool on) { editBrand([&](BrandKit &b) { b.captions.skipBurnedIn = on; }); });
    addRow(kSkip, QString(), skip);

    // Edit.
    addHeading(QStringLiteral("Edit"));
    {
        auto *box = new QWidget(m_gridBox);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto *pipeline = new SegmentedPicker(
            kPipeline,
            {{QStringLiteral("Clean cut"), QStringLiteral("simple")}, {QStringLiteral("Planned per clip"), QStringLiteral("directed")}},
            box);
        pipeline->setFixedWidth(260);
        pipeline->setObjectName(QStringLiteral("pipeline"));
        connect(pipeline, &SegmentedPicker::picked, this,
                [=](const QString &v) { editBrand([&](BrandKit &b) { b.pipeline = v; }); });
        column->addWidget(pipeline);
        m_pipelineNote = noteLabel(QString(), box);
        column->addWidget(m_pipelineNote);
        addRow(kPipeline, kPipeline, box);
        // Replaces the box that addRow() filed, so that control() finds the picker itself; with
        // the box, the cast in refresh() would fail and the choice would never be shown. m_rows
        // keeps the box, so picker and note are hidden and moved together.
        m_controls.insert(kPipeline, pipeline);
    }
    {
        auto *box = new QWidget(m_gridBox);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto *pace = new SegmentedPicker(kPace, kPaces, box);
        pace->setFixedWidth(340);
        connect(pace, &SegmentedPicker::picked, this,
                [=](const QString &v) { editBrand([&](BrandKit &b) { b.pace = v; }); });
        column->addWidget(pace);
        m_paceNote = noteLabel(QStringLiteral("Natural, or brisk when this client's references move fast."), box);
        column->addWidget(m_paceNote);
        addRow(kPace, kPace, box);
        // As with the pipeline row, control() must give the picker while the row keeps the box
        // around it.
        m_controls.insert(kPace, pace);
    }
    auto *format = new QComboBox(m_gridBox);
    for (const SegmentedPicker::Option &option : kFormats)
        format->addItem(option.label, option.value);
    format->setMaximumWidth(240);
    format->setAccessibleName(kFormat);
    connect(format, &QComboBox::activated, this, [=](int index) {
        if (index >= 0 && index < kFormats.size())
            editBrand([&](BrandKit &b) { b.format = kFormats.at(index).value; });
    });
    addRow(kFormat, kFormat, format);
    {
        auto *box = new QWidget(m_gridBox);
        auto *line = new QHBoxLayout(box);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        m_stackName = new ThemedLabel(QString(), Font::bodyText(), Foreground::Secondary, box);
        line->addWidget(m_stackName);
        auto *choose = quietButton(new QPushButton(QStringLiteral("Choose…"), box));
        // In a dialog, Return would otherwise press this button as an automatic default.
        choose->setAutoDefault(false);
        setControlSize(choose, ControlSize::Small);
        connect(choose, &QPushButton::clicked, this, &MoreOptions::chooseStackVideo);
        line->addWidget(choose);
        addRow(kUnderneath, kUnderneath, box);
    }
    // Pairs a checkbox text, which is also its row key, with the brand field it writes, so that
    // one loop can build the rows.
    struct FlagRow {
        QString text;
        std::optional<bool> BrandKit::*field;
    };
    for (const FlagRow &flag : {FlagRow{kDirector, &BrandKit::director}, FlagRow{kPlates, &BrandKit::plates},
                                FlagRow{kWeb, &BrandKit::webFootage}, FlagRow{kTransitions, &BrandKit::transitions}}) {
        auto *box = checkbox(flag.text);
        // The field is an optional: until the first click it may be unset, and a click stores an
        // explicit true or false. The capture copies the member pointer, because `flag` ends with
        // the loop.
        connect(box, &QCheckBox::clicked, this,
                [=, field = flag.field](bool on) { editBrand([&](BrandKit &b) { b.*field = on; }); });
        addRow(flag.text, QString(), box);
    }

    // Picture.
    addHeading(QStringLiteral("Picture"));
    for (const FlagRow &flag : {FlagRow{kProtect, &BrandKit::protectText}, FlagRow{kPunchIn, &BrandKit::punchIn}}) {
        auto *box = checkbox(flag.text);
        connect(box, &QCheckBox::clicked, this,
                [=, field = flag.field](bool on) { editBrand([&](BrandKit &b) { b.*field = on; }); });
        addRow(flag.text, QString(), box);
    }
    auto *switching = new SegmentedPicker(kSwitching,
                                          {{QStringLiteral("Calm"), QStringLiteral("calm")},
                                           {QStringLiteral("tavo decides"), QStringLiteral("auto")},
                                           {QStringLiteral("Lively"), QStringLiteral("lively")}},
                                          m_gridBox);
    switching->setFixedWidth(260);
    connect(switching, &SegmentedPicker::picked, this,
            [=](const QString &v) { editBrand([&](BrandKit &b) { b.switching = v; }); });
    addRow(kSwitching, kSwitching, switching);
    auto *listeners = new SegmentedPicker(
        kListeners, {{QStringLiteral("tavo decides"), QStringLiteral("auto")}, {QStringLiteral("Never"), QStringLiteral("off")}},
        m_gridBox);
    listeners->setFixedWidth(200);
    connect(listeners, &SegmentedPicker::picked, this,
            [=](const QString &v) { editBrand([&](BrandKit &b) { b.listeners = v; }); });
    addRow(kListeners, kListeners, listeners);
    auto *reactions = checkbox(kReactions);
    connect(reactions, &QCheckBox::clicked, this,
            [=](bool on) { editBrand([&](BrandKit &b) { b.reactions = on; }); });
    addRow(kReactions, QString(), reactions);
    auto *tighten = checkbox(kTighten);
    connect(tighten, &QCheckBox::clicked, this, [=](bool on) { editBrand([&](BrandKit &b) { b.tighten = on; }); });
    addRow(kTighten, QString(), tighten);
    auto *headline = new QComboBox(m_gridBox);
    // The menu entries follow kHeadlineSeconds one for one; the handler below uses the index to
    // read the seconds from that list.
    for (double seconds : kHeadlineSeconds)
        headline->addItem(QStringLiteral("%1 seconds").arg(int(seconds)), seconds);
    headline->setFixedWidth(140);
    headline->setAccessibleName(kHeadline);
    connect(headline, &QComboBox::activated, this, [=](int index) {
        if (index >= 0 && index < kHeadlineSeconds.size())
            editBrand([&](BrandKit &b) { b.hook.seconds = kHeadlineSeconds.at(index); });
    });
    addRow(kHeadline, kHeadline, headline);
    auto *logoSize = slider();
    logoSize->setAccessibleName(kLogoSize);
    // valueChanged is sent for each step of a drag, so the brand follows the slider live. It is
    // also sent by setValue(), which is why refresh() blocks the signals of the sliders.
    connect(logoSize, &QSlider::valueChanged, this, [=](int v) {
        editBrand([&](BrandKit &b) { b.logo.scale = fromSlider(v, kLogoScaleMin, kLogoScaleMax); });
    });
    addRow(kLogoSize, kLogoSize, logoSize);
    auto *logoOpacity = slider();
    logoOpacity->setAccessibleName(kLogoOpacity);
    connect(logoOpacity, &QSlider::valueChanged, this, [=](int v) {
        editBrand([&](BrandKit &b) { b.logo.opacity = fromSlider(v, kLogoOpacityMin, kLogoOpacityMax); });
    });
    addRow(kLogoOpacity, kLogoOpacity, logoOpacity);
}

// The least width at which labels fit beside their controls, counting shown rows only. With a
// widest label of 120, a gap of 16 and a widest control of 340 it is 476, or the widest heading if
// that is more.
int MoreOptions::sideBySideWidth() const
{
    int control = 0, heading = 0;
    for (const QString &key : m_order) {
        const Row &row = m_rows.value(key);
        if (row.control->isHidden())
            continue;
        if (!row.label) {
            heading = qMax(heading, leastWidth(row.control));
            continue;
        }
        control = qMax(control, leastWidth(row.control));
    }
    return qMax(heading, widestLabel(m_order, m_rows) + m_grid->horizontalSpacing() + control);
}

// With labels over the controls, widths do not add up: a label of 120 and a control of 340 need
// 340. GridBox offers this as its minimum, so the panel can shrink far enough for arrange() to
// stack.
int MoreOptions::stackedWidth() const
{
    int widest = 0;
    for (const QString &key : m_order) {
        const Row &row = m_rows.value(key);
        if (row.control->isHidden())
            continue;
        widest = qMax(widest, leastWidth(row.control));
        if (row.label && !static_cast<const ThemedLabel *>(row.label)->text().isEmpty())
            widest = qMax(widest, row.label->sizeHint().width());
    }
    return widest;
}

void MoreOptions::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The width decides between the two arrangements, so each change of size checks again;
    // arrange() returns early when the outcome is the same.
    arrange();
}

// Chooses between the two arrangements and moves the widgets only when the choice changes. It must
// run after the rows' visibility is set, since the widths it compares count shown rows only.
void MoreOptions::arrange()
{
    const QMargins margins = m_grid->contentsMargins();
    const bool stacked = width() - margins.left() - margins.right() < sideBySideWidth();
    // Side by side, the labels keep their whole width and the controls give up what the row lacks, down to
    // the least each needs: the grid would otherwise take it from every column alike and shorten the labels.
    m_grid->setColumnMinimumWidth(0, stacked ? 0 : widestLabel(m_order, m_rows));
    // m_arranged makes the first call go through whatever m_stacked holds. The label column's
    // minimum is set before this return, because the widest shown label can change while the
    // arrangement stays.
    if (m_arranged && stacked == m_stacked)
        return;
    m_arranged = true;
    m_stacked = stacked;
    int line = 0;
    // Hidden rows are given their lines too, so showing one later takes no new placement.
    for (const QString &key : std::as_const(m_order)) {
        const Row &row = m_rows.value(key);
        if (!row.label) {
            // The widget leaves its old cell before it gets a new one; on the first run it is in
            // no cell and this does nothing.
            m_grid->removeWidget(row.control);
            m_grid->addWidget(row.control, line++, 0, 1, 3);
            continue;
        }
        m_grid->removeWidget(row.label);
        m_grid->removeWidget(row.control);
        // Stacked, a labelled row takes two lines and an unlabelled one a single line; side by
        // side each takes one.
        const bool labelled = !static_cast<const ThemedLabel *>(row.label)->text().isEmpty();
        // A control whose height follows its width (a note, a checkbox whose text wraps) takes its cell's
        // whole width: the row's height is asked for at that width.
        const Qt::Alignment place = row.control->hasHeightForWidth() ? Qt::Alignment(Qt::AlignVCenter)
                                                                     : Qt::AlignLeading | Qt::AlignVCenter;
        if (stacked) {
            // The label over its control, both at the leading edge.
            static_cast<ThemedLabel *>(row.label)->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
            if (labelled)
                m_grid->addWidget(row.label, line++, 0, 1, 3, Qt::AlignLeading | Qt::AlignVCenter);
            m_grid->addWidget(row.control, line++, 0, 1, 3, place);
        } else {
            static_cast<ThemedLabel *>(row.label)->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
            if (labelled)
                m_grid->addWidget(row.label, line, 0, Qt::AlignTrailing | Qt::AlignVCenter);
            // Controls go in the second column even without a label, so checkboxes and notes line
            // up with the other controls.
            m_grid->addWidget(row.control, line++, 1, place);
        }
        // A row without a label has nothing in its first cell to show.
        row.label->setVisible(labelled && !row.control->isHidden());
    }
    // Stacked widgets span all three columns, so the empty column needs no share of the width of
    // its own.
    m_grid->setColumnStretch(2, stacked ? 0 : 1);
}

void MoreOptions::chooseStackVideo()
{
    // Further clicks do nothing while a choice is under way; the second callback below opens the
    // way again.
    if (m_choosingLoop)
        return;
    m_choosingLoop = true;
    // The callbacks may run after this widget is gone. The QPointer then reads null and they do
    // nothing, where a plain `this` would point to freed memory.
    const QPointer<MoreOptions> self(this);
    Requests::chooseVideoFile(
        this,
        [self](const QString &path) {
            if (self)
                self->m_brand.edit([&](BrandKit &b) { b.stackVideo = path; });
        },
        [self] {
            if (self)
                self->m_choosingLoop = false;
        });
}

// Brings the whole panel in line with the two records. It runs after each change of either holder,
// including changes made by the controls here, so it must be able to run in the middle of an edit
// without starting another.
void MoreOptions::refresh()
{
    const Strategy &s = m_strategy.value();
    const BrandKit &b = m_brand.value();
    const QStringList visible = rows(m_showing, s, b);
    for (const QString &key : std::as_const(m_order)) {
        const Row &row = m_rows.value(key);
        const bool show = visible.contains(key);
        if (row.label)
            row.label->setVisible(show && !static_cast<const ThemedLabel *>(row.label)->text().isEmpty());
        row.control->setVisible(show);
    }
    // Rows come and go: what they need side by side may change.
    arrange();
    // A closed grid needs the right rows, for its size, but not their values; opening it calls
    // this method again.
    if (!m_open)
        return;

    // Filling a control writes nothing: the signals that write are blocked while values are set.
    auto setSpin = [this](const QString &key, qint64 value) {
        // The cast gives null for a row that was not built in this mode, and the value is then
        // skipped. Out of range values are clamped before the narrowing to int: 500 clips would
        // show as 20 while the record keeps 500.
        if (auto *spin = qobject_cast<QSpinBox *>(control(key))) {
            const QSignalBlocker block(spin);
            spin->setValue(int(std::clamp<qint64>(value, spin->minimum(), spin->maximum())));
        }
    };
    auto setCheck = [this](const QString &key, bool on) {
        if (auto *box = qobject_cast<QCheckBox *>(control(key)))
            box->setChecked(on);
    };
    auto setPick = [this](const QString &key, const QString &value) {
        if (auto *picker = qobject_cast<SegmentedPicker *>(control(key)))
            picker->setCurrent(value);
    };

    if (m_showing != Showing::brand) {
        setSpin(kPerVideo, s.maxClips);
        setSpin(kShortest, s.minS);
        setSpin(kLongest, s.maxS);
        // While the user types, the text already equals the record, so it is left alone; setText()
        // would throw the cursor to the end after each letter.
        if (auto *voice = qobject_cast<QLineEdit *>(control(kVoice)); voice && voice->text() != s.angle)
            voice->setText(s.angle);
    }
    if (m_showing == Showing::strategy)
        return;

    if (auto *font = qobject_cast<QComboBox *>(control(kFont))) {
        // A family the list lacks stays stored; the menu then shows none.
        font->setCurrentIndex(int(fonts().indexOf(b.captions.fontName)));
    }
    setSpin(kSize, b.captions.fontSize);
    setPick(kPosition, b.captions.position);
    setCheck(kCapitals, shownOn(b.captions.uppercase));
    setCheck(kSkip, shownOn(b.captions.skipBurnedIn));

    const QString pipeline = pipelineRead(b);
    setPick(kPipeline, pipeline);
    m_pipelineNote->setText(
        pipeline == u"directed"
            ? QStringLiteral("tavo also plans each clip's edit: the format, a cold open, cuts and pictures. One more "
                             "small model call a clip.")
            : QStringLiteral("The speaker full screen, with a caption style and graphics picked for each clip."));
    const QString pace = b.pace.value_or(QString());
    setPick(kPace, pace);
    // The note explains what happens when no pace is picked, so it goes away as soon as one is.
    m_paceNote->setVisible(pace.isEmpty());
    // findData() gives -1 for a format the menu does not know; nothing is selected then, and the
    // stored value stays.
    if (auto *format = qobject_cast<QComboBox *>(control(kFormat)))
        format->setCurrentIndex(format->findData(formatRead(b)));
    // Only the file name is shown, not its folder. An unset path and an empty one both count as no
    // video.
    m_stackName->setText(b.stackVideo && !b.stackVideo->isEmpty() ? QFileInfo(*b.stackVideo).fileName()
                                                                   : QStringLiteral("None yet"));
    setCheck(kDirector, shownOn(b.director));
    setCheck(kPlates, shownOn(b.plates));
    setCheck(kWeb, shownOn(b.webFootage));
    setCheck(kTransitions, shownOn(b.transitions));

    setCheck(kProtect, shownOn(b.protectText));
    setCheck(kPunchIn, shownOn(b.punchIn));
    setPick(kSwitching, choiceRead(b.switching));
    setPick(kListeners, choiceRead(b.listeners));
    setCheck(kReactions, shownOn(b.reactions));
    setCheck(kTighten, b.tighten);
    if (auto *headline = qobject_cast<QComboBox *>(control(kHeadline)))
        headline->setCurrentIndex(int(kHeadlineSeconds.indexOf(b.hook.seconds)));
    // A stored scale of 0.1 lands on step 118, which reads back as 0.10012. With the signals live,
    // merely opening the panel would write that over the 0.1.
    if (auto *size = qobject_cast<QSlider *>(control(kLogoSize))) {
        const QSignalBlocker block(size);
        size->setValue(toSlider(b.logo.scale, kLogoScaleMin, kLogoScaleMax));
    }
    // The same guard for opacity: 0.8 gives (0.8 - 0.2) / 0.8 = 0.75, so step 750.
    if (auto *opacity = qobject_cast<QSlider *>(control(kLogoOpacity))) {
        const QSignalBlocker block(opacity);
        opacity->setValue(toSlider(b.logo.opacity, kLogoOpacityMin, kLogoOpacityMax));
    }
}

} // namespace tavo
