#include "PasteLinkBar.h"

#include "AppModel.h"
#include "Views/Icons.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Library/SignInPrompt.h"
#include "Views/Root/Requests.h"
#include "Views/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavo {

namespace {

// The bar's capsule: a faint fill with an edge that turns to the accent while the field has the focus.
class BarFrame : public QWidget {
public:
    BarFrame(QWidget *parent) : QWidget(parent) {}
    QLineEdit *field = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool focused = field && field->hasFocus();
        const qreal pen = focused ? 1.5 : 1.0;
        p.setPen(QPen(focused ? Palette::mark.resolved(this) : Palette::hairline.resolved(this), pen));
        p.setBrush(Palette::fill.resolved(this));
        p.drawRoundedRect(QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2), 10, 10);
    }
};

} // namespace

PasteLinkBar::PasteLinkBar(AppModel &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("pasteLinkBar"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);

    auto *frame = new BarFrame(this);
    m_bar = frame;
    frame->setMinimumHeight(44);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(16, 0, 8, 0);
    row->setSpacing(10);
    auto *symbol = new SymbolView(QStringLiteral("link"), 14, Foreground(Palette::markText), frame);
    symbol->setWeight(QFont::DemiBold);
    symbol->setFixedWidth(18);
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    m_field = new QLineEdit(frame);
    m_field->setObjectName(QStringLiteral("pasteLink"));
    m_field->setFrame(false);
    m_field->setPlaceholderText(QStringLiteral("Paste a YouTube link to cut it"));
    m_field->setAccessibleName(QStringLiteral("Paste a YouTube link to cut it"));
    m_field->setFont(Font::system(14));
    QPalette clear = m_field->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(clear);
    m_field->installEventFilter(this);
    frame->field = m_field;
    row->addWidget(m_field, 1);

    m_cut = prominentButton(new QPushButton(QStringLiteral("Cut It"), frame));
    m_cut->setAutoDefault(false);
    setControlSize(m_cut, ControlSize::Small);
    row->addWidget(m_cut, 0, Qt::AlignVCenter);
    m_file = quietButton(new QPushButton(QStringLiteral("Choose File…"), frame));
    m_file->setIcon(Icons::icon(u"folder"));
    m_file->setAutoDefault(false);
    m_file->setToolTip(QStringLiteral("Cut a video file from this computer"));
    setControlSize(m_file, ControlSize::Small);
    row->addWidget(m_file, 0, Qt::AlignVCenter);
    stack->addWidget(frame);

    // The short form of the sign-in prompt.
    m_signIn = new SignInPrompt(m_store, false, QStringLiteral("Sign in to start cutting."), this);
    stack->addWidget(m_signIn, 0, Qt::AlignLeft);

    connect(m_field, &QLineEdit::textChanged, this, &PasteLinkBar::refresh);
    connect(m_field, &QLineEdit::returnPressed, this, &PasteLinkBar::submit);
    connect(m_cut, &QPushButton::clicked, this, &PasteLinkBar::submit);
    connect(m_file, &QPushButton::clicked, this, &PasteLinkBar::chooseFile);
    connect(&m_store, &AppModel::signedInChanged, this, &PasteLinkBar::refresh);
    refresh();
}

void PasteLinkBar::refresh()
{
    const bool cut = Requests::hasLinkText(m_field->text());
    m_cut->setVisible(cut);
    m_file->setVisible(!cut);
    m_signIn->setVisible(!m_store.signedIn());
}

void PasteLinkBar::submit()
{
    const QString link = m_field->text().trimmed();
    if (link.isEmpty())
        return;
    m_field->clear();
    m_field->clearFocus();
    m_store.setPlayground(Requests::link(link));
}

void PasteLinkBar::chooseFile()
{
    Requests::choosePlaygroundFile(this, m_store, m_choosingFile);
}

bool PasteLinkBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_bar->update();
    return QWidget::eventFilter(watched, event);
}

} // namespace tavo
