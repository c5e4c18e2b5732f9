// A hint to the processor: bring the memory at `p` into its caches, because
// it will be read soon. It changes nothing the program computes, and does
// nothing where the compiler has no such hint.
#pragma once

namespace quillbox {

inline void fetch_ahead(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

}  // namespace quillbox
