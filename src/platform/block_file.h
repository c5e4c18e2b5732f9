// Reading a file in large blocks at chosen offsets, for scanners that split
// one file between several threads.
//
// block_file_read() reads at an offset without moving any shared file
// position, so several threads may read one open file at once, and a reader
// of the same descriptor goes on where it was. (On Windows such reads take
// turns, to put the position back.) Every call
// keeps the operating system's error in errno and returns -1 on failure;
// nothing is printed. The caller opens and closes the file descriptor.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillbox {

// The size of the open file when it is a regular file, else -1 (pipes,
// devices: such a file can only be read from start to end).
std::int64_t block_file_size(int fd);

// Reads up to `size` bytes at `offset`; 0 at the end of the file. Retries
// when a signal interrupts the read.
long block_file_read(int fd, void* buffer, std::size_t size, std::int64_t offset);

// Reads up to `size` bytes at the file's current position; 0 at the end.
long block_file_read_next(int fd, void* buffer, std::size_t size);

// The number of processors this process may run on (at least 1).
unsigned usable_processors();

}  // namespace quillbox
