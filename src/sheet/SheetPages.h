#pragma once
// Pages for a printed document whose tables are read whole: a table is never cut by a
// page end unless it is taller than a page.
#include <QString>

class QPagedPaintDevice;
class QTextDocument;

namespace kelvo::sheet {

// Lays the document out on the device's pages with 2 cm margins. A table that would
// cross a page end moves to the next page together with the headings and pictures
// written before it (only its own heading when the whole group is taller than a page).
// A table taller than a page is cut at the page end and continues on the next page
// under its heading again, with `continued` after it, and its head rows again.
// Nothing is dropped: every row is printed once.
void PaginateTables(QTextDocument& doc, QPagedPaintDevice& device, const QString& continued);

// Paints a document laid out by PaginateTables, each page with its number at the foot;
// only the pages in the device's page ranges when it has any (a print dialog's choice).
void PrintPages(QTextDocument& doc, QPagedPaintDevice& device);

} // namespace kelvo::sheet
