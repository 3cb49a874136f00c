// One vault note drawn from its Markdown: one text document built block by block (headings, paragraphs,
// numbered and bulleted lists, quotes with their bar, code and tables on cards, rules), read-only and
// selectable. Note text never reaches an HTML reader. Links between notes open the linked note in the store's
// reader; web links open in the browser; any other address is left alone.
#pragma once

#include <QTextBrowser>

namespace tavo {

class AppModel;

class MarkdownBody : public QTextBrowser {
    Q_OBJECT
public:
    explicit MarkdownBody(AppModel &store, QWidget *parent = nullptr);

    // The note's whole Markdown text; the document is built again only when it changes.
    void setMarkdown(const QString &text);
    QString markdown() const { return m_text; }

    // What activating a link with the address `href`, as written in the note, does: a "tavo-note:" link
    // opens the note the store finds for its decoded name, or says that there is none; an address without
    // a scheme does nothing; an http or https address opens in the browser (the store's `openInBrowser`);
    // any other (a file, another program's scheme) does nothing.
    void activateLink(const QString &href);

    // The kinds of framed blocks the body paints a card or bar behind.
    enum class Frame { Code = 1, Table, Quote };
    static constexpr int kFrameProperty = 0x100100; // a QTextFormat user property

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuild();

    AppModel &m_store;
    QString m_text;
    QString m_clickedHref;
};

} // namespace tavo
