#include "PlaceholderSheet.h"

#include "AppModel.h"
#include "Views/Kit/Buttons.h"
#include "Views/Theme.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavo {

namespace {

QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

} // namespace

PlaceholderSheet::PlaceholderSheet(const QString &title, const QString &text, const QString &subject,
                                   QWidget *parent)
    : QDialog(parent ? parent->window() : nullptr)
{
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(10);
    m_title = plainLabel(title, Font::sectionTitle(), this);
    m_title->setObjectName(QStringLiteral("sheetTitle"));
    column->addWidget(m_title);
    column->addWidget(plainLabel(text, Font::bodyText(), this));
    m_subject = plainLabel(subject, Font::detail(), this);
    m_subject->setObjectName(QStringLiteral("sheetSubject"));
    m_subject->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_subject->setVisible(!subject.isEmpty());
    column->addWidget(m_subject);
    column->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("sheetButtons"));
    buttons->addStretch(1);
    m_done = prominentButton(new QPushButton(QStringLiteral("Done"), this));
    m_done->setDefault(true);
    m_done->setAutoDefault(false);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_done);
    column->addLayout(buttons);
    setMinimumWidth(460);
    tavoTheme(this);
}

QString PlaceholderSheet::title() const
{
    return m_title->text();
}
QString PlaceholderSheet::subject() const
{
    return m_subject->text();
}

RequestPlaceholderSheet::RequestPlaceholderSheet(AppModel &store, const ResourceRequest &request,
                                                 QWidget *parent)
    : PlaceholderSheet(QStringLiteral("Picture request"),
                       QStringLiteral("Here you will answer the engine's request for a picture for a clip: "
                                      "choose a file or give a link, with a note."),
                       request.what.isEmpty() ? request.clipTitle : request.clipTitle + u'\n' + request.what,
                       parent),
      m_store(store), m_request(request)
{
    setObjectName(QStringLiteral("requestSheet"));
    // Nothing here answers the request; the store's two other ways on stay at hand so the window is never
    // stuck behind a sheet it cannot close.
    m_done->hide();
    auto *buttons = findChild<QHBoxLayout *>(QStringLiteral("sheetButtons"));
    m_later = quietButton(new QPushButton(QStringLiteral("Later"), this));
    m_later->setAutoDefault(false);
    m_skip = quietButton(new QPushButton(QStringLiteral("Skip"), this));
    m_skip->setAutoDefault(false);
    buttons->insertWidget(1, m_later);
    buttons->insertWidget(2, m_skip);
    // Copies: the store may drop the request (and with it this sheet) while it runs.
    connect(m_later, &QPushButton::clicked, this, [this] {
        const ResourceRequest request = m_request;
        m_store.later(request);
    });
    connect(m_skip, &QPushButton::clicked, this, [this] {
        const ResourceRequest request = m_request;
        m_store.skip(request);
    });
}

void RequestPlaceholderSheet::closeForStore()
{
    m_storeClosing = true;
    done(QDialog::Accepted);
}

void RequestPlaceholderSheet::reject()
{
    // Only the store closes this sheet: Esc changes nothing.
    if (m_storeClosing)
        QDialog::reject();
}

void RequestPlaceholderSheet::closeEvent(QCloseEvent *event)
{
    if (m_storeClosing) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
}

} // namespace tavo
