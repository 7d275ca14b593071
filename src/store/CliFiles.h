#pragma once
// File names as kelvoctl gets them: on Unix a name is bytes and need not be UTF-8. An
// argument is decoded so that every byte that is not UTF-8 becomes a lone surrogate
// (U+DC80..U+DCFF) and encodes back to that byte, so such a file opens and saves under
// its own name. Messages show those bytes as \xNN.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace kelvoctl {

// One command-line argument as the system gave it.
QString ArgFromNative(const char* arg);
// The name's bytes for the system; the inverse of ArgFromNative.
QByteArray NativeName(const QString& name);
std::filesystem::path NativePath(const QString& name);
// Text for a message: lone surrogates from ArgFromNative and control characters as \xNN.
QString Shown(const QString& text);

// Opens an existing file for reading, or a file for writing (created or truncated), under
// the name's own bytes. False with the reason in error.
bool OpenRead(QFile& file, const QString& name, QString& error);
bool OpenWrite(QFile& file, const QString& name, QString& error);

// Refuses a destination that a save must never replace (a FIFO, a device node, a
// folder) or that cannot be examined. True when a save may go ahead.
bool CheckDestination(const QString& name, QString& error);

// CheckDestination, and a file can be made in its folder: tried before a long transfer.
bool CanSave(const QString& name, QString& error);

// Writes the file whole or not at all: into a new file beside it, owner-only (or the
// stricter mode of the file it replaces), then renamed over it. The old file stays as it
// was on any failure.
bool SaveWhole(const QString& name, const std::vector<std::uint8_t>& bytes, QString& error);

} // namespace kelvoctl
