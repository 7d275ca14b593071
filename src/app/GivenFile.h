#pragma once
// kelvo FILE, as a double-click on a preset starts the console: a mode file is compared
// with the processor's settings when a processor answered (the comparison's "Import"
// takes it on); off line, or for a bank file, it is imported once the user agrees.
#include <QString>

#include <functional>

namespace kelvo {

class CKelvoDlg;

enum class GivenFileStep { Compared, Imported, Declined, Failed };

// Asks the user; true to go on.
using ConfirmFn = std::function<bool(const QString& question)>;

// Does it now, with the link as it is.
GivenFileStep OpenGivenFile(CKelvoDlg& window, const QString& path, const ConfirmFn& confirm);

// Does it once the start-up search is over: after the read-back when a processor
// answered, else once the search has ended off line (and its message was closed).
void OpenGivenFileWhenSettled(CKelvoDlg& window, const QString& path, ConfirmFn confirm);

// A yes/no box on the window, in its language.
bool ConfirmWithBox(CKelvoDlg& window, const QString& question);

} // namespace kelvo
