#pragma once
// The window's room commands: compare the settings with a mode file, and the settings
// sheet as a PDF or on a printer. Built on demand from what the window holds.
#include <QString>

#include <functional>

#include "app/PresetCommands.h"
#include "sheet/SettingsSheet.h"

class QMenu;
class QPrinter;
class QWidget;

namespace kelvo {

class CompareDialog;
struct DeviceState;

struct RoomContext {
    DeviceState& st;
    const UiState& ui;
    PresetCommands& presets;
    QWidget* parent = nullptr;
    PresetCommands::FileDialog fileDialog; // empty: the system's
    std::function<void(const QString&)> message;
    QString folder; // where the dialogs open
};

// "Compare with file…", "Print settings sheet…" and "Save settings sheet as PDF…".
void AddRoomEntries(QMenu& menu, const RoomContext& ctx);

// Reads the mode file and opens the comparison (window-modal, deleted on close). Null,
// with the console's message shown, when the file cannot be read as a mode file.
CompareDialog* OpenCompare(const RoomContext& ctx, const QString& path);

// The sheet of the console's settings now, in the window's language.
sheet::SheetSource SheetSourceOf(const RoomContext& ctx, const QString& origin);
// A4, or Letter where the locale measures in inches.
sheet::Paper LocalPaper();
// 1 written, 0 failed (message shown).
int SaveSheetPdf(const RoomContext& ctx, const QString& path);
// Paints the sheet on a printer set up by the caller (the print dialog, or a PDF printer).
void PrintSheetOn(const RoomContext& ctx, QPrinter& printer);

} // namespace kelvo
