#include "RootView.h"

#include "AppModel.h"
#include "Views/Theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavo {

RootView::RootView(AppModel &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(12);
    m_banner = new QLabel(this);
    m_banner->setTextFormat(Qt::PlainText);
    m_banner->setAlignment(Qt::AlignCenter);
    m_banner->setFont(Font::system(13, QFont::Medium));
    column->addWidget(m_banner, 0, Qt::AlignHCenter);
    column->addStretch(1);
    m_title = new QLabel(QStringLiteral("tavo"), this);
    m_title->setFont(Font::pageTitle());
    column->addWidget(m_title, 0, Qt::AlignHCenter);
    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setFont(Font::bodyText());
    column->addWidget(m_status, 0, Qt::AlignHCenter);
    m_summary = new QLabel(this);
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setFont(Font::detail());
    column->addWidget(m_summary, 0, Qt::AlignHCenter);
    m_retry = new QPushButton(QStringLiteral("Try Again"), this);
    m_retry->setAutoDefault(false);
    connect(m_retry, &QPushButton::clicked, this, [this] { m_store.restartEngine(); });
    column->addWidget(m_retry, 0, Qt::AlignHCenter);
    column->addStretch(2);

    for (auto signal : {&AppModel::engineStateChanged, &AppModel::workspacesChanged, &AppModel::allVideosChanged,
                        &AppModel::allClipsChanged}) {
        connect(&m_store, signal, this, &RootView::refresh);
    }
    connect(&m_store, &AppModel::bannerChanged, this, &RootView::refreshBanner);
    refresh();
    refreshBanner();
}

QString RootView::statusText() const
{
    const EngineState &state = m_store.engineState();
    switch (state.kind) {
    case EngineState::Kind::SettingUp: return state.progress.detail;
    case EngineState::Kind::Starting: return QStringLiteral("Starting the engine…");
    case EngineState::Kind::Failed: return state.message;
    case EngineState::Kind::Ready: return QStringLiteral("The engine is running.");
    }
    return {};
}

void RootView::refresh()
{
    m_status->setText(statusText());
    const bool ready = m_store.engineState().isReady();
    m_retry->setVisible(m_store.engineState().kind == EngineState::Kind::Failed);
    m_summary->setVisible(ready);
    if (ready) {
        m_summary->setText(QStringLiteral("%1 clients · %2 videos · %3 clips")
                               .arg(m_store.workspaces().size())
                               .arg(m_store.allVideos().size())
                               .arg(m_store.allClips().size()));
    }
}

void RootView::refreshBanner()
{
    const auto &banner = m_store.banner();
    m_banner->setVisible(banner.has_value());
    if (!banner)
        return;
    m_banner->setText(banner->message);
    QPalette p = m_banner->palette();
    p.setColor(QPalette::WindowText, banner->isError ? Palette::stop.resolved(this) : Palette::primary(this));
    m_banner->setPalette(p);
}

} // namespace tavo
