#include "app/PresetCommands.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include <filesystem>
#include <mutex>
#include <span>

#include "app/Texts.h"
#include "model/DeviceState.h"
#include "model/FileDestination.h"
#include "model/Frames.h"
#include "model/Presets.h"

namespace kelvo {

bool PrepareModeFolder(const QDir& dir)
{
    const QFileInfo mode(dir.filePath(QStringLiteral("Mode")));
    if (mode.exists())
        return true;
    return dir.mkdir(QStringLiteral("Mode"));
}

QString WithExtension(const QString& path, const QString& ext)
{
    return path.contains(ext) ? path : path + ext;
}

PresetCommands::PresetCommands(DeviceState& st, const UiState& ui, PageHost& host, Message message,
                               FileDialog dialog, const QDir& workingDir)
    : st_(st), ui_(ui), host_(host), message_(std::move(message)), dialog_(std::move(dialog)),
      modePattern_(workingDir.absoluteFilePath(QStringLiteral("MusicFile/*.dia"))),
      bankPattern_(workingDir.absoluteFilePath(QStringLiteral("MusicFile/*.dat")))
{
}

QString PresetCommands::SystemDialog(QWidget* parent, const FileRequest& request)
{
    // The pattern names the folder; the filter is the single entry the dialog offers.
    const QString folder = QFileInfo(request.initialPath).path();
    if (request.save)
        return QFileDialog::getSaveFileName(parent, QString(), folder, request.filter);
    return QFileDialog::getOpenFileName(parent, QString(), folder, request.filter);
}

QString PresetCommands::Choose(bool save, const QString& pattern, const char* filter)
{
    const FileRequest request{save, pattern, QString::fromLatin1(filter)};
    return dialog_ ? dialog_(request) : SystemDialog(nullptr, request);
}

int PresetCommands::ExportMode()
{
    const QString path = Choose(true, modePattern_, "*.dia");
    return path.isEmpty() ? 0 : ExportModeTo(path);
}

int PresetCommands::ImportMode()
{
    const QString path = Choose(false, modePattern_, "*.dia");
    return path.isEmpty() ? 0 : ImportModeFrom(path);
}

int PresetCommands::ExportAll()
{
    const QString path = Choose(true, bankPattern_, "*.dat");
    return path.isEmpty() ? 0 : ExportAllTo(path);
}

int PresetCommands::ImportAll()
{
    const QString path = Choose(false, bankPattern_, "*.dat");
    return path.isEmpty() ? 0 : ImportAllFrom(path);
}

namespace {

std::filesystem::path NativePath(const QString& path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}


} // namespace

bool PresetCommands::Save(const QString& path, const std::function<std::vector<std::uint8_t>()>& encode)
{
    // Preset files hold both passwords: never onto a FIFO, device or folder, and owner-only.
    const std::filesystem::path native = NativePath(path);
    if (InspectDestination(native).kind == DestinationKind::NotRegular) {
        message_(ui_.Text(text::NotRegularFileZh, text::NotRegularFileEn));
        return false;
    }
    // The file must be creatable before the link copies touch the images.
    std::string error;
    if (!CanSave(native, error)) {
        message_(QString::fromUtf8(text::FileWriteError));
        return false;
    }
    const std::vector<std::uint8_t> bytes = encode();
    if (!SaveWhole(native, bytes.data(), bytes.size(), FileUse::Private, error)) {
        message_(QString::fromUtf8(text::FileWriteError));
        return false;
    }
    return true;
}

bool PresetCommands::Load(const QString& path, qint64 size, QByteArray& bytes)
{
    // A FIFO or device would block the window or never end: plain files only.
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        message_(QString::fromUtf8(text::FileReadError));
        return false;
    }
    // Bytes past the format's length are ignored, so they are not read either.
    bytes.clear();
    while (bytes.size() < size) {
        const QByteArray part = file.read(size - bytes.size());
        if (part.isEmpty()) {
            if (file.error() != QFileDevice::NoError) {
                message_(QString::fromUtf8(text::FileReadError));
                return false;
            }
            break;
        }
        bytes += part;
    }
    return true;
}

void PresetCommands::ShortFile() { message_(ui_.Text(text::ShortFileZh, text::ShortFileEn)); }

namespace {
std::span<const std::uint8_t> AsSpan(const QByteArray& a)
{
    return {reinterpret_cast<const std::uint8_t*>(a.constData()), static_cast<std::size_t>(a.size())};
}
} // namespace

int PresetCommands::ExportModeTo(const QString& chosen)
{
    return Save(WithExtension(chosen, QStringLiteral(".dia")), [this] { return EncodeModeFile(st_); }) ? 1 : 0;
}

int PresetCommands::ImportModeFrom(const QString& path)
{
    QByteArray bytes;
    if (!Load(path, static_cast<qint64>(kDiaSize), bytes))
        return 0;
    {
        // Decided under the lock, told after it: the link keeps going while a box is open.
        std::lock_guard lock(st_.ImageLock);
        if (ImportModeFile(st_, AsSpan(bytes)) == PresetResult::Ok) {
            host_.RefreshCurrentPage();
            if (host_.IsLinkOpen()) {
                host_.UpdateLinkStatus(1);
                host_.RequestBulk(code::WriteImage, 0);
            }
            return 1;
        }
    }
    ShortFile();
    return 0;
}

int PresetCommands::ExportAllTo(const QString& chosen)
{
    return Save(WithExtension(chosen, QStringLiteral(".dat")), [this] { return EncodeBankFile(st_); }) ? 1 : 0;
}

int PresetCommands::ImportAllFrom(const QString& path)
{
    if (!path.contains(QStringLiteral(".dat")))
        return 0;
    QByteArray bytes;
    if (!Load(path, static_cast<qint64>(kDatSize), bytes))
        return 0;
    {
        std::lock_guard lock(st_.ImageLock);
        if (ImportBankFile(st_, AsSpan(bytes)) == PresetResult::Ok) {
            host_.RefreshCurrentPage();
            host_.UpdateLinkStatus(1);
            if (host_.IsLinkOpen()) {
                host_.RequestBulk(code::WriteImage, 1);
                host_.RequestBulk(code::WriteSystem, 1);
                host_.StartProgress();
            }
            return 1;
        }
    }
    ShortFile();
    return 0;
}

} // namespace kelvo
