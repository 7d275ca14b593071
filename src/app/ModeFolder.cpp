#include "app/ModeFolder.h"

#include <QStandardPaths>

#include "app/PresetCommands.h"

namespace kelvo {

QString PrepareModeFolderWhereWritable(const QDir& working, const QString& userData)
{
    // Trying is the test: Windows folder rights are not what QFileInfo::isWritable reads.
    if (PrepareModeFolder(working))
        return working.absoluteFilePath(QStringLiteral("Mode"));
    if (userData.isEmpty() || !QDir().mkpath(userData))
        return {};
    const QDir data(userData);
    return PrepareModeFolder(data) ? data.absoluteFilePath(QStringLiteral("Mode")) : QString();
}

QString UserDataFolder() { return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation); }

} // namespace kelvo
