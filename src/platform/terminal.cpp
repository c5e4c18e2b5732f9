#include "platform/terminal.h"

#ifdef _WIN32
#include <io.h>
#define QUILLBOX_ISATTY _isatty
#else
#include <unistd.h>
#define QUILLBOX_ISATTY isatty
#endif

namespace quillbox {

bool stdout_is_terminal() { return QUILLBOX_ISATTY(1) != 0; }
bool stdin_is_terminal() { return QUILLBOX_ISATTY(0) != 0; }

}  // namespace quillbox
