/*
 * Stacks two panels, a sign-in button with a line under it and a spinner with a waiting line, and
 * shows one of them by the store's signingIn(). The constructor builds both once, in sizes picked
 * by the large flag. The button only asks the store to sign in; the panels change when
 * signingInChanged runs refresh().
 */
#include "SignInPrompt.h"

#include "AppModel.h"
#include "Views/Icons.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Root/Spinner.h"
#include "Views/Theme.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace tavo {

QString SignInPrompt::largeLine()
{
    return QStringLiteral("One step first. tavo brings the AI and the footage, with $5 of use included every "
                          "month.");
}

SignInPrompt::SignInPrompt(AppModel &store, bool large, const QString &reason, QWidget *parent)
    : QWidget(parent), m_store(store), m_large(large)
{
    setObjectName(QStringLiteral("signInPrompt"));
    const int spacing = large ? 12 : 8;
    const qreal textSize = large ? 13 : 12;
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    m_idle = new QWidget(this);
    auto *idle = new QVBoxLayout(m_idle);
    idle->setContentsMargins(0, 0, 0, 0);
    idle->setSpacing(spacing);
    m_button = prominentButton(new QPushButton(QStringLiteral("Sign in with Google"), m_idle));
    m_button->setObjectName(QStringLiteral("signInButton"));
    m_button->setIcon(Icons::icon(u"person.crop.circle", Foreground(Palette::ink)));
    // Inside a dialog, an auto-default button could be pressed by Enter typed in another field.
    m_button->setAutoDefault(false);
    setControlSize(m_button, large ? ControlSize::Large : ControlSize::Small);
    // Extra room on both sides of the label.
    const int extra = large ? 10 : 4;
    // The hint is read once, so text, icon and control size must be set before. A hint of 180
    // gives a minimum of 200 in the large form and 188 in the small.
    m_button->setMinimumWidth(m_button->sizeHint().width() + 2 * extra);
    connect(m_button, &QPushButton::clicked, this, [this] { m_store.signIn(); });
    idle->addWidget(m_button, 0, Qt::AlignHCenter);
    // The large form ignores the reason it is given.
    m_line = new ThemedLabel(large ? largeLine() : reason, Font::system(textSize), Foreground::Secondary, m_idle);
    m_line->setObjectName(QStringLiteral("signInLine"));
    m_line->setWordWrap(true);
    m_line->setAlignment(Qt::AlignHCenter);
    m_line->setMaximumWidth(420);
    idle->addWidget(m_line, 0, Qt::AlignHCenter);
    stack->addWidget(m_idle);

    m_progress = new QWidget(this);
    auto *progress = new QVBoxLayout(m_progress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(spacing);
    m_spinner = new Spinner(large ? 20 : 14, m_progress);
    progress->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_waiting = new ThemedLabel(QString::fromLatin1(kWaitingLine), Font::system(textSize), Foreground::Secondary,
                                m_progress);
    m_waiting->setObjectName(QStringLiteral("signInWaiting"));
    m_waiting->setAlignment(Qt::AlignHCenter);
    progress->addWidget(m_waiting, 0, Qt::AlignHCenter);
    stack->addWidget(m_progress);

    connect(&m_store, &AppModel::signingInChanged, this, &SignInPrompt::refresh);
    // The signal tells only of changes, and a sign-in may already be running when the prompt is
    // made.
    refresh();
}

void SignInPrompt::refresh()
{
    const bool waiting = m_store.signingIn();
    // A hidden panel takes no room in the layout, so the prompt is only as tall as the panel
    // showing.
    m_idle->setVisible(!waiting);
    m_progress->setVisible(waiting);
}

} // namespace tavo
