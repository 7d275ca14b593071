// Tables on printed pages: a document with tables that a plain print cuts at page ends,
// and one table longer than a page, printed to PDF and read back page by page with
// pdftotext (poppler-utils).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPageRanges>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>

#include <memory>
#include <vector>

#include "sheet/SheetPages.h"

namespace kelvo::sheet {
namespace {

class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "sheet_pages_test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QGuiApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QGuiApplication> app_;
};
[[maybe_unused]] const ::testing::Environment* const kGui = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

constexpr int kShortTables = 12;
constexpr int kShortRows = 12;
constexpr int kLongRows = 150;

// Short tables after fillers of growing length, so that plain printing cuts some of them,
// then one table of 150 rows with a head row, then one more short table.
QString Fixture()
{
    QString html = QStringLiteral("<html><body style=\"font-size: 9pt\"><h2>Opening</h2>");
    auto table = [&](const QString& id, int rows) {
        html += QStringLiteral("<p><b>Table %1</b></p><table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\">"
                               "<thead><tr><th>Item</th><th>Value</th></tr></thead>")
                    .arg(id);
        for (int r = 1; r <= rows; ++r)
            html += QStringLiteral("<tr><td>%1r%2x</td><td>%3</td></tr>").arg(id).arg(r, 3, 10, QLatin1Char('0')).arg(r * 7);
        html += QStringLiteral("</table>");
    };
    for (int t = 1; t <= kShortTables; ++t) {
        for (int line = 0; line < 2 + (7 * t) % 17; ++line)
            html += QStringLiteral("<p>Filler line %1 before table %2.</p>").arg(line).arg(t);
        table(QStringLiteral("s%1").arg(t), kShortRows);
    }
    table(QStringLiteral("long"), kLongRows);
    table(QStringLiteral("after"), kShortRows);
    return html + QStringLiteral("</body></html>");
}

QString Packed(const QString& s)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return QString(s).remove(space);
}

QString Run(const char* program, const QStringList& args)
{
    const QString tool = QStandardPaths::findExecutable(QLatin1String(program));
    EXPECT_FALSE(tool.isEmpty()) << program << " is missing: install poppler-utils (scripts/setup.sh does)";
    QProcess p;
    p.start(tool, args);
    EXPECT_TRUE(p.waitForFinished(30000) && p.exitCode() == 0) << program << " failed";
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The PDF's pages as text without white space, read back with pdftotext -layout.
std::vector<QString> Pages(const QString& pdf)
{
    static const QRegularExpression pagesLine(QStringLiteral("Pages:\\s+(\\d+)"));
    const int count = pagesLine.match(Run("pdfinfo", {pdf})).captured(1).toInt();
    std::vector<QString> pages;
    for (int n = 1; n <= count; ++n)
        pages.push_back(Packed(Run("pdftotext", {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(n),
                                                 QStringLiteral("-l"), QString::number(n), pdf, QStringLiteral("-")})));
    return pages;
}

std::vector<QString> Print(const QString& path, bool keepTablesWhole, const QPageRanges& chosen = {})
{
    QTextDocument doc;
    doc.setHtml(Fixture());
    {
        QPdfWriter pdf(path);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setPageRanges(chosen);
        if (keepTablesWhole) {
            PaginateTables(doc, pdf, QStringLiteral(" (continued)"));
            PrintPages(doc, pdf);
        } else {
            doc.print(&pdf);
        }
    }
    return Pages(path);
}

QString RowKey(const QString& id, int r) { return QStringLiteral("%1r%2x").arg(id).arg(r, 3, 10, QLatin1Char('0')); }

// The pages holding a row of the table, one entry per time a row is printed.
std::vector<std::size_t> PagesOfRows(const std::vector<QString>& pages, const QString& id, int rows)
{
    std::vector<std::size_t> out;
    for (int r = 1; r <= rows; ++r)
        for (std::size_t p = 0; p < pages.size(); ++p)
            for (qsizetype at = pages[p].indexOf(RowKey(id, r)); at >= 0; at = pages[p].indexOf(RowKey(id, r), at + 1))
                out.push_back(p);
    return out;
}

TEST(SheetPages, ShortTablesMoveWholeWithTheirHeadingAndALongOneContinuesUnderItsHeading)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // The fixture shows the fault: printed plainly, some short table is cut by a page end.
    const std::vector<QString> plain = Print(dir.filePath(QStringLiteral("plain.pdf")), false);
    ASSERT_GE(plain.size(), 4u);
    int cut = 0;
    for (int t = 1; t <= kShortTables; ++t) {
        const std::vector<std::size_t> at = PagesOfRows(plain, QStringLiteral("s%1").arg(t), kShortRows);
        cut += at.front() != at.back() ? 1 : 0;
    }
    ASSERT_GE(cut, 1) << "the fixture no longer crosses a page end";

    const std::vector<QString> pages = Print(dir.filePath(QStringLiteral("paged.pdf")), true);
    ASSERT_GE(pages.size(), 4u);
    EXPECT_NE(pages[0].indexOf(QStringLiteral("Tables1")), -1) << "a table that fits stays where it is";
    QStringList ids{QStringLiteral("after")};
    for (int t = 1; t <= kShortTables; ++t)
        ids << QStringLiteral("s%1").arg(t);
    for (const QString& id : ids) {
        SCOPED_TRACE(id.toStdString());
        const std::vector<std::size_t> at = PagesOfRows(pages, id, kShortRows);
        ASSERT_EQ(at.size(), static_cast<std::size_t>(kShortRows)) << "every row once";
        EXPECT_EQ(at.front(), at.back()) << "rows on pages " << at.front() + 1 << " to " << at.back() + 1;
        // Its heading and head row are on that page, above the first row.
        const QString& page = pages[at.front()];
        const qsizetype heading = page.indexOf(QStringLiteral("Table") + id);
        EXPECT_NE(heading, -1);
        EXPECT_LT(heading, page.indexOf(QStringLiteral("ItemValue"), heading + 1) + 1);
        EXPECT_LT(page.indexOf(QStringLiteral("ItemValue"), heading), page.indexOf(RowKey(id, 1)));
        EXPECT_EQ(page.count(QStringLiteral("Table") + id + QStringLiteral("(continued)")), 0);
    }

    // The long table: each row once and in order, over several pages; every page it goes
    // on to starts with its heading marked as continued and its head row again.
    const std::vector<std::size_t> at = PagesOfRows(pages, QStringLiteral("long"), kLongRows);
    ASSERT_EQ(at.size(), static_cast<std::size_t>(kLongRows));
    EXPECT_GE(at.back() - at.front(), 2u);
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
    for (std::size_t p = at.front(); p <= at.back(); ++p) {
        SCOPED_TRACE(p + 1);
        const QString heading = p == at.front() ? QStringLiteral("Tablelong") : QStringLiteral("Tablelong(continued)");
        const qsizetype h = pages[p].indexOf(heading);
        ASSERT_NE(h, -1);
        const qsizetype head = pages[p].indexOf(QStringLiteral("ItemValue"), h);
        ASSERT_NE(head, -1);
        const int firstRow = static_cast<int>(std::find(at.begin(), at.end(), p) - at.begin()) + 1;
        EXPECT_LT(head, pages[p].indexOf(RowKey(QStringLiteral("long"), firstRow)));
        if (p > at.front()) {
            EXPECT_EQ(pages[p].count(QStringLiteral("Tablelong")), 1);
        }
    }
}

// A print dialog's choice of pages: those pages as laid out for the whole document.
TEST(SheetPages, PrintsOnlyTheChosenPages)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<QString> all = Print(dir.filePath(QStringLiteral("all.pdf")), true);
    ASSERT_GE(all.size(), 4u);
    QPageRanges chosen;
    chosen.addRange(2, 3);
    const std::vector<QString> some = Print(dir.filePath(QStringLiteral("some.pdf")), true, chosen);
    ASSERT_EQ(some.size(), 2u);
    // The page number at the foot is the page's own.
    EXPECT_EQ(some[0], all[1]);
    EXPECT_EQ(some[1], all[2]);
}

} // namespace
} // namespace kelvo::sheet
