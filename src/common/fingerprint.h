// Fingerprints of byte strings: 128-bit XXH3 hashes, which tell apart any
// two contents met in practice and are made at the speed memory is read.
//
// A fingerprint is taken of a whole string at once, or of bytes handed to a
// FingerprintStream in pieces (the same bytes give the same fingerprint
// however they are cut). fingerprint_now() does not end the stream: it may
// be asked after any piece and more bytes added after it. In text a
// fingerprint is 32 lowercase hex digits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quillbox {

struct Fingerprint {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
};

Fingerprint fingerprint_of(std::string_view bytes);

struct FingerprintState;  // the hash's running state

// A stream over no bytes yet; it frees its state itself.
struct FingerprintStream {
  std::unique_ptr<FingerprintState> state;
  FingerprintStream();
  ~FingerprintStream();
  FingerprintStream(FingerprintStream&&) noexcept;
  FingerprintStream& operator=(FingerprintStream&&) noexcept;
};

// Starts `stream` again over no bytes.
void fingerprint_restart(FingerprintStream& stream);
void fingerprint_add(FingerprintStream& stream, std::string_view bytes);
// The fingerprint of every byte added so far.
Fingerprint fingerprint_now(const FingerprintStream& stream);
// Makes `to` a copy of `from`: both go on from the same bytes.
void fingerprint_copy(const FingerprintStream& from, FingerprintStream& to);

std::string fingerprint_text(const Fingerprint& fingerprint);
// False, leaving `fingerprint` alone, unless `text` is exactly 32 lowercase
// hex digits.
bool fingerprint_from_text(std::string_view text, Fingerprint& fingerprint);

}  // namespace quillbox
