#include "serve/PinInput.h"

#include <windows.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace kelvo::serve {

bool ReadPinLine(QByteArray& pin)
{
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    const bool console = GetConsoleMode(in, &mode) != 0;
    if (console) {
        std::fputs("PIN: ", stderr);
        SetConsoleMode(in, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    }
    std::string line;
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    if (console) {
        SetConsoleMode(in, mode);
        std::fputs("\n", stderr);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    pin = QByteArray::fromStdString(line);
    return got;
}

} // namespace kelvo::serve
