#include "app/GivenFile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

#include <memory>

#include "app/CompareDialog.h"
#include "app/KelvoDlg.h"
#include "app/RoomCommands.h"

namespace kelvo {

GivenFileStep OpenGivenFile(CKelvoDlg& window, const QString& path, const ConfirmFn& confirm)
{
    const RoomContext room = window.RoomTools();
    const QString name = QFileInfo(path).fileName();
    const bool bank = path.endsWith(QLatin1String(".dat"), Qt::CaseInsensitive);
    if (!bank && window.IsLinkOpen())
        return OpenCompare(room, path) ? GivenFileStep::Compared : GivenFileStep::Failed;
    const QString question =
        bank ? room.ui.Text("从文件 %1 导入全部模式？控制台中的模式和系统设置将被替换。",
                            "Import all modes from %1? The console's modes and system settings are replaced.")
                   .arg(name)
             : room.ui.Text("从文件 %1 导入模式设置？控制台当前的设置将被替换。",
                            "Import the mode settings from %1? The console's current settings are replaced.")
                   .arg(name);
    if (!confirm(question))
        return GivenFileStep::Declined;
    const int done = bank ? window.ImportAllFrom(path) : room.presets.ImportModeFrom(path);
    return done ? GivenFileStep::Imported : GivenFileStep::Failed;
}

void OpenGivenFileWhenSettled(CKelvoDlg& window, const QString& path, ConfirmFn confirm)
{
    // The search opens candidates one by one; it is over when none is left to try and
    // none is open, or when the one that answered has been read back.
    auto* poll = new QTimer(&window);
    auto* waited = new QElapsedTimer;
    waited->start();
    const auto imageRead = std::make_shared<bool>(false);
    QObject::connect(&window, &CKelvoDlg::imageRead, poll, [imageRead] { *imageRead = true; });
    QObject::connect(poll, &QTimer::timeout, &window, [&window, poll, waited, imageRead, path, confirm] {
        LinkController& link = window.Link();
        // Listing the ports (off this thread) or opening the last candidate is searching too.
        const bool searching = link.Opening() || !link.ComCandidates().empty() || !link.UsbCandidates().empty();
        const bool readBack = link.LinkOpen() && *imageRead && window.isEnabled();
        const bool offLine = !link.LinkOpen() && !searching;
        const bool late = waited->elapsed() > 30000; // a processor that never finishes
        if (QApplication::activeModalWidget() || !(readBack || offLine || late))
            return;
        poll->stop();
        poll->deleteLater();
        delete waited;
        OpenGivenFile(window, path, confirm);
    });
    poll->start(100);
}

bool ConfirmWithBox(CKelvoDlg& window, const QString& question)
{
    return QMessageBox::question(&window, QStringLiteral("Kelvo"), question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

} // namespace kelvo
