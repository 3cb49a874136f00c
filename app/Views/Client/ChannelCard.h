// The card of one publishing channel: what it is, signing in again when the engine lost its sign-in, and
// the settings the engine plans with (its role, its daily posting times and posts a day, its audience
// languages) beside where its viewers are. Every change is one engine request through the store; the card
// keeps only the text being typed, and is given each new record of its channel in place.
#pragma once

#include "Records/Channel.h"

#include <QWidget>

#include <optional>

class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace tavo {

class AppModel;
class ChoiceTile;
class SymbolView;
class Tag;
class ThemedLabel;
class TileRow;

class ChannelCard : public QWidget {
    Q_OBJECT
public:
    // The posting times to send for the typed text: the pieces between commas, trimmed of spaces and tabs,
    // that read as one or two digits, a colon and two digits, in their typed order. None when no piece reads
    // so or when they equal the stored times.
    static std::optional<QStringList> slotsToSend(const QString &typed, const QStringList &stored);
    // What the typed posting times hold that is no time of day (a word, 25:99), said as one sentence that
    // quotes those pieces; none when every piece is a time.
    static std::optional<QString> slotsProblem(const QString &typed);
    // The languages to send for the typed text: the non-empty trimmed pieces between commas, an empty list
    // included. None when they equal the stored languages.
    static std::optional<QStringList> languagesToSend(const QString &typed, const QStringList &stored);
    // Where the viewers are: the three largest shares, less those without a region, each named in the
    // current locale with its whole percentage, joined with " · ".
    static QString countries(const QList<Channel::Share> &shares);
    // The line under the title: handle, platform name and the posted count, those present.
    static QString detailLine(const Channel &channel);
    static QString platformName(const QString &platform);
    static QString platformSymbol(const QString &platform);

    ChannelCard(AppModel &store, const Channel &channel, QWidget *parent = nullptr);

    const Channel &channel() const { return m_channel; }
    // The store's newest record of the channel: shown in place, typed text kept.
    void setChannel(const Channel &channel);

    void saveSlots();
    void saveLanguages();

    ThemedLabel *titleLabel() const { return m_title; }
    ThemedLabel *detailLabel() const { return m_detail; }
    Tag *signedOutTag() const { return m_signedOut; }
    QPushButton *signInAgainButton() const { return m_signInAgain; }
    QToolButton *menuButton() const { return m_menuButton; }
    QMenu *menu() const { return m_menu; }
    QList<ChoiceTile *> roleTiles() const;
    QLineEdit *slotsField() const { return m_slots; }
    // The line under the posting times that says what in them is no time; hidden while there is none.
    ThemedLabel *slotsErrorLabel() const { return m_slotsError; }
    ThemedLabel *timezoneLabel() const { return m_timezone; }
    QSpinBox *perDayStepper() const { return m_perDay; }
    QLineEdit *languagesField() const { return m_languages; }
    ThemedLabel *countriesLabel() const { return m_countries; }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    // Shows or hides the posting times' error line; while `typing`, an error only goes, so a time half
    // typed is not called wrong.
    void refreshSlotsError(bool typing);
    void rebuildMenu();
    void confirmForget();

    AppModel &m_store;
    Channel m_channel;
    SymbolView *m_symbol;
    ThemedLabel *m_title;
    ThemedLabel *m_detail;
    Tag *m_signedOut;
    QPushButton *m_signInAgain;
    QToolButton *m_menuButton;
    QMenu *m_menu;
    TileRow *m_roles;
    QLineEdit *m_slots;
    ThemedLabel *m_slotsError;
    ThemedLabel *m_timezone;
    QSpinBox *m_perDay;
    QLineEdit *m_languages;
    ThemedLabel *m_countries;
};

} // namespace tavo
