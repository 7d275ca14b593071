#pragma once
// The application object: reads the command line, prepares the process (image defaults,
// the preset folders, fonts) and runs the main window until it closes.
#include <QString>
#include <QStringList>

#include <optional>

namespace kelvo {

struct CommandLine {
    bool demo = false;           // the in-process simulated processor instead of a search
    QString port;                // open this COM port instead of searching
    QString usb;                 // open this bridge device path instead of searching
    std::optional<int> isChinese; // --lang zh|en
    QString screenshots;         // render every tab into this folder and exit
    bool noSettings = false;     // remember nothing, read nothing remembered
    QString file;                // a preset to open (kelvo FILE: a double-click on it)
    bool help = false;
    bool version = false;
};

// False with the reason in error. args[0] is the program.
bool ParseCommandLine(const QStringList& args, CommandLine& out, QString& error, QString* helpText = nullptr);

class CKelvoApp {
public:
    // The whole program: returns its exit code.
    static int Main(int argc, char** argv);
};

// Name, version and desktop entry of the application; the window titles stay bare.
void SetApplicationIdentity();

// Fonts for both languages: the dialog face first, then a CJK face for Chinese glyphs.
void InstallConsoleFonts();

} // namespace kelvo
