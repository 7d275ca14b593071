#pragma once
// 'kelvoctl sheet': the settings sheet of a preset or of the processor as PDF or HTML.
#include <QCoreApplication>

#include <memory>
#include <vector>

#include "cli/Cli.h"

namespace kelvoctl {

std::vector<Command> SheetCommands();

// The application object for this command line: a GUI one when the sheet is asked for
// (its layout needs fonts), on the offscreen platform when there is no display.
std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv);

} // namespace kelvoctl
