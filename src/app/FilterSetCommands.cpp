#include "app/FilterSetCommands.h"

#include <QFile>
#include <QMenu>

#include <filesystem>
#include <mutex>
#include <string>

#include "app/Texts.h"
#include "dsp/ChannelCurve.h"
#include "dsp/FilterSetFit.h"
#include "model/DeviceState.h"
#include "model/FileDestination.h"
#include "model/FilterSetText.h"
#include "ui/eq/CFStatic.h"
#include "model/MeasurementText.h"
#include "ui/eq/FilterSetDialog.h"
#include "ui/eq/MeasurementFitDialog.h"

namespace kelvo {

namespace {

QString Choose(const RoomContext& ctx, bool save)
{
    const PresetCommands::FileRequest request{save, ctx.folder + QStringLiteral("/*.txt"), QStringLiteral("*.txt")};
    return ctx.fileDialog ? ctx.fileDialog(request) : PresetCommands::SystemDialog(ctx.parent, request);
}

} // namespace

bool ViewTakesFilterSets(int view) { return view >= 0 && view <= 15 && view != 7; }

QString ChannelNameOfView(const ParamImage& img, int view)
{
    static const char* kNames[] = {"MusicL", "MusicR", "Mic1", "Mic2", "EchoA", "EchoB", "Reverb", "ReverbB"};
    if (view >= 0 && view < kFirstOutputView)
        return QString::fromLatin1(kNames[view]);
    const int group = OutputGroupForViews(img);
    return QStringLiteral("Outputs[%1][%2]").arg(group - 1).arg(view - kFirstOutputView);
}

void AddFilterSetEntries(QMenu& menu, CFStatic& view, const RoomContext& ctx, const std::function<void()>& refresh)
{
    const int id = view.ViewId();
    if (!ViewTakesFilterSets(id) || !view.BandSet())
        return;
    menu.addAction(ctx.ui.Text("导入滤波器…", "Import filters…"), [ctx, id, refresh] {
        const QString path = Choose(ctx, false);
        if (!path.isEmpty())
            OpenFilterImport(ctx, id, path, refresh);
    });
    menu.addAction(ctx.ui.Text("按测量拟合…", "Fit to measurement…"), [ctx, id, refresh] {
        const QString path = Choose(ctx, false);
        if (!path.isEmpty())
            OpenMeasurementFit(ctx, id, path, refresh);
    });
    menu.addAction(ctx.ui.Text("导出滤波器…", "Export filters…"), [ctx, id] {
        QString path = Choose(ctx, true);
        if (path.isEmpty())
            return;
        if (!path.contains(QLatin1Char('.')))
            path += QStringLiteral(".txt");
        ExportFilters(ctx, id, path);
    });
}

void AttachFilterSetMenus(QWidget& window, std::function<RoomContext()> context, std::function<void()> refresh)
{
    for (CFStatic* v : window.findChildren<CFStatic*>())
        v->SetMenuHook([context, refresh](CFStatic& view, QMenu& menu) { AddFilterSetEntries(menu, view, context(), refresh); });
}

FilterSetDialog* OpenFilterImport(const RoomContext& ctx, int view, const QString& path, std::function<void()> refresh)
{
    FilterSetText set;
    FilterTextError err;
    if (!ParseFilterSetFile(path.toStdString(), false, set, err)) {
        const QString detail = QString::fromStdString(err.message);
        const QString where = err.file.empty() ? QString() : QString::fromStdString(err.file) + QStringLiteral(": ");
        ctx.message(err.line > 0 ? ctx.ui.Text("滤波器文件第 %1 行有误，未做任何更改：%2",
                                               "Line %1 of the filter file is wrong; nothing was changed: %2")
                                       .arg(err.line)
                                       .arg(where + detail)
                                 : ctx.ui.Text("无法读取滤波器文件，未做任何更改：%1", "Cannot read the filter file; nothing was changed: %1")
                                       .arg(detail));
        return nullptr;
    }
    if (set.filters.empty()) {
        ctx.message(ctx.ui.Text("文件中没有滤波器（Filter 行）。", "The file holds no filters (Filter lines)."));
        return nullptr;
    }
    QString name;
    {
        std::lock_guard lock(ctx.st.ImageLock);
        name = ChannelNameOfView(ctx.st.Image, EditedView(ctx.st.Image, view));
    }
    auto* dlg = new FilterSetDialog(ctx.st, view, std::move(set), name, ctx.ui.IsChinese != 0, ctx.parent);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setWindowModality(Qt::WindowModal);
    if (refresh)
        QObject::connect(dlg, &QDialog::accepted, dlg, [refresh] { refresh(); });
    dlg->open();
    return dlg;
}

MeasurementFitDialog* OpenMeasurementFit(const RoomContext& ctx, int view, const QString& path, std::function<void()> refresh)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ctx.message(ctx.ui.Text("无法读取测量文件：", "Cannot read the measurement: ") + f.errorString());
        return nullptr;
    }
    const QByteArray data = f.read(static_cast<qint64>(kMeasurementMaxBytes) + 1);
    Measurement m;
    MeasurementError err;
    if (!ParseMeasurement(std::string_view(data.constData(), static_cast<std::size_t>(data.size())), {}, m, err)) {
        const QString detail = QString::fromStdString(err.message);
        ctx.message(err.line > 0 ? ctx.ui.Text("测量文件第 %1 行有误：%2", "Line %1 of the measurement is wrong: %2").arg(err.line).arg(detail)
                                 : ctx.ui.Text("测量文件有误：%1", "The measurement is wrong: %1").arg(detail));
        return nullptr;
    }
    QString name;
    {
        std::lock_guard lock(ctx.st.ImageLock);
        name = ChannelNameOfView(ctx.st.Image, EditedView(ctx.st.Image, view));
    }
    auto* dlg = new MeasurementFitDialog(ctx.st, view, std::move(m), name, ctx.ui.IsChinese != 0, ctx.parent);
    dlg->SetTargetChooser([ctx] { return Choose(ctx, false); });
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setWindowModality(Qt::WindowModal);
    if (refresh)
        QObject::connect(dlg, &QDialog::accepted, dlg, [refresh] { refresh(); });
    dlg->open();
    return dlg;
}

int ExportFilters(const RoomContext& ctx, int view, const QString& path)
{
    std::string text;
    {
        std::lock_guard lock(ctx.st.ImageLock);
        const int shown = EditedView(ctx.st.Image, view);
        ViewFilters v;
        if (!ViewFilterSet(ctx.st.Image, shown, v) || !v.bands)
            return 0;
        text = FilterSetTextFromBands(v.bands, v.count, ChannelNameOfView(ctx.st.Image, shown).toStdString());
    }
#ifdef Q_OS_WIN
    const std::filesystem::path native(path.toStdWString());
#else
    const std::filesystem::path native(QFile::encodeName(path).toStdString());
#endif
    if (InspectDestination(native).kind == DestinationKind::NotRegular) {
        ctx.message(ctx.ui.Text(text::NotRegularFileZh, text::NotRegularFileEn));
        return 0;
    }
    std::string error;
    if (!SaveWhole(native, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), FileUse::Shared, error)) {
        ctx.message(ctx.ui.Text("无法写入滤波器文件：", "Cannot write the filter file: ") + QString::fromLocal8Bit(error));
        return 0;
    }
    return 1;
}

} // namespace kelvo
