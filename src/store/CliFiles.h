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

#include "model/FileDestination.h"

namespace kelvoctl {

// One command-line argument as the system gave it.
QString ArgFromNative(const char* arg);
// The name's bytes for the system; the inverse of ArgFromNative.
QByteArray NativeName(const QString& name);
std::filesystem::path NativePath(const QString& name);
// Text for a message: lone surrogates from ArgFromNative and control characters as \xNN.
QString Shown(const QString& text);

// Opens an existing file for reading, or a file for writing as it goes (created or
// truncated, owner-only, after the destination check and a test write), under the name's
// own bytes. False with the reason in error.
bool OpenRead(QFile& file, const QString& name, QString& error);
bool OpenWrite(QFile& file, const QString& name, QString& error);

// The shared destination check and save (model/FileDestination.h) under the name's own
// bytes: a FIFO, device node or folder is refused with nothing touched; a save is whole or
// not at all and keeps a stricter mode.
bool CheckDestination(const QString& name, QString& error);
bool CanSave(const QString& name, QString& error);
bool SaveWhole(const QString& name, const std::vector<std::uint8_t>& bytes, QString& error,
               kelvo::FileUse use = kelvo::FileUse::Private);

} // namespace kelvoctl
