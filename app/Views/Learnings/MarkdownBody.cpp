/*
 * Turns a note's markdown into a rich-text document and paints the surfaces behind it. setMarkdown
 * keeps the source and rebuild parses it into blocks, which Writer lays into the QTextDocument
 * through one cursor; quotes, code and tables become frames tagged with kFrameProperty. paintEvent
 * reads those tags back to draw bars, cards and table dividers before the browser draws the text
 * over them. Text colours are fixed at writing time, so a palette change rebuilds from the kept
 * source. A click passes from mouseReleaseEvent through anchorClicked to activateLink, which picks
 * between a web page and another note.
 */
#include "MarkdownBody.h"

#include "AppModel.h"
#include "Common/NoteMarkdown.h"
#include "Views/Kit/Surface.h"
#include "Views/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

namespace tavo {

namespace {

using Block = NoteMarkdown::Block;

constexpr qreal kBlockSpacing = 10;
// Serves both as the padding of code and table frames and as the inset of the table divider in
// paintEvent, so the line ends where the cells do.
constexpr qreal kCardPadding = 12;
// Bar and gap add up to a quote frame's left margin, 3 + 10 = 13; paintEvent places the bar from
// the same two values.
constexpr qreal kQuoteBar = 3;
constexpr qreal kQuoteGap = 10;

QFont monospaced(qreal pixels)
{
    // Pixel sizes are whole numbers, so the 11.5 asked for by code blocks is rounded to 12.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(qRound(pixels));
    return font;
}

QTextCharFormat charFormat(const QFont &font, const QColor &color)
{
    QTextCharFormat format;
    // Copies every font property, not just the ones set explicitly, so the text does not fall back
    // to the document's default font.
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    format.setForeground(color);
    return format;
}

// The scheme of an address as written ("scheme:" with RFC 3986's characters), empty when it has none.
QString schemeOf(const QString &href)
{
    for (qsizetype i = 0; i < href.size(); ++i) {
        const QChar c = href.at(i);
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (c == u':')
            return i > 0 ? href.left(i) : QString();
        // The first character must be a letter; digits, plus, minus and dot count only after it.
        // "a/b:c" stops at the slash and has no scheme. QChar::isDigit also accepts digits of
        // other scripts, which the test against 127 turns away.
        if (!(letter || (i > 0 && (c.isDigit() || c == u'+' || c == u'-' || c == u'.'))) || c.unicode() > 127)
            return {};
    }
    return {};
}

// Draws the blocks into a document through one cursor. After a frame the cursor stands in the empty block
// the document keeps after it, which the next block takes instead of adding one.
class Writer {
public:
    Writer(QTextDocument *document, const QWidget *context) : m_cursor(document), m_context(context) {}

    void write(const Block &block)
    {
        switch (block.kind) {
        case Block::Kind::Heading: {
            static const struct {
                qreal size;
                QFont::Weight weight;
                qreal above;
            } looks[] = {{20, QFont::Bold, 0}, {16, QFont::DemiBold, 6}, {13.5, QFont::DemiBold, 6}};
            // Levels are clamped to 1 to 3, so level 5 takes the third look. The extra room adds
            // to the usual spacing: a level 2 heading gets 10 + 6 = 16 above it, or just 6 when it
            // opens the document.
            const auto &look = looks[qBound(1, block.level, 3) - 1];
            startBlock(spacingAbove() + look.above);
            runs(block.text, charFormat(Font::system(look.size, look.weight), color(Foreground::Primary)));
            break;
        }
        case Block::Kind::Paragraph: {
            QTextBlockFormat format = blockFormat(spacingAbove());
            // LineDistanceHeight adds to the line's own height instead of replacing it, so the gap
            // holds at whatever font size.
            format.setLineHeight(3, QTextBlockFormat::LineDistanceHeight);
            startBlock(format);
            runs(block.text, body(Foreground::Primary));
            break;
        }
        case Block::Kind::List: {
            QTextBlockFormat first = blockFormat(spacingAbove());
            first.setLineHeight(2, QTextBlockFormat::LineDistanceHeight);
            // Qt draws the bullet or number with the block's character format, not the text's,
            // which is why the marker has a format of its own.
            QTextCharFormat marker =
                charFormat(Font::withTabularDigits(Font::system(13)), color(Foreground::Secondary));
            startBlock(first, marker);
            QTextListFormat list;
            list.setStyle(block.ordered ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc);
            list.setIndent(1);
            // Makes the block just started the list's first item, so it has to come after
            // startBlock and before any text.
            m_cursor.createList(list);
            for (qsizetype i = 0; i < block.items.size(); ++i) {
                if (i > 0) {
                    // List membership travels in the block format, so reusing the current one
                    // keeps the new block in the same list. It also carries over the first item's
                    // top margin, which is then replaced by 4.
                    m_cursor.insertBlock(m_cursor.blockFormat(), marker);
                    QTextBlockFormat next = m_cursor.blockFormat();
                    next.setTopMargin(4);
                    m_cursor.setBlockFormat(next);
                }
                runs(block.items.at(i), body(Foreground::Primary));
            }
            break;
        }
        case Block::Kind::Quote: {
            QTextFrameFormat frame = frameFormat(MarkdownBody::Frame::Quote);
            frame.setLeftMargin(kQuoteBar + kQuoteGap);
            enterFrame(frame);
            runs(block.text, body(Foreground::Secondary));
            leaveFrame();
            break;
        }
        case Block::Kind::Code: {
            QTextFrameFormat frame = frameFormat(MarkdownBody::Frame::Code);
            frame.setPadding(kCardPadding);
            // Stretches the card across the full column even when the code lines are short.
            frame.setWidth(QTextLength(QTextLength::PercentageLength, 100));
            enterFrame(frame);
            const QTextCharFormat code = charFormat(monospaced(11.5), color(Foreground::Primary));
            const QStringList lines = block.text.split(u'\n');
            for (qsizetype i = 0; i < lines.size(); ++i) {
                // The frame already holds one empty block for the first line; just the later lines
                // need a new one. Lines are inserted directly and not through runs, so markup
                // characters inside code stay as written.
                if (i > 0)
                    m_cursor.insertBlock(QTextBlockFormat(), code);
                m_cursor.insertText(lines.at(i), code);
            }
            leaveFrame();
            break;
        }
        case Block::Kind::Table:
            table(block.rows);
            break;
        case Block::Kind::Rule: {
            QTextBlockFormat format = blockFormat(spacingAbove());
            // A rule is an empty block carrying the property from which Qt's layout draws a
            // horizontal line.
            format.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                               QTextLength(QTextLength::PercentageLength, 100));
            startBlock(format);
            break;
        }
        }
        m_first = false;
    }

private:
    QColor color(Foreground foreground) const { return foreground.resolved(m_context); }
    QTextCharFormat body(Foreground foreground) const
    {
        return charFormat(Font::system(13), color(foreground));
    }
    qreal spacingAbove() const { return m_first ? 0 : kBlockSpacing; }
    static QTextBlockFormat blockFormat(qreal above)
    {
        QTextBlockFormat format;
        format.setTopMargin(above);
        return format;
    }
    QTextFrameFormat frameFormat(MarkdownBody::Frame kind) const
    {
        QTextFrameFormat format;
        // The tag is what paintEvent uses to tell the frames apart; the border stays at 0 because
        // the decoration is painted there.
        format.setProperty(MarkdownBody::kFrameProperty, int(kind));
        format.setTopMargin(spacingAbove());
        format.setBorder(0);
        return format;
    }

    void startBlock(qreal above) { startBlock(blockFormat(above)); }
    void startBlock(const QTextBlockFormat &format, const QTextCharFormat &blockChar = {})
    {
        // Takes over the waiting empty block. Setting its format replaces the old one whole,
        // including the zero line height that leaveFrame gave it, so the block becomes visible
        // again.
        if (m_fresh) {
            m_cursor.setBlockFormat(format);
            m_cursor.setBlockCharFormat(blockChar);
            m_fresh = false;
        } else {
            m_cursor.insertBlock(format, blockChar);
        }
    }
    void enterFrame(const QTextFrameFormat &format)
    {
        // Applies just to a frame that opens the document. After another frame the empty block was
        // already hidden by leaveFrame, and after text the cursor's block has to keep its format.
        if (m_fresh && m_cursor.block().length() <= 1 && m_cursor.atStart()) {
            // The document's first block stays empty before the frame; keep it out of sight.
            QTextBlockFormat hidden;
            hidden.setLineHeight(0, QTextBlockFormat::FixedHeight);
            m_cursor.setBlockFormat(hidden);
        }
        m_cursor.insertFrame(format);
    }
    void leaveFrame()
    {
        // Moves the cursor out of the frame, or out of a table's last cell, to the end of the
        // document; otherwise the next block would be written inside it.
        m_cursor = m_cursor.document()->rootFrame()->lastCursorPosition();
        // The empty block after a frame takes no room unless the next block fills it.
        QTextBlockFormat hidden;
        hidden.setLineHeight(0, QTextBlockFormat::FixedHeight);
        m_cursor.setBlockFormat(hidden);
        m_fresh = true;
    }

    void runs(const QString &text, const QTextCharFormat &base)
    {
        for (const NoteMarkdown::Run &run : NoteMarkdown::inlineRuns(text)) {
            // Each run starts again from the base format, so bold, italic or link styling does not
            // leak into the run after it.
            QTextCharFormat format = base;
            if (run.bold)
                format.setFontWeight(QFont::Bold);
            if (run.italic)
                format.setFontItalic(true);
            if (run.code) {
                const QFont code = monospaced(base.font().pixelSize() > 0 ? base.font().pixelSize() - 1 : 12);
                format.setFontFamilies(code.families());
                format.setFontFixedPitch(true);
            }
            if (run.href) {
                format.setAnchor(true);
                // Keeps the address as the note spells it, since activateLink reads the scheme
                // from this raw text.
                format.setAnchorHref(*run.href);
                format.setForeground(Palette::mark.resolved(m_context));
                format.setFontUnderline(true);
            }
            QString piece = run.text;
            piece.replace(u'\n', QChar::LineSeparator); // a new block would end the list item or cell
            m_cursor.insertText(piece, format);
        }
    }

    void table(const QList<QStringList> &rows)
    {
        // The widest row sets the grid: rows of 2, 3 and 1 cells give 3 columns, and the short
        // rows leave their last cells empty. Starting at 1 keeps the column count valid for
        // insertTable.
        int columns = 1;
        for (const QStringList &row : rows)
            columns = qMax(columns, int(row.size()));
        QTextTableFormat format;
        format.setProperty(MarkdownBody::kFrameProperty, int(MarkdownBody::Frame::Table));
        format.setTopMargin(spacingAbove());
        format.setBorder(0);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_None);
        format.setCellSpacing(0);
        format.setCellPadding(0);
        format.setPadding(kCardPadding);
        format.setAlignment(Qt::AlignLeft);
        // insertTable bypasses enterFrame, so the empty block before an opening table has to be
        // hidden here as well.
        if (m_fresh && m_cursor.atStart()) {
            QTextBlockFormat hidden;
            hidden.setLineHeight(0, QTextBlockFormat::FixedHeight);
            m_cursor.setBlockFormat(hidden);
        }
        QTextTable *table = m_cursor.insertTable(int(rows.size()), columns, format);
        const QFont cellFont = Font::withTabularDigits(Font::system(12));
        QFont headFont = cellFont;
        headFont.setWeight(QFont::DemiBold);
        for (int r = 0; r < rows.size(); ++r) {
            for (int c = 0; c < rows.at(r).size(); ++c) {
                QTextTableCell cell = table->cellAt(r, c);
                QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
                // Gaps between columns are right padding on all but the last column: with 3
                // columns the cells get 14, 14 and 0, so the card's own padding is not widened.
                cellFormat.setLeftPadding(0);
                cellFormat.setRightPadding(c + 1 < columns ? 14 : 0);
                // 5 between rows; the first row's share is the room around the divider under it.
                cellFormat.setTopPadding(r == 1 ? 5 : (r == 0 ? 0 : 2.5));
                cellFormat.setBottomPadding(r == 0 ? 5 : 2.5);
                cell.setFormat(cellFormat);
                QTextCursor inCell = cell.firstCursorPosition();
                // runs writes at m_cursor, so the cursor is moved into the cell first; leaveFrame
                // brings it back out after the last one.
                m_cursor = inCell;
                runs(rows.at(r).at(c), r == 0 ? charFormat(headFont, color(Foreground::Secondary))
                                              : charFormat(cellFont, color(Foreground::Primary)));
            }
        }
        leaveFrame();
    }

    QTextCursor m_cursor;
    // Used to resolve theme colours for the widget the text is shown in.
    const QWidget *m_context;
    // True until one block has been written; the first block gets no spacing above it.
    bool m_first = true;
    // True while the cursor stands in an empty block that the next one should fill. It starts true
    // because an empty document already holds one block.
    bool m_fresh = true;
};

} // namespace

MarkdownBody::MarkdownBody(AppModel &store, QWidget *parent) : QTextBrowser(parent), m_store(store)
{
    setObjectName(QStringLiteral("markdownBody"));
    setOpenLinks(false); // else the browser loads the address itself
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    document()->setDocumentMargin(0);
    document()->setIndentWidth(22);
    viewport()->setAutoFillBackground(false);
    // The signal's QUrl goes unused because QUrl can change the spelling, for instance by
    // lowercasing the scheme, while activateLink works on the raw text.
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl &) {
        // The address as written: the one under the pointer, else the one the keyboard selected.
        const QString href =
            !m_clickedHref.isEmpty() ? m_clickedHref : textCursor().charFormat().anchorHref();
        activateLink(href);
    });
}

void MarkdownBody::setMarkdown(const QString &text)
{
    // Setting the same text again keeps the current document, and with it the reader's selection.
    if (text == m_text && !document()->isEmpty())
        return;
    m_text = text;
    rebuild();
}

void MarkdownBody::rebuild()
{
    // Clearing the document loses the scroll position, so it is remembered here and put back at
    // the end; the scroll bar limits it to its range if the new content is shorter.
    const int scrolled = verticalScrollBar()->value();
    // Has to come before the Writer is made, which counts on a document with a single empty block.
    document()->clear();
    Writer writer(document(), this);
    for (const Block &block : NoteMarkdown::parse(m_text))
        writer.write(block);
    verticalScrollBar()->setValue(scrolled);
}

void MarkdownBody::activateLink(const QString &href)
{
    // An address without a scheme, such as a relative path, is ignored. The note scheme opens the
    // note named after the colon, or shows a message when the store has none by that name; other
    // schemes go to the store.
    const QString scheme = schemeOf(href);
    if (scheme.isEmpty())
        return;
    if (scheme != QStringView(NoteMarkdown::kNoteScheme)) {
        // Notes are written by the engine and by other programs: a link in one may open a web page, never a
        // file or another program's handler. The store's rule for engine addresses decides.
        m_store.openInBrowser(QUrl(href));
        return;
    }
    // The + 1 skips the colon. A name that cannot be decoded becomes empty and goes through the
    // same lookup.
    const QString name = NoteMarkdown::percentDecoded(href.mid(scheme.size() + 1)).value_or(QString());
    if (const auto note = m_store.note(name)) {
        m_store.setOpenNotePath(note->path);
        return;
    }
    m_store.show(QStringLiteral("There is no note called \u201C%1\u201D yet.").arg(name));
}

void MarkdownBody::paintEvent(QPaintEvent *event)
{
    {
        // Lives in an inner scope so that it is finished before the base class opens its own
        // painter on the same viewport.
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        // The layout reports rectangles in document coordinates, so the painter is shifted by the
        // scroll offset.
        painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
        QAbstractTextDocumentLayout *layout = document()->documentLayout();
        const QList<QTextFrame *> frames = document()->rootFrame()->childFrames();
        for (QTextFrame *frame : frames) {
            const auto kind = Frame(frame->frameFormat().intProperty(kFrameProperty));
            const QRectF rect = layout->frameBoundingRect(frame);
            if (kind == Frame::Quote) {
                QPainterPath bar;
                bar.addRoundedRect(
                    QRectF(rect.left() - kQuoteBar - kQuoteGap, rect.top(), kQuoteBar, rect.height()), 1, 1);
                painter.fillPath(bar, Palette::mark.resolved(this));
                continue;
            }
            if (kind != Frame::Code && kind != Frame::Table)
                continue;
            paintSurface(painter, rect, 10, Palette::fill, this);
            // A code frame is not a QTextTable, so the cast gives null and its card is left
            // without a divider.
            auto *table = qobject_cast<QTextTable *>(frame);
            if (!table || table->rows() < 1)
                continue;
            // The divider under the first row, across the grid and no wider.
            qreal bottom = 0;
            // Header cells can wrap to different heights, so the lowest one decides where the line
            // goes.
            for (int c = 0; c < table->columns(); ++c) {
                const QTextBlock last = table->cellAt(0, c).lastCursorPosition().block();
                bottom = qMax(bottom, layout->blockBoundingRect(last).bottom());
            }
            // The half pixel centres the 1 wide pen on a pixel row and keeps the line crisp: a
            // bottom of 34 gives qRound(36.5) + 0.5 = 37.5.
            const qreal y = qRound(bottom + 2.5) + 0.5;
            painter.setPen(QPen(Palette::hairline.resolved(this), 1));
            painter.drawLine(QPointF(rect.left() + kCardPadding, y), QPointF(rect.right() - kCardPadding, y));
        }
    }
    // Runs last so that the text lands on top of the cards and bars.
    QTextBrowser::paintEvent(event);
}

void MarkdownBody::mouseReleaseEvent(QMouseEvent *event)
{
    // Recorded before the base call, because that call emits anchorClicked. It is cleared
    // afterwards so that a later keyboard activation uses the selected link and not this one.
    m_clickedHref = anchorAt(event->position().toPoint());
    QTextBrowser::mouseReleaseEvent(event);
    m_clickedHref.clear();
}

void MarkdownBody::changeEvent(QEvent *event)
{
    QTextBrowser::changeEvent(event);
    // Text colours are stored in the document as resolved values, so they follow a new palette
    // just when the blocks are written again.
    if (event->type() == QEvent::PaletteChange)
        rebuild();
}

} // namespace tavo
