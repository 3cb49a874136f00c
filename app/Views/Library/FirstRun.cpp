#include "FirstRun.h"

#include "AppModel.h"
#include "SignInPrompt.h"
#include "Views/BrandButtonStyle.h"
#include "Views/Icons.h"
#include "Views/Kit/LinkField.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Root/Headline.h"
#include "Views/Root/PlainButton.h"
#include "Views/Root/Requests.h"
#include "Views/Theme.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavo {

FirstRun::FirstRun(AppModel &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("firstRun"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(40, 40, 40, 40);
    stack->setSpacing(24);
    stack->addStretch(1);

    auto *hero = new QVBoxLayout;
    hero->setSpacing(12);
    QFont heroFont = Font::system(40, QFont::ExtraBold);
    heroFont.setStretch(QFont::Expanded);
    heroFont.setLetterSpacing(QFont::AbsoluteSpacing, -1);
    m_headline = new Headline(QStringLiteral("ONE HOUR IN."), QStringLiteral("FIVE SHORTS OUT."),
                              Headline::Look{heroFont, 4, Qt::AlignHCenter, Foreground::Primary,
                                             Foreground::Primary},
                              this);
    hero->addWidget(m_headline);
    auto *sentence = new ThemedLabel(
        QStringLiteral("Paste a podcast, interview or talk. tavo finds the moments worth posting and turns them "
                       "into captioned vertical clips."),
        Font::system(14), Foreground::Secondary, this);
    sentence->setWordWrap(true);
    sentence->setAlignment(Qt::AlignHCenter);
    sentence->setMaximumWidth(470);
    hero->addLayout(centredWrapping(sentence));
    stack->addLayout(hero);

    // The card fill, as a box of its own on the page.
    auto *box = new LinkField(LinkField::Look{Palette::card, 15, 15, QMargins(16, 8, 8, 8)}, this);
    m_box = box;
    box->setObjectName(QStringLiteral("firstRunLinkBox"));
    box->setMaximumWidth(540);
    m_field = box->field();
    m_field->setObjectName(QStringLiteral("firstRunLink"));
    m_cut = new QPushButton(QStringLiteral("Cut It"), box);
    m_cut->setStyle(BrandButtonStyle::instance());
    m_cut->setAutoDefault(false);
    setControlSize(m_cut, ControlSize::Regular);
    box->addButton(m_cut);
    // Centred in a row rather than by an alignment, which would hold the box at its size hint: the field's
    // few characters, too narrow for its placeholder. In the row it takes the room up to its 540 points.
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    stack->addLayout(centredWrapping(box));

    auto *file = new PlainButton(QStringLiteral("Or choose a video file…"), Font::system(12, QFont::Medium),
                                 Foreground(Palette::markText), this);
    file->setObjectName(QStringLiteral("firstRunFile"));
    m_file = file;
    stack->addWidget(file, 0, Qt::AlignHCenter);

    m_prompt = new SignInPrompt(m_store, true, QString(), this);
    stack->addWidget(m_prompt, 0, Qt::AlignHCenter);

    stack->addStretch(1);
    m_hint = new ThemedLabel(QString(), Font::system(12), Foreground::Tertiary, this);
    m_hint->setObjectName(QStringLiteral("firstRunHint"));
    m_hint->setAlignment(Qt::AlignHCenter);
    m_hint->setContentsMargins(0, 0, 0, 20);
    stack->addWidget(m_hint);

    connect(m_field, &QLineEdit::textChanged, this, &FirstRun::refresh);
    connect(m_field, &QLineEdit::returnPressed, this, &FirstRun::submit);
    connect(m_cut, &QPushButton::clicked, this, &FirstRun::submit);
    connect(m_file, &QAbstractButton::clicked, this,
            [this] { Requests::choosePlaygroundFile(this, m_store, m_choosingFile); });
    connect(&m_store, &AppModel::signedInChanged, this, &FirstRun::refresh);
    // A link the engine refuses comes back into the empty field, to be mended; the banner says why.
    connect(&m_store, &AppModel::linkRefused, this, [this](const QString &link) {
        if (m_field->text().trimmed().isEmpty())
            m_field->setText(link);
    });
    refresh();
}

void FirstRun::refresh()
{
    const bool signedIn = m_store.signedIn();
    m_box->setVisible(signedIn);
    m_file->setVisible(signedIn);
    m_prompt->setVisible(!signedIn);
    // Signed out, the hint line keeps its height with a single space.
    m_hint->setText(signedIn ? QStringLiteral("Or drop a video file anywhere in this window.") : QStringLiteral(" "));
    m_cut->setEnabled(Requests::hasLinkText(m_field->text()));
    fitHeadline();
}

void FirstRun::submit()
{
    const QString link = m_field->text().trimmed();
    if (link.isEmpty())
        return;
    m_store.setPlayground(Requests::link(link));
    m_field->clear();
}

void FirstRun::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitHeadline();
}

void FirstRun::fitHeadline()
{
    // The hero gives way first when the room is short: down to 60 % of its size.
    layout()->activate();
    const int needed = layout()->minimumSize().height() - m_headline->sizeHint().height();
    const qreal full = m_headline->fullHeight();
    const qreal shortfall = needed + full - height();
    m_headline->setScale(shortfall > 0 ? 1 - shortfall / full : 1);
}

} // namespace tavo
