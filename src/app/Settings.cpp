#include "app/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "model/DeviceState.h"

namespace kelvo {

namespace {
const char* const kLinkKind = "link/kind";
const char* const kLinkName = "link/name";
const char* const kLanguage = "language";
const char* const kWindowSize = "window/size";

QString FolderKey(const QString& filter)
{
    // "*.dia" -> "folders/dia"
    QString ext = filter;
    ext.remove(QLatin1Char('*')).remove(QLatin1Char('.'));
    return QStringLiteral("folders/") + ext;
}
} // namespace

ConsoleSettings::ConsoleSettings(std::unique_ptr<QSettings> settings) : settings_(std::move(settings)) {}
ConsoleSettings::~ConsoleSettings() = default;

std::unique_ptr<ConsoleSettings> ConsoleSettings::Standard()
{
    return std::unique_ptr<ConsoleSettings>(
        new ConsoleSettings(std::make_unique<QSettings>(QStringLiteral("Kelvo"), QStringLiteral("kelvo"))));
}

std::unique_ptr<ConsoleSettings> ConsoleSettings::AtFile(const QString& path)
{
    return std::unique_ptr<ConsoleSettings>(new ConsoleSettings(std::make_unique<QSettings>(path, QSettings::IniFormat)));
}

std::unique_ptr<ConsoleSettings> ConsoleSettings::Disabled()
{
    return std::unique_ptr<ConsoleSettings>(new ConsoleSettings(nullptr));
}

bool ConsoleSettings::DisabledByEnvironment()
{
    const QByteArray v = qgetenv(kDisableVariable);
    return !v.isEmpty() && v != "0";
}

QString ConsoleSettings::FileName() const { return settings_ ? settings_->fileName() : QString(); }

LinkId ConsoleSettings::LastLink() const
{
    LinkId id;
    if (!settings_)
        return id;
    const int kind = settings_->value(QLatin1String(kLinkKind)).toInt();
    const QString name = settings_->value(QLatin1String(kLinkName)).toString();
    if ((kind == LinkCom || kind == LinkUsb) && !name.isEmpty()) {
        id.kind = kind;
        id.name = name;
    }
    return id;
}

void ConsoleSettings::SetLastLink(const LinkId& link)
{
    if (!settings_ || link.name.isEmpty())
        return;
    settings_->setValue(QLatin1String(kLinkKind), link.kind);
    settings_->setValue(QLatin1String(kLinkName), link.name);
    settings_->sync();
}

QString ConsoleSettings::PresetFolder(const QString& filter) const
{
    return settings_ ? settings_->value(FolderKey(filter)).toString() : QString();
}

void ConsoleSettings::SetPresetFolder(const QString& filter, const QString& folder)
{
    if (!settings_ || folder.isEmpty())
        return;
    settings_->setValue(FolderKey(filter), folder);
    settings_->sync();
}

std::optional<int> ConsoleSettings::Language() const
{
    if (!settings_)
        return std::nullopt;
    const QString v = settings_->value(QLatin1String(kLanguage)).toString();
    if (v == QLatin1String("zh"))
        return 1;
    if (v == QLatin1String("en"))
        return 0;
    return std::nullopt;
}

void ConsoleSettings::SetLanguage(int isChinese)
{
    if (!settings_)
        return;
    settings_->setValue(QLatin1String(kLanguage), isChinese ? QStringLiteral("zh") : QStringLiteral("en"));
    settings_->sync();
}

std::optional<QSize> ConsoleSettings::WindowSize() const
{
    if (!settings_)
        return std::nullopt;
    const QSize size = settings_->value(QLatin1String(kWindowSize)).toSize();
    // Anything not a plain positive size (a hand-edited file) is as if nothing were kept.
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    return size;
}

void ConsoleSettings::SetWindowSize(QSize size)
{
    if (!settings_ || !size.isValid() || size.isEmpty())
        return;
    settings_->setValue(QLatin1String(kWindowSize), size);
    settings_->sync();
}

PresetCommands::FileDialog ConsoleSettings::RememberFolders(PresetCommands::FileDialog dialog)
{
    if (!settings_)
        return dialog;
    return [this, dialog](const PresetCommands::FileRequest& request) {
        PresetCommands::FileRequest r = request;
        const QFileInfo pattern(request.initialPath);
        const QString remembered = PresetFolder(request.filter);
        if (!remembered.isEmpty() && QFileInfo(remembered).isDir()) {
            r.initialPath = QDir(remembered).filePath(pattern.fileName());
        } else {
            // The first time: the MusicFile folder, made so the dialog opens inside it.
            QDir().mkpath(pattern.path());
        }
        const QString chosen = dialog(r);
        if (!chosen.isEmpty())
            SetPresetFolder(request.filter, QFileInfo(chosen).absolutePath());
        return chosen;
    };
}

} // namespace kelvo
