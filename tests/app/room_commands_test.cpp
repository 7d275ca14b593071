// The window's compare and settings-sheet commands against the in-process simulator:
// the comparison table, Import as the way on, the sheet as PDF and on a PDF printer, and
// the context-menu entries.
#include <QContextMenuEvent>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QLineEdit>
#include <QTreeWidget>
#include <QTimer>

#include "app/CompareDialog.h"
#include "app/RoomCommands.h"
#include "model/FieldRegistry.h"
#include "model/Presets.h"
#include "sim_console.h"

using namespace kelvo;

namespace {

QString PdfText(const QString& pdf)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return QStringLiteral("pdftotext missing: install poppler-utils");
    QProcess p;
    p.start(tool, {pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Sets a field of a mode file's bytes by registry name.
void SetField(QByteArray& file, const char* name, int code)
{
    FieldRef ref;
    QVERIFY2(LookupField(name, ref), name);
    auto* base = reinterpret_cast<std::uint8_t*>(file.data());
    std::span<std::uint8_t> rec = ref.block == Block::System ? std::span<std::uint8_t>(base, sizeof(SystemBlock))
                                                             : std::span<std::uint8_t>(base + sizeof(SystemBlock), sizeof(ParamImage));
    QCOMPARE(WriteCode(*ref.def, rec, code), WriteResult::Ok);
}

} // namespace

class RoomCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void compareListsTheDifferencesAndImportLoadsTheFile()
    {
        test::SimConsole c;
        QVERIFY(c.WaitReadBack());
        const QString path = c.dir.filePath(QStringLiteral("room.dia"));
        QCOMPARE(c.w->Presets().ExportModeTo(path), 1);
        QVERIFY(c.WaitSynced());
        QByteArray file = ReadFile(path);
        QCOMPARE(file.size(), static_cast<qsizetype>(kDiaSize));
        const std::uint8_t micVolume = c.st.System.MicVolume;
        SetField(file, "MusicL.Eq[2].Gain", 60);
        SetField(file, "Mic1.Gate.Threshold", 33);
        SetField(file, "System.MicVolume", micVolume == 5 ? 6 : 5);
        SetField(file, "ImageSum", static_cast<std::uint8_t>(file[kDiaSize - 1]) ^ 0x11);
        std::memcpy(file.data() + offsetof(SystemBlock, SystemPassword), "918273", 6);
        WriteFile(path, file);

        CompareDialog* d = OpenCompare(c.w->RoomTools(), path);
        QVERIFY(d);
        QTreeWidget* t = d->Tree();
        QCOMPARE(t->headerItem()->text(1), QStringLiteral("This processor"));
        // Grouped by page (header volumes first, then the tabs in order), the pages' words.
        QStringList groups, fields, captions;
        QList<QTreeWidgetItem*> leaves;
        for (int p = 0; p < t->topLevelItemCount(); ++p) {
            QTreeWidgetItem* page = t->topLevelItem(p);
            groups << page->text(0);
            for (int ch = 0; ch < page->childCount(); ++ch)
                for (int f = 0; f < page->child(ch)->childCount(); ++f)
                    leaves << page->child(ch)->child(f);
        }
        for (QTreeWidgetItem* leaf : leaves) {
            fields << leaf->toolTip(0);
            captions << leaf->text(0);
        }
        QCOMPARE(groups, (QStringList{"Header (1)", "Music (1)", "Mic (1)"}));
        // No ImageSum, no password; the values as the pages show them.
        QCOMPARE(fields, (QStringList{"System.MicVolume", "MusicL.Eq[2].Gain", "Mic1.Gate.Threshold"}));
        QCOMPARE(captions, (QStringList{"Mic Vol", "Music L band 3 · Gain(dB)", "Mic 1 noise gate · Threshold"}));
        QCOMPARE(leaves[1]->text(2), QStringLiteral("-12.0dB"));
        QCOMPARE(leaves[2]->text(2), QStringLiteral("-45dBV"));
        FieldRef gain;
        QVERIFY(LookupField("MusicL.Eq[2].Gain", gain));
        QCOMPARE(leaves[1]->text(1).toStdString(), FormatCode(*gain.def, c.st.Image.MusicL.Eq[2].Gain));
        d->Filter()->setText(QStringLiteral("gate"));
        QCOMPARE(d->VisibleRows(), 1);
        QCOMPARE(t->topLevelItem(2)->text(0), QStringLiteral("Mic (1)"));
        QVERIFY(t->topLevelItem(1)->isHidden());
        d->Filter()->clear();
        QCOMPARE(d->VisibleRows(), 3);

        QPushButton* import = nullptr;
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == QLatin1String("Import"))
                import = b;
        QVERIFY(import);
        QPointer<CompareDialog> alive(d);
        import->click();
        QTRY_VERIFY(alive.isNull()); // closed and gone
        QCOMPARE(int(c.st.Image.MusicL.Eq[2].Gain), 60);
        QCOMPARE(int(c.st.System.MicVolume), int(micVolume)); // an import leaves the system settings
        QVERIFY(c.WaitSynced());
        QCOMPARE(int(c.proc->Snapshot().Image.Mic1.Gate.Threshold), 33);

        // Nothing but a whole mode file is compared.
        WriteFile(c.dir.filePath(QStringLiteral("short.dia")), file.left(100));
        QVERIFY(!OpenCompare(c.w->RoomTools(), c.dir.filePath(QStringLiteral("short.dia"))));
        QVERIFY(!OpenCompare(c.w->RoomTools(), c.dir.filePath(QStringLiteral("missing.dia"))));
    }

    void sheetAsPdfOnAPrinterAndInChinese()
    {
        test::SimConsole c;
        QVERIFY(c.WaitReadBack());
        const QString pdf = c.dir.filePath(QStringLiteral("sheet.pdf"));
        QCOMPARE(SaveSheetPdf(c.w->RoomTools(), pdf), 1);
        const QString en = PdfText(pdf);
        QVERIFY2(en.contains(QStringLiteral("mode 1: Sim Mode 01")), qPrintable(en.left(300)));
        QVERIFY(en.contains(QStringLiteral("Surround R")));

        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(c.dir.filePath(QStringLiteral("printed.pdf")));
        printer.setPageSize(QPageSize(QPageSize::Letter));
        PrintSheetOn(c.w->RoomTools(), printer);
        QVERIFY(printer.printerState() != QPrinter::Error);
        QVERIFY(PdfText(printer.outputFileName()).contains(QStringLiteral("Reverb")));

        c.w->Ui().IsChinese = 1;
        QCOMPARE(SaveSheetPdf(c.w->RoomTools(), pdf), 1);
        QVERIFY(PdfText(pdf).contains(QStringLiteral("环绕 右")));
        QCOMPARE(SaveSheetPdf(c.w->RoomTools(), c.dir.filePath(QStringLiteral("no/such/dir/x.pdf"))), 0);
    }

    void contextMenuOffersCompareAndSheet()
    {
        test::SimConsole c;
        QVERIFY(c.WaitReadBack()); // the window takes no input while it reads back
        QStringList texts;
        QTimer::singleShot(300, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* menu = qobject_cast<QMenu*>(top);
                if (!menu || !menu->isVisible())
                    continue;
                for (QAction* a : menu->actions())
                    texts << a->text();
                menu->close();
            }
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), c.w->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(c.w.get(), &event);
        QVERIFY2(texts.contains(QString::fromUtf8("Compare with file…")), qPrintable(texts.join('|')));
        QVERIFY(texts.contains(QString::fromUtf8("Print settings sheet…")));
        QVERIFY(texts.contains(QString::fromUtf8("Save settings sheet as PDF…")));
    }
};

QTEST_MAIN(RoomCommandsTest)
#include "room_commands_test.moc"
