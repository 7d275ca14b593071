#include "cli/Terminal.h"

#include <io.h>
#include <windows.h>

namespace kelvoctl {

// A console window only draws the erase-line sequence once asked to; when it will not
// (older Windows), the bar stays off rather than littering the screen.
bool IsTerminal(std::FILE* stream)
{
    const int fd = _fileno(stream);
    if (fd < 0 || !_isatty(fd))
        return false;
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode = 0;
    if (h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode))
        return false;
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

} // namespace kelvoctl
