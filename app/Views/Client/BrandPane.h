// The "Brand" pane of the client page: everything about how a client's clips look. A scrolling column holds
// what tavo decides for each clip, the reference clips, the caption look, the framing with the logo and the
// brand half of "More options"; beside it a live preview of the layout follows every edit at once. The pane
// edits the page's copy of the client through its holders and never saves; the logo and the reference
// clips go to the engine at once, through the store, and the page takes the new logo path over.
#pragma once

#include "Records/Video.h"
#include "Views/Settings/RecordHolder.h"

#include <QUrl>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace tavo {

class AppModel;
class BrandPreview;
class CaptionStylePicker;
class DecidedCard;
class FramingPicker;
class MoreOptions;
class ReferenceFields;
class ThemedLabel;

class BrandPane : public QWidget {
    Q_OBJECT
public:
    // The four logo corners, in the picker's order: (stored identifier, label).
    static const QList<std::pair<QString, QString>> &corners();
    // The note under the preview.
    static QString previewNote(const BrandKit &brand);
    // The still frame: the thumbnail of the first of `videos` that has one, when it is a valid address.
    static std::optional<QUrl> stillFrame(const QList<Video> &videos);

    // `client` is the page's copy as it was taken (its id, references and the rest), `strategy` and `brand`
    // the page's holders of that copy's strategy and brand kit, which the pane's editors write.
    BrandPane(AppModel &store, const Workspace &client, StrategyHolder &strategy, BrandKitHolder &brand,
              QWidget *parent = nullptr);

    // The edited client now: the copy with the holders' strategy and brand kit.
    Workspace edited() const;
    // Whether the client's reference clips keep one person on screen, as the framing editor is told.
    bool holdsOnePerson() const;

    DecidedCard *decidedCard() const { return m_card; }
    ReferenceFields *referenceFields() const { return m_references; }
    CaptionStylePicker *captionPicker() const { return m_captions; }
    FramingPicker *framingPicker() const { return m_framing; }
    MoreOptions *moreOptions() const { return m_more; }
    BrandPreview *preview() const { return m_preview; }
    ThemedLabel *noteLabel() const { return m_note; }
    // The logo row's parts.
    QLabel *logoImage() const { return m_logoImage; }
    QComboBox *cornerPicker() const { return m_corner; }
    QPushButton *replaceButton() const { return m_replace; }
    QPushButton *removeButton() const { return m_remove; }
    QPushButton *addLogoButton() const { return m_addLogo; }
    ThemedLabel *logoHint() const { return m_logoHint; }
    bool isChoosingLogo() const { return m_choosingLogo; }

    // "Add Logo…" and "Replace…": one chooser of a PNG or JPEG at a time; the chosen file becomes the logo.
    void chooseLogo();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildLogoRow();
    // The preview at its full width where the pane has room for it, smaller where it has not.
    void fitPreview();
    void refresh();
    void refreshLogo();

    AppModel &m_store;
    Workspace m_client;
    StrategyHolder &m_strategy;
    BrandKitHolder &m_brand;
    bool m_choosingLogo = false;

    DecidedCard *m_card;
    ReferenceFields *m_references;
    CaptionStylePicker *m_captions;
    FramingPicker *m_framing;
    MoreOptions *m_more;
    BrandPreview *m_preview;
    ThemedLabel *m_note;

    QLabel *m_logoImage = nullptr;
    QComboBox *m_corner = nullptr;
    QPushButton *m_replace = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_addLogo = nullptr;
    ThemedLabel *m_logoHint = nullptr;
};

} // namespace tavo
