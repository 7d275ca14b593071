#pragma once
// TCP keep-alive timing for the network line: the system defaults take hours to notice a
// server that has gone away; a rack unit's link should notice within half a minute.
#include <QtGlobal>

namespace kelvo {

// Probes after 10 s of quiet, every 5 s, three unanswered ones end the connection. Where
// the system offers no such settings, the plain keep-alive the caller switched on stays.
void TuneKeepAlive(qintptr socket);

} // namespace kelvo
