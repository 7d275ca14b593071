#pragma once
// What the console remembers between runs (QSettings, "Kelvo"/"kelvo", the platform's
// usual place): the last port or bridge that answered, the last folder of each kind of
// preset file, a language chosen with the button and the window's size. Nothing else. Disabled settings
// (--no-settings, KELVO_NO_SETTINGS=1) read nothing and write nothing.
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

#include "app/PresetCommands.h"
#include "link/LinkOutcome.h"

class QSettings;

namespace kelvo {

class ConsoleSettings {
public:
    // The platform's standard place.
    static std::unique_ptr<ConsoleSettings> Standard();
    // An INI file of its own (tests).
    static std::unique_ptr<ConsoleSettings> AtFile(const QString& path);
    // Remembers nothing.
    static std::unique_ptr<ConsoleSettings> Disabled();
    ~ConsoleSettings();

    bool Enabled() const { return settings_ != nullptr; }
    // Where the values are kept; empty when disabled.
    QString FileName() const;

    // kind and name; kind 0 when nothing is remembered.
    LinkId LastLink() const;
    void SetLastLink(const LinkId& link);

    // The last folder of ".dia" or ".dat" dialogs; empty when none is remembered.
    QString PresetFolder(const QString& filter) const;
    void SetPresetFolder(const QString& filter, const QString& folder);

    std::optional<int> Language() const;
    void SetLanguage(int isChinese);

    // The main window's size when it was last closed; none when nothing is kept.
    std::optional<QSize> WindowSize() const;
    void SetWindowSize(QSize size);

    // A dialog that opens in the remembered folder of its kind and remembers the folder
    // of what was chosen. On first use it opens in the MusicFile folder, created when
    // missing. Disabled settings hand the dialog back unchanged.
    PresetCommands::FileDialog RememberFolders(PresetCommands::FileDialog dialog);

    // Set in the environment to run without settings, like --no-settings.
    static constexpr const char* kDisableVariable = "KELVO_NO_SETTINGS";
    // --no-settings given, or the variable set to anything but "" or "0".
    static bool DisabledByEnvironment();

private:
    explicit ConsoleSettings(std::unique_ptr<QSettings> settings);
    std::unique_ptr<QSettings> settings_;
};

} // namespace kelvo
