#pragma once
// The settings sheet of one room: title, date, a summary (room, mode, scene, volumes, what
// is muted, which channels carry EQ), header volumes and system settings, then per
// channel its summed curve (axes in Hz and dB) and its bands (bypassed and flat runs
// folded into one line), crossovers, dynamics, levels, delays, mutes and phases, in the
// pages' captions and shown texts. Passwords never appear.
#include <QDateTime>
#include <QByteArray>
#include <QByteArray>
#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "model/Records.h"

class QPagedPaintDevice;
class QTextDocument;

namespace kelvo::sheet {

struct SheetSource {
    SystemBlock system{};
    ParamImage image{}; // as the console holds it: link copies applied
    int isChinese = 0;  // the window's language
    QDateTime when;
    QString origin; // the file or the port the settings came from
};

enum class Paper { A4, Letter };

// The channels on the sheet, in order: music L/R, mic 1/2, echo A/B, reverb, then the
// outputs of the active scene (none when OutputMode names no scene).
struct SheetChannel {
    QString title;
    std::string prefix; // registry name of its record: "MusicL", "Outputs[1][3]"
    int view = 0;       // curve view of its summed curve
};
std::vector<SheetChannel> SheetChannels(const ParamImage& image, int isChinese);

// The sheet as HTML. Curves are "curve-<view>.png" resources, or with embedImages
// PNG data in the page itself (a standalone file).
QString SheetHtml(const SheetSource& source, bool embedImages);
// The sheet with its curve pictures as resources, ready to print.
std::unique_ptr<QTextDocument> SheetDocument(const SheetSource& source);
// Lays the sheet out on the device's pages and paints it (QPdfWriter, QPrinter).
void PrintSheet(const SheetSource& source, QPagedPaintDevice& device);

// The file's bytes, for a writer that saves them itself.
QByteArray SheetPdf(const SheetSource& source, Paper paper);
QByteArray SheetHtmlFile(const SheetSource& source);

// Through the shared save (model/FileDestination.h): a FIFO, device node or folder is
// refused with nothing touched; the file is whole or not at all, 0644 or stricter.
bool WriteSheetPdf(const SheetSource& source, const QString& path, Paper paper, QString& error);
bool WriteSheetHtml(const SheetSource& source, const QString& path, QString& error);

} // namespace kelvo::sheet
