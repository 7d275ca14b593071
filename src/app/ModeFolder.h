#pragma once
// Where the "Mode" folder is made at start-up: in the working directory when the user may
// write there, otherwise in the user's own data folder. Started from the install folder
// on Windows (read-only under Program Files) the console would otherwise make nothing.
#include <QDir>
#include <QString>

namespace kelvo {

// Makes "Mode" in `working` when it can, else in `userData` (made as needed); returns
// the folder that now holds it, empty when neither could.
QString PrepareModeFolderWhereWritable(const QDir& working, const QString& userData);

// The user's data folder of the console (QStandardPaths' AppLocalDataLocation).
QString UserDataFolder();

} // namespace kelvo
