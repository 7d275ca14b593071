// A POSIX header outside a seam: the Windows syntax stage must stop here, although
// mingw-w64 has a unistd.h of its own.
#include <unistd.h>

int Pid() { return static_cast<int>(::getpid()); }
