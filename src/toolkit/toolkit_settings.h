// The toolkit settings block and the toolkit initialiser.
//
// One ToolkitSettings record is owned by the run driver for the whole run and
// passed by reference to toolkit_init() once, at start, and to every row sort.
// The sort's fields stand in the toolkit's own order, with the
// widths it gives them. The fields before them are the toolkit's other
// settings (screen and machine facts); no operation of this program reads them.
//
// toolkit_init() gives every field its default, sets reserve_size to 17000 and
// sets aside the memory reserve: reserve_size rounded up to a multiple of 32
// (17,024 bytes) and never less than 8,192 bytes, obtained from the free store
// and handed straight back, so that the toolkit's work areas (the row sort's
// boundary stack) can later be obtained. If the memory cannot be obtained the
// toolkit cannot be made ready: it throws RunStop with kExitToolkit (71) and
// one line for standard error (port decision; the original ended silently with
// status 0). The run driver prints it and returns the status.
#pragma once

#include <cstdint>

namespace quillbox {

struct ToolkitSettings {
  // Screen and machine facts; no operation of this program reads them.
  std::int16_t text_colour = 0;     // PC text colour for toolkit output (default 7)
  std::int16_t back_colour = 0;     // PC background colour (default 0, black)
  std::int16_t screen_columns = 0;  // default 80
  std::int16_t screen_rows = 0;     // default 25

  // Row sort; the caller sets every one of these before each sort.
  std::int16_t last_row = 0;      // index of the last row of the range
  std::int16_t first_row = 0;     // index of the first row of the range
  std::int16_t key_column = 0;    // key window start, counted from 1; 0 counts as 1
  std::int16_t compare_kind = 0;  // fixed-size elements: 0 integer, 1 floating point, 2 bytes
  std::int16_t descending = 0;    // 0 ascending, anything else descending
  std::int16_t key_length = 0;    // key window length; 0: to the end of each row
  std::int32_t reserve_size = 0;  // bytes of the memory reserve (toolkit_init sets 17000)
  std::int32_t work_size = 0;     // boundary stack bytes (low 16 bits, unsigned); < 16: automatic
};

// The size of the memory reserve for a reserve size: rounded up to a multiple
// of 32, never less than 8,192 bytes. 17000 gives 17,024.
std::int64_t reserve_bytes(std::int32_t reserve_size);

// Gives the block its defaults, sets reserve_size to 17000 and sets aside the
// memory reserve and hands it back. Throws RunStop (kExitToolkit) when the
// reserve cannot be obtained.
void toolkit_init(ToolkitSettings& settings);

}  // namespace quillbox
