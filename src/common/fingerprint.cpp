/*
 * Turns bytes into XXH3 values, in one call or through a running state kept on the heap, and
 * converts the values to and from hex text. Both routes end in from_hash(), so one string gives
 * equal halves either way. The constructor resets the new state, so bytes can be added at once.
 */
#include "common/fingerprint.h"

// Header-only: the hash is compiled into this file, so nothing of it is
// linked or needed at run time.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace quillbox {

struct FingerprintState {
  XXH3_state_t hash;
};

namespace {

Fingerprint from_hash(const XXH128_hash_t& h) { return Fingerprint{h.high64, h.low64}; }

}  // namespace

Fingerprint fingerprint_of(std::string_view bytes) {
  return from_hash(XXH3_128bits(bytes.data(), bytes.size()));
}

FingerprintStream::FingerprintStream() : state(std::make_unique<FingerprintState>()) {
  fingerprint_restart(*this);
}
// Defaulted here, not in the header, because unique_ptr can delete a FingerprintState only where
// that type is complete.
FingerprintStream::~FingerprintStream() = default;
FingerprintStream::FingerprintStream(FingerprintStream&&) noexcept = default;
FingerprintStream& FingerprintStream::operator=(FingerprintStream&&) noexcept = default;

void fingerprint_restart(FingerprintStream& stream) {
  // Fails only for a null state, which a stream never has.
  XXH3_128bits_reset(&stream.state->hash);
}

void fingerprint_add(FingerprintStream& stream, std::string_view bytes) {
  XXH3_128bits_update(&stream.state->hash, bytes.data(), bytes.size());
}

Fingerprint fingerprint_now(const FingerprintStream& stream) {
  return from_hash(XXH3_128bits_digest(&stream.state->hash));
}

void fingerprint_copy(const FingerprintStream& from, FingerprintStream& to) {
  XXH3_copyState(&to.state->hash, &from.state->hash);
}

std::string fingerprint_text(const Fingerprint& fingerprint) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text(32, '0');
  // Digit i counts from the low end of its half: with high = 0x1F, i = 0 writes 'f' at 15 and i =
  // 1 writes '1' at 14.
  for (int i = 0; i < 16; ++i) {
    text[static_cast<std::size_t>(15 - i)] = kDigits[(fingerprint.high >> (4 * i)) & 15];
    text[static_cast<std::size_t>(31 - i)] = kDigits[(fingerprint.low >> (4 * i)) & 15];
  }
  return text;
}

bool fingerprint_from_text(std::string_view text, Fingerprint& fingerprint) {
  if (text.size() != 32) return false;
  // Filled apart from the caller's value, so a bad digit halfway changes nothing there.
  Fingerprint read;
  for (std::size_t i = 0; i < 32; ++i) {
    char c = text[i];
    std::uint64_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint64_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint64_t>(c - 'a' + 10);
    } else {
      return false;
    }
    std::uint64_t& half = i < 16 ? read.high : read.low;
    half = (half << 4) | digit;
  }
  fingerprint = read;
  return true;
}

}  // namespace quillbox
