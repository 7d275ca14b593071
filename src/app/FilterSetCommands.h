#pragma once
// "Import filters…", "Fit to measurement…" and "Export filters…" in the context menu of every curve view with
// bands: a measurement tool's filter-set text onto the channel's bands through the preview
// dialog, and the channel's bands back as that text.
#include <QString>

#include <functional>

#include "app/RoomCommands.h"

class QWidget;

namespace kelvo {

class CFStatic;
class FilterSetDialog;
class MeasurementFitDialog;
struct ParamImage;

// The channel a view shows, as kelvoctl names it ("MusicL", "Outputs[0][3]").
QString ChannelNameOfView(const ParamImage& img, int view);
// True for the views whose channel has bands the import can fill.
bool ViewTakesFilterSets(int view);

// Gives every curve view under window the three entries. refresh: after an Apply, so the
// page shows the new bands.
void AttachFilterSetMenus(QWidget& window, std::function<RoomContext()> context, std::function<void()> refresh);
void AddFilterSetEntries(QMenu& menu, CFStatic& view, const RoomContext& ctx, const std::function<void()>& refresh);

// Reads and parses the file; on a bad file shows the message and returns null. Otherwise
// opens the preview (window-modal, deleted on close) and returns it.
FilterSetDialog* OpenFilterImport(const RoomContext& ctx, int view, const QString& path, std::function<void()> refresh);
// Reads a measured response; on a bad file shows the message and returns null. Otherwise
// opens "Fit to measurement…" (window-modal, deleted on close) and returns it.
MeasurementFitDialog* OpenMeasurementFit(const RoomContext& ctx, int view, const QString& path, std::function<void()> refresh);
// 1 written, 0 failed (message shown).
int ExportFilters(const RoomContext& ctx, int view, const QString& path);

} // namespace kelvo
