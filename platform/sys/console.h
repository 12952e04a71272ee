#pragma once

// The programs' console: standard output and standard error as a terminal, a file or a launcher's
// pipe takes them. A station writes a few console lines for every line it relays; a launcher that
// pipes them and never reads must not stop it.
//
// Once the writer is installed, every line the C library's stdout and stderr are given (printf,
// puts, fflush, Qt's messages) goes through it. A regular file takes every line, as before. Any
// other console (a pipe, a terminal, a socket) is written without waiting: a line it cannot take
// at once is dropped and counted, and the count is written as a line of its own ("console: N
// line(s) dropped") when it takes lines again. A line the console took in part is finished
// before anything else. The program's log files are written elsewhere and lose nothing.
//
// The file description the program shares with its parent keeps its flags: the writer waits on a
// description of its own, opened anew on the same pipe or terminal. Its children inherit the
// console as it was. A console whose reader has gone costs the program nothing (no SIGPIPE).

#include "platform/export.h"

namespace platform {

// Puts the writer in front of stdout and stderr. Call it once at the start of main, before
// anything is written; later calls do nothing.
PLATFORM_API void installConsoleWriter();

} // namespace platform
