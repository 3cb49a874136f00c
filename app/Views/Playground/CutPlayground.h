// The sheet every cut started from the interface passes through: the source (a link, a file, or a video cut
// again), a prompt for this one cut with suggestions, and per-cut copies of the client's strategy and brand
// kit in the client page's own editors. "Cut It" sends the prompt and whichever copy differs from the
// client's saved values with this cut only; the client's defaults stay as they are.
#pragma once

#include "CutPlaygroundModel.h"
#include "StoreTypes.h"
#include "Views/Settings/RecordHolder.h"

#include <QDialog>
#include <QStackedWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace tavo {

class AppModel;
class ElidedLabel;
class StageChip;
class SymbolView;

class CutPlayground : public QDialog {
    Q_OBJECT
public:
    CutPlayground(AppModel &store, const PlaygroundRequest &request, QWidget *parent = nullptr);
    ~CutPlayground() override;

    const PlaygroundRequest &request() const { return m_request; }
    // The video cut again; none for a new video (also when the requested video is gone).
    std::optional<Video> video() const;
    bool isLoaded() const { return m_loaded; }
    int changeCount() const;
    bool ready() const;
    const std::optional<Strategy> &strategy() const { return m_strategy; }
    const std::optional<BrandKit> &brand() const { return m_brand; }
    std::optional<QString> file() const { return m_file; }
    // Chooses a file as the file chooser would.
    void setFile(const std::optional<QString> &file);
    // Puts the per-cut copies in place of the held ones, as the editors do.
    void setStrategy(const Strategy &strategy);
    void setBrand(const BrandKit &brand);

    void load();
    void reset();
    void add(const QString &suggestion);
    void submit();

    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    QLabel *footerLabel() const { return m_footer; }
    ElidedLabel *fileNameLabel() const { return m_fileName; }
    QPushButton *resetButton() const { return m_reset; }
    QPushButton *submitButton() const { return m_submit; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLineEdit *linkField() const { return m_linkField; }
    QWidget *linkRow() const { return m_linkRow; }
    QWidget *fileRow() const { return m_fileRow; }
    QWidget *videoRow() const { return m_videoRow; }
    QPushButton *clearButton() const { return m_clear; }
    QPushButton *chooseButton() const { return m_choose; }
    QPlainTextEdit *promptEditor() const { return m_prompt; }
    QList<StageChip *> chips() const { return m_chips; }
    QWidget *settingsColumn() const { return m_settings; }
    QPushButton *lookLink() const { return m_lookLink; }
    // The line under the source that says why the engine refused it; hidden while there is none.
    QLabel *sourceErrorLabel() const { return m_sourceError; }
    // Whether a new video was sent and its answer is awaited: the sheet stays open until the engine takes
    // it, and shows the refusal, with everything typed, when it does not.
    bool isSending() const { return m_sending; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildLeft();
    QWidget *buildSource();
    QWidget *buildPrompt();
    QWidget *buildSettings();
    QWidget *buildDecides();
    QWidget *buildFooter();
    void buildEditors();
    void refresh();
    void chooseFile();
    // The engine's answer to a new video sent: closes the sheet, or shows why it was refused.
    void sendEnded(const std::optional<QString> &refusal);

    AppModel &m_store;
    PlaygroundRequest m_request;
    std::optional<QString> m_file;
    std::optional<Strategy> m_strategy;
    std::optional<BrandKit> m_brand;
    bool m_loaded = false;
    bool m_choosingFile = false;
    bool m_editorsBuilt = false;
    bool m_sending = false;
    StrategyHolder *m_strategyHolder = nullptr;
    BrandKitHolder *m_brandHolder = nullptr;

    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QPushButton *m_reset = nullptr;
    QWidget *m_videoRow = nullptr;
    QWidget *m_linkRow = nullptr;
    QLineEdit *m_linkField = nullptr;
    QPushButton *m_choose = nullptr;
    QWidget *m_fileRow = nullptr;
    ElidedLabel *m_fileName = nullptr;
    QPushButton *m_clear = nullptr;
    QLabel *m_sourceError = nullptr;
    QPlainTextEdit *m_prompt = nullptr;
    QLabel *m_placeholder = nullptr;
    QList<StageChip *> m_chips;
    QStackedWidget *m_settings = nullptr;
    QVBoxLayout *m_settingsStack = nullptr;
    QPushButton *m_lookLink = nullptr;
    QList<QLabel *> m_clientTexts;
    SymbolView *m_footerSymbol = nullptr;
    QLabel *m_footer = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_submit = nullptr;
};

} // namespace tavo
