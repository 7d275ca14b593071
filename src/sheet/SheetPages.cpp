#include "sheet/SheetPages.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextTable>

#include <cmath>
#include <vector>

namespace kelvo::sheet {

namespace {

constexpr double kMarginCm = 1.5;
// Marks a page break this module set, apart from those the document asked for itself,
// and keeps the block's own policy for when the break is taken back.
constexpr int kOwnBreak = QTextFormat::UserProperty + 71;
constexpr int kOwnPolicy = QTextFormat::UserProperty + 72;

// The resolution the layout measures document lengths in (frame margins, picture sizes)
// before it scales them to the device, as Qt's own printing assumes.
double DocumentDpi()
{
    if (QCoreApplication::testAttribute(Qt::AA_Use96Dpi))
        return 96.0;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return std::round(screen->logicalDotsPerInchY());
    return 100.0;
}

// The root frame's children in order: a block, or a table (other frames are passed by).
struct Item {
    QTextBlock block;
    QTextTable* table = nullptr;
};

std::vector<Item> Items(QTextDocument& doc)
{
    std::vector<Item> items;
    for (QTextFrame::iterator it = doc.rootFrame()->begin(); !it.atEnd(); ++it) {
        if (QTextFrame* frame = it.currentFrame()) {
            if (auto* table = qobject_cast<QTextTable*>(frame))
                items.push_back({{}, table});
        } else {
            items.push_back({it.currentBlock(), nullptr});
        }
    }
    return items;
}

class Pager {
public:
    Pager(QTextDocument& doc, const QString& continued) : doc_(doc), continued_(continued) {}

    // One step: the first table that crosses a page end is mended. False when none does.
    bool MendFirst()
    {
        const std::vector<Item> items = Items(doc_);
        for (std::size_t i = 0; i < items.size(); ++i) {
            QTextTable* table = items[i].table;
            if (!table)
                continue;
            // The headings and pictures written since the previous table go with it,
            // apart from empty blocks left at the end of the page before.
            std::size_t lead = i;
            while (lead > 0 && !items[lead - 1].table)
                --lead;
            while (lead + 1 < i && items[lead].block.text().trimmed().isEmpty() && !HasOwnBreak(items[lead].block))
                ++lead;
            if (lead == i) {
                if (Crosses(Top(table), table) && Split(table, QTextBlock(), RowOnNextPage(table)))
                    return true;
                continue;
            }
            const QTextBlock first = items[lead].block;
            const QTextBlock heading = items[i - 1].block;
            // Once the group has proved taller than a page only the heading goes along.
            const bool headingOnly = first != heading && HasOwnBreak(heading) && !HasOwnBreak(first);
            if (!Crosses(Top(headingOnly ? heading : first), table))
                continue;
            if (!HasOwnBreak(first) && !HasOwnBreak(heading)) {
                SetOwnBreak(first, true);
                return true;
            }
            if (first != heading && HasOwnBreak(first)) {
                // The group is taller than a page: only the heading goes with the table.
                SetOwnBreak(first, false);
                SetOwnBreak(heading, true);
                return true;
            }
            // Taller than a page on its own: cut where the page ends.
            if (Split(table, heading, RowOnNextPage(table)))
                return true;
        }
        return false;
    }

private:
    qreal PageHeight() const { return doc_.pageSize().height(); }
    int PageOf(qreal y) const { return static_cast<int>(std::floor(y / PageHeight())); }
    QAbstractTextDocumentLayout& Layout() const { return *doc_.documentLayout(); }
    qreal Top(QTextTable* table) const { return Layout().frameBoundingRect(table).top(); }
    qreal Top(const QTextBlock& block) const { return Layout().blockBoundingRect(block).top(); }
    bool Crosses(qreal top, QTextTable* table) const
    {
        return PageOf(top) != PageOf(Layout().frameBoundingRect(table).bottom() - 1);
    }

    static bool HasOwnBreak(const QTextBlock& block) { return block.blockFormat().boolProperty(kOwnBreak); }
    static void SetOwnBreak(const QTextBlock& block, bool on)
    {
        QTextBlockFormat format = block.blockFormat();
        if (on == HasOwnBreak(block))
            return;
        if (on) {
            format.setProperty(kOwnPolicy, static_cast<int>(format.pageBreakPolicy()));
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        } else {
            format.setPageBreakPolicy(QTextFormat::PageBreakFlags(format.intProperty(kOwnPolicy)));
        }
        format.setProperty(kOwnBreak, on);
        QTextCursor(block).setBlockFormat(format);
    }

    // The first row below the head rows that the layout put on a later page than the
    // table's first body row; 0 when every row is on one page.
    int RowOnNextPage(QTextTable* table) const
    {
        const int head = table->format().headerRowCount();
        if (head >= table->rows())
            return 0;
        const int first = PageOf(RowTop(table, head));
        for (int r = head + 1; r < table->rows(); ++r)
            if (PageOf(RowTop(table, r)) != first)
                return r;
        return 0;
    }
    qreal RowTop(QTextTable* table, int row) const
    {
        return Layout().blockBoundingRect(table->cellAt(row, 0).firstCursorPosition().block()).top();
    }

    // Rows [row, end) move to a new table after the old one, under a copy of the heading
    // with the continuation mark and the head rows again, on a new page. Cells spanning
    // columns keep their span; the sheet has none that span rows.
    bool Split(QTextTable* table, const QTextBlock& heading, int row)
    {
        if (row <= table->format().headerRowCount())
            return false;
        const int head = table->format().headerRowCount();
        const int rows = table->rows();
        const int columns = table->columns();

        QTextCursor at(&doc_);
        at.setPosition(table->lastPosition() + 1); // the block after the table
        const QTextBlockFormat nextFormat = at.blockFormat();
        const QTextCharFormat nextChars = at.charFormat();
        at.beginEditBlock();
        QTextCharFormat headingChars = nextChars;
        if (heading.isValid() && heading.begin() != heading.end())
            headingChars = heading.begin().fragment().charFormat();
        QTextBlockFormat headingFormat = heading.isValid() ? heading.blockFormat() : QTextBlockFormat();
        headingFormat.setProperty(kOwnBreak, true);
        headingFormat.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        const QString title = heading.isValid() ? heading.text().trimmed() : QString();
        const QString text = title.isEmpty() ? continued_.trimmed() : title + continued_;
        at.insertText(text, headingChars);
        at.insertBlock(nextFormat, nextChars);
        QTextCursor titleEnd(at.block().previous());
        titleEnd.setBlockFormat(headingFormat);
        titleEnd.movePosition(QTextCursor::EndOfBlock);

        QTextTable* rest = titleEnd.insertTable(head + rows - row, columns, table->format());
        int to = 0;
        auto copyRow = [&](int from) {
            for (int c = 0; c < columns;) {
                const QTextTableCell cell = table->cellAt(from, c);
                const int span = std::max(1, cell.columnSpan());
                if (span > 1)
                    rest->mergeCells(to, c, 1, span);
                QTextTableCell target = rest->cellAt(to, c);
                target.setFormat(cell.format());
                QTextCursor source = cell.firstCursorPosition();
                source.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                target.firstCursorPosition().insertFragment(source.selection());
                c += span;
            }
            ++to;
        };
        for (int r = 0; r < head; ++r)
            copyRow(r);
        for (int r = row; r < rows; ++r)
            copyRow(r);
        table->removeRows(row, rows - row);
        at.endEditBlock();
        return true;
    }

    QTextDocument& doc_;
    QString continued_;
};

} // namespace

void PaginateTables(QTextDocument& doc, QPagedPaintDevice& device, const QString& continued)
{
    doc.documentLayout()->setPaintDevice(&device);
    // Margins are document lengths: the layout scales them to the device.
    const double margin = kMarginCm / 2.54 * DocumentDpi();
    QTextFrameFormat root = doc.rootFrame()->frameFormat();
    root.setMargin(margin);
    doc.rootFrame()->setFrameFormat(root);
    doc.setPageSize(QSizeF(device.width(), device.height()));

    Pager pager(doc, continued);
    // Each step moves a table (or cuts one) further down; a document has few tables, so
    // the bound is never reached by a sound layout.
    for (int step = 0; step < 2000 && pager.MendFirst(); ++step) {
    }
}

void PrintPages(QTextDocument& doc, QPagedPaintDevice& device)
{
    QPainter painter(&device);
    const QSizeF page = doc.pageSize();
    const int pages = doc.pageCount();
    const double margin = kMarginCm / 2.54 * device.logicalDpiY();
    QFont font = doc.defaultFont();
    // The pages a print dialog chose, or all.
    const QPageRanges chosen = device.pageRanges();
    bool first = true;
    for (int i = 0; i < pages; ++i) {
        if (!chosen.isEmpty() && !chosen.contains(i + 1))
            continue;
        if (!first && !device.newPage())
            return;
        first = false;
        painter.save();
        const QRectF view(0, i * page.height(), page.width(), page.height());
        painter.translate(0, -view.top());
        painter.setClipRect(view);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = view;
        context.palette.setColor(QPalette::Text, Qt::black);
        doc.documentLayout()->draw(&painter, context);
        painter.restore();
        painter.setFont(QFont(font, &device));
        painter.drawText(QRectF(0, page.height() - margin, page.width() - margin, margin / 2),
                         Qt::AlignRight | Qt::AlignBottom, QString::number(i + 1));
    }
}

} // namespace kelvo::sheet
