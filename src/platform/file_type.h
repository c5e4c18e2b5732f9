// What a file is, by its name or by its open descriptor, and waiting on a
// pipe: so that a program file is read only when it is a regular file, and
// a callers log only when it is one or a pipe, never a device that gives
// bytes for ever or blocks the run.
//
// Nothing is printed; errors are not reported beyond what the answers say.
#pragma once

#include <string>

#include "platform/status.h"

namespace quillbox {

// What `path` names, following links: kMissing when nothing has that name
// (or it cannot be looked at: opening it then says why).
FileType os_path_type(const std::string& path);

// What the open file `fd` is; kOther when it cannot be looked at.
FileType os_fd_type(int fd);

// Waits until the pipe `fd` (os_fd_type() said it is one), opened without
// waiting for a writer, has bytes to read or its writer has gone, as an
// open that waits would have.
void os_wait_for_pipe(int fd);

}  // namespace quillbox
