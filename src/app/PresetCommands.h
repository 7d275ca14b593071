#pragma once
// The four preset file commands: one mode to and from a .dia file, the whole bank to and
// from a .dat file. Files are chosen in the system's dialogs, which open at the working
// directory's "MusicFile" folder; saves go through QSaveFile, so a save that fails leaves
// the file that was there intact.
#include <QDir>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

#include "ui/pages/Page.h"

namespace kelvo {

struct DeviceState;

// Creates the "Mode" folder in dir unless a file or folder of that name is there. True
// when it exists afterwards.
bool PrepareModeFolder(const QDir& dir);

// path unchanged when it contains ext anywhere, else path + ext.
QString WithExtension(const QString& path, const QString& ext);

class PresetCommands {
public:
    struct FileRequest {
        bool save;
        QString initialPath; // folder and pattern, "<wd>/MusicFile/*.dia"
        QString filter;      // "*.dia" or "*.dat"
    };
    // Returns the chosen path, empty when cancelled.
    using FileDialog = std::function<QString(const FileRequest&)>;
    using Message = std::function<void(const QString&)>;

    // workingDir fixes where every dialog opens, once. A default dialog is the system's.
    PresetCommands(DeviceState& st, const UiState& ui, PageHost& host, Message message, FileDialog dialog = {},
                   const QDir& workingDir = QDir::current());

    // With a dialog; 1 done, 0 cancelled or failed.
    int ExportMode();
    int ImportMode();
    int ExportAll();
    int ImportAll();

    // The same with the path the dialog would have returned.
    int ExportModeTo(const QString& path);
    int ImportModeFrom(const QString& path);
    int ExportAllTo(const QString& path);
    int ImportAllFrom(const QString& path);

    const QString& ModePattern() const { return modePattern_; }
    const QString& BankPattern() const { return bankPattern_; }

    static QString SystemDialog(QWidget* parent, const FileRequest& request);

private:
    QString Choose(bool save, const QString& pattern, const char* filter);
    // Shows the write error itself.
    bool Save(const QString& path, const std::function<std::vector<std::uint8_t>()>& encode);
    // Reads at most size bytes; false (message shown) when the file cannot be read.
    bool Load(const QString& path, qint64 size, QByteArray& bytes);
    void ShortFile();

    DeviceState& st_;
    const UiState& ui_;
    PageHost& host_;
    Message message_;
    FileDialog dialog_;
    const QString modePattern_;
    const QString bankPattern_;
};

} // namespace kelvo
