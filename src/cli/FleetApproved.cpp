#include "cli/FleetApproved.h"

#include <QFile>

#include "model/FieldRegistry.h"

namespace kelvoctl {

using namespace kelvo;

QStringList VolumeEdits(std::span<const std::uint8_t> modeFile)
{
    // Maximums first: a volume is checked against the maximum it will have.
    static const char* const kNames[] = {"System.MusicMaxVolume", "System.MicMaxVolume", "System.EffectMaxVolume",
                                         "System.MusicVolume",    "System.MicVolume",    "System.EffectVolume"};
    QStringList edits;
    if (modeFile.size() != kModeFileSize)
        return edits;
    for (const char* name : kNames)
        for (const FileField& f : PresetFileFields(PresetKind::Mode))
            if (f.name == name) {
                int code = 0;
                if (ReadCode(*f.def, modeFile.subspan(f.recordOffset), code))
                    edits << QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(code);
            }
    return edits;
}

void SetApprovedVolumes(std::vector<FleetJob>& restored, int jobs, const QStringList& extraArgs)
{
    std::vector<FleetJob> volumes;
    std::vector<std::size_t> of;
    for (std::size_t i = 0; i < restored.size(); ++i) {
        const FleetJob& j = restored[i];
        if (!j.ok)
            continue;
        QFile f(j.file);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray b = f.readAll();
        const QStringList edits =
            VolumeEdits(std::span(reinterpret_cast<const std::uint8_t*>(b.constData()), static_cast<std::size_t>(b.size())));
        if (edits.isEmpty())
            continue;
        FleetJob v;
        v.room = j.room;
        v.args = QStringList{QStringLiteral("set")} + edits +
                 QStringList{QStringLiteral("--port=") + j.room.port, QStringLiteral("--outcome-line")} + extraArgs;
        volumes.push_back(std::move(v));
        of.push_back(i);
    }
    if (volumes.empty())
        return;
    RunFleetJobs(volumes, jobs, RetryPolicy{}, "fleet restore: volumes", false);
    for (std::size_t k = 0; k < volumes.size(); ++k) {
        const FleetJob& v = volumes[k];
        if (v.ok)
            continue;
        FleetJob& j = restored[of[k]];
        j.ok = false;
        j.outcome = v.outcome;
        j.message = QStringLiteral("the settings were restored, the volumes not: %1").arg(v.message);
    }
}

} // namespace kelvoctl
