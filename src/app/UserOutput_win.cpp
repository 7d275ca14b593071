#include "app/UserOutput.h"

#ifndef NOMINMAX // libstdc++ on mingw defines it already
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>

namespace kelvo {

namespace {

bool HasHandle(DWORD which)
{
    const HANDLE h = ::GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetFileType(h) != FILE_TYPE_UNKNOWN;
}

} // namespace

void TellUser(const QString& text, bool error)
{
    const DWORD which = error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
    FILE* stream = error ? stderr : stdout;
    // Redirected (a pipe, a file): the C streams reach it as they are. Started from a
    // console window: that console. From Explorer or a shortcut: a box.
    bool reachable = HasHandle(which);
    if (!reachable && ::AttachConsole(ATTACH_PARENT_PROCESS)) {
        reachable = std::freopen("CONOUT$", "w", stream) != nullptr;
    }
    if (reachable) {
        const QByteArray bytes = text.toUtf8();
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
        std::fflush(stream);
        return;
    }
    ::MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text.utf16()), L"kelvo",
                  MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}

} // namespace kelvo
