#include "app/RoomCommands.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>

#include <filesystem>
#include <mutex>

#include "app/CompareDialog.h"
#include "app/Texts.h"
#include "model/DeviceState.h"
#include "model/FileDestination.h"
#include "model/ImageOps.h"
#include "model/Presets.h"

namespace kelvo {

namespace {

QString Choose(const RoomContext& ctx, bool save, const QString& ext)
{
    const PresetCommands::FileRequest request{save, ctx.folder + QStringLiteral("/*") + ext, QStringLiteral("*") + ext};
    return ctx.fileDialog ? ctx.fileDialog(request) : PresetCommands::SystemDialog(ctx.parent, request);
}

void Compare(const RoomContext& ctx)
{
    const QString path = Choose(ctx, false, QStringLiteral(".dia"));
    if (!path.isEmpty())
        OpenCompare(ctx, path);
}

void SavePdf(const RoomContext& ctx)
{
    QString path = Choose(ctx, true, QStringLiteral(".pdf"));
    if (path.isEmpty())
        return;
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    SaveSheetPdf(ctx, path);
}

void Print(const RoomContext& ctx)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(LocalPaper() == sheet::Paper::A4 ? QPageSize::A4 : QPageSize::Letter));
    QPrintDialog dialog(&printer, ctx.parent);
    dialog.setWindowTitle(ctx.ui.Text("打印设置单", "Print settings sheet"));
    if (dialog.exec() == QDialog::Accepted)
        PrintSheetOn(ctx, printer);
}

} // namespace

void AddRoomEntries(QMenu& menu, const RoomContext& ctx)
{
    menu.addSeparator();
    menu.addAction(ctx.ui.Text("与文件比较…", "Compare with file…"), [ctx] { Compare(ctx); });
    menu.addAction(ctx.ui.Text("打印设置单…", "Print settings sheet…"), [ctx] { Print(ctx); });
    menu.addAction(ctx.ui.Text("设置单存为 PDF…", "Save settings sheet as PDF…"), [ctx] { SavePdf(ctx); });
}

CompareDialog* OpenCompare(const RoomContext& ctx, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ctx.message(QString::fromUtf8(text::FileReadError));
        return nullptr;
    }
    const QByteArray bytes = file.read(static_cast<qint64>(kDiaSize) + 1);
    if (bytes.size() != static_cast<qsizetype>(kDiaSize)) {
        // Not a mode file: a short one or a bank.
        ctx.message(ctx.ui.Text(text::ShortFileZh, text::ShortFileEn));
        return nullptr;
    }
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.constData()), kDiaSize);
    PresetCommands& presets = ctx.presets;
    auto* dialog = new CompareDialog(ctx.ui, path, CompareWithModeFile(ctx.st, data),
                                     [&presets, path] { presets.ImportModeFrom(path); }, ctx.parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

sheet::SheetSource SheetSourceOf(const RoomContext& ctx, const QString& origin)
{
    sheet::SheetSource src;
    {
        std::lock_guard lock(ctx.st.ImageLock);
        src.system = ctx.st.System;
        src.image = ctx.st.Image;
    }
    ApplyLinksToImage(src.image);
    src.isChinese = ctx.ui.IsChinese;
    src.when = QDateTime::currentDateTime();
    src.origin = origin;
    return src;
}

sheet::Paper LocalPaper()
{
    return QLocale().measurementSystem() == QLocale::ImperialUSSystem ? sheet::Paper::Letter : sheet::Paper::A4;
}

namespace {
QString Origin(const RoomContext& ctx)
{
    return ctx.st.LinkKind.load() == LinkNone ? ctx.ui.Text("本机设置（脱机）", "console settings (off line)")
                                               : ctx.ui.Text("处理器", "the processor");
}
} // namespace

int SaveSheetPdf(const RoomContext& ctx, const QString& path)
{
#ifdef Q_OS_WIN
    const std::filesystem::path native(path.toStdWString());
#else
    const std::filesystem::path native(QFile::encodeName(path).toStdString());
#endif
    if (InspectDestination(native).kind == DestinationKind::NotRegular) {
        ctx.message(ctx.ui.Text(text::NotRegularFileZh, text::NotRegularFileEn));
        return 0;
    }
    QString error;
    if (!sheet::WriteSheetPdf(SheetSourceOf(ctx, Origin(ctx)), path, LocalPaper(), error)) {
        ctx.message(ctx.ui.Text("设置单写入错误：%1", "Settings sheet write error: %1").arg(error));
        return 0;
    }
    return 1;
}

void PrintSheetOn(const RoomContext& ctx, QPrinter& printer)
{
    sheet::PrintSheet(SheetSourceOf(ctx, Origin(ctx)), printer);
}

} // namespace kelvo
