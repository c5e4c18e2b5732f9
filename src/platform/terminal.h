// Whether the standard streams are terminals.
#pragma once

namespace quillbox {

bool stdout_is_terminal();
bool stdin_is_terminal();

}  // namespace quillbox
