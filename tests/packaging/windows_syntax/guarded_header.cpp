// The same behind a platform guard: a Windows build never sees it.
#ifndef _WIN32
#include <termios.h>
#include <unistd.h>
#endif

#include <QString>

QString Name() { return QStringLiteral("COM3"); }
