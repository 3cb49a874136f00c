/*
 * Builds the widgets of one link row and fills them from m_review, the row's own copy of the link.
 * The constructor creates labels, bar and buttons without content and ends in refresh(), which
 * takes their texts, tint and symbol from ReviewTexts. setReview() replaces the copy and runs
 * refresh() again, while the clock rewrites just the status line between copies. The buttons act
 * on that same copy through the store, which the row holds by reference and which must outlive it.
 */
#include "ReviewLinkRow.h"

#include "Views/Kit/RelativeClock.h"

#include "AppModel.h"
#include "ReviewTexts.h"
#include "Views/Icons.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/ClampedLabel.h"
#include "Views/Kit/Surface.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavo {

ReviewLinkRow::ReviewLinkRow(AppModel &store, const Review &review, QWidget *parent)
    : QWidget(parent), m_store(store), m_review(review)
{
    setObjectName(QStringLiteral("reviewLinkRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);

    m_symbol = new SymbolView(QString(), 15, Foreground::Secondary, this);
    m_symbol->setWeight(QFont::Medium);
    m_symbol->setFixedWidth(22);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new ThemedLabel(QString(), Font::system(13.5, QFont::DemiBold), Foreground::Primary, this);
    m_title->setObjectName(QStringLiteral("linkTitle"));
    // Ignored drops the title's own width from the layout, so a long title cannot widen the row;
    // it gets the space the stretch of 1 gives the text column.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_title);
    m_status = new ClampedLabel(QString(), Font::system(12), Foreground::Secondary, 2, this);
    m_status->setObjectName(QStringLiteral("linkStatus"));
    texts->addWidget(m_status);
    row->addLayout(texts, 1);

    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(90);
    row->addWidget(m_progress, 0, Qt::AlignVCenter);

    m_copy = quietButton(new QPushButton(Icons::icon(u"link"), QStringLiteral("Copy Link"), this));
    // Inside a dialog an auto-default button can become the one Return presses; this keeps Return
    // from copying the link by accident.
    m_copy->setAutoDefault(false);
    setControlSize(m_copy, ControlSize::Small);
    connect(m_copy, &QPushButton::clicked, this, &ReviewLinkRow::copyLink);
    row->addWidget(m_copy, 0, Qt::AlignVCenter);

    m_open = new QToolButton(this);
    m_open->setObjectName(QStringLiteral("openLink"));
    m_open->setIcon(Icons::icon(u"arrow.up.right", Foreground::Secondary));
    m_open->setAutoRaise(true);
    m_open->setToolTip(QStringLiteral("Open the review page"));
    m_open->setAccessibleName(QStringLiteral("Open the review page"));
    m_open->setCursor(Qt::PointingHandCursor);
    connect(m_open, &QToolButton::clicked, this, &ReviewLinkRow::openLink);
    row->addWidget(m_open, 0, Qt::AlignVCenter);

    m_takeDown = new QToolButton(this);
    m_takeDown->setObjectName(QStringLiteral("takeDown"));
    m_takeDown->setIcon(Icons::icon(u"trash", Foreground::Secondary));
    m_takeDown->setAutoRaise(true);
    m_takeDown->setToolTip(QStringLiteral("Take this link down and delete the uploaded copies"));
    m_takeDown->setAccessibleName(QStringLiteral("Take Down"));
    connect(m_takeDown, &QToolButton::clicked, this, &ReviewLinkRow::confirmTakeDown);
    row->addWidget(m_takeDown, 0, Qt::AlignVCenter);

    // "sent 12 seconds ago" moves on while the row is shown.
    RelativeClock::follow(this, [this] { m_status->setText(ReviewTexts::linkStatus(m_review)); });
    // Has to come last, since it writes to nearly every widget made above.
    refresh();
}

void ReviewLinkRow::setReview(const Review &review)
{
    // An equal copy changes nothing on screen. The relative times still advance, because the clock
    // updates them without a new copy.
    if (review == m_review)
        return;
    m_review = review;
    refresh();
}

void ReviewLinkRow::refresh()
{
    m_symbol->setSymbol(ReviewTexts::linkSymbol(m_review));
    m_symbol->setForeground(ReviewTexts::linkTint(m_review));
    m_title->setText(ReviewTexts::linkTitle(m_review));
    m_status->setText(ReviewTexts::linkStatus(m_review));
    m_status->setForeground(m_review.status == u"failed" ? Foreground(Palette::stop)
                                                         : Foreground(Foreground::Secondary));
    const bool uploading = m_review.status == u"uploading";
    m_progress->setVisible(uploading);
    // Clamped in 64 bits before the cast, so a value too large for int cannot wrap: 250 shows as
    // 100 and -5 as 0. The bar keeps its value while hidden.
    m_progress->setValue(int(std::clamp<qint64>(m_review.progress, 0, 100)));
    // Both buttons depend on the address check rather than on the status alone, so a live link
    // with an unusable url shows neither.
    const bool address = ReviewTexts::linkAddress(m_review).has_value();
    m_copy->setVisible(address);
    m_open->setVisible(address);
}

QString ReviewLinkRow::shownSymbol() const
{
    return m_symbol->symbol();
}
QString ReviewLinkRow::titleText() const
{
    return m_title->text();
}
QString ReviewLinkRow::statusText() const
{
    return m_status->text();
}

void ReviewLinkRow::copyLink()
{
    // Checked again because this method is public and can run without its button being visible. A
    // value here also proves that m_review.url is set, which the dereference below relies on. The
    // copied text is the stored string, not the parsed address.
    const std::optional<QUrl> address = ReviewTexts::linkAddress(m_review);
    if (!address)
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(*m_review.url);
    m_store.show(QStringLiteral("Link copied"));
}

void ReviewLinkRow::openLink()
{
    if (const std::optional<QUrl> address = ReviewTexts::linkAddress(m_review))
        m_store.openInBrowser(*address);
}

void ReviewLinkRow::confirmTakeDown()
{
    // One confirmation at a time. The pointer is a QPointer, so it turns null by itself once the
    // closed box is deleted, and the next press can ask again.
    if (m_confirmation)
        return;
    // The window is the parent, not this row, so the question stays open if the row is deleted.
    auto *box = new QMessageBox(window());
    box->setObjectName(QStringLiteral("takeDownConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // With open() below, the box blocks its window but the call returns at once; the answer
    // arrives through the button's clicked signal.
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Take this review link down?"));
    box->setText(QStringLiteral("Take this review link down?"));
    box->setInformativeText(QStringLiteral("The link stops working and the uploaded copies are deleted. "
                                           "Answers you already have stay on the clips."));
    QPushButton *takeDown = box->addButton(QStringLiteral("Take Down"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    // Escape and Return both end in Cancel, so the deletion needs a deliberate choice of the other
    // button.
    box->setEscapeButton(cancel);
    box->setDefaultButton(cancel);
    // The review as it was when asked: the row may be handed a newer copy or go away meanwhile.
    const Review review = m_review;
    // The handler captures the store's address and the copied review, never this row, and the box
    // is its context object. It therefore works after the row has gone, as long as the store is
    // still there.
    AppModel *store = &m_store;
    connect(takeDown, &QPushButton::clicked, box, [store, review] { store->takeDown(review); });
    m_confirmation = box;
    box->open();
}

void ReviewLinkRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintSurface(painter, QRectF(rect()), 12, Palette::card, this);
}

} // namespace tavo
