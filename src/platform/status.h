// What a call of the platform layer reports: that it did what it was asked,
// or which operation failed, the system's reason and the file it was on.
//
// A Status is a plain value and promises this much:
//   - ok() is true exactly when `code` is kOk; `error` is then 0.
//   - A failed Status has a code other than kOk that says what could not be
//     done, the errno the system gave for it (EIO where the system gave none),
//     and in `path` the file the operation was working on: the file opened,
//     read or to be replaced, or the directory for kLock, kBusy,
//     kSyncDirectory and kList. kNotRegular (EINVAL) and kTooLarge (EFBIG)
//     are the platform's own refusals, not the system's.
// The platform words no message and chooses no exit status: the layer above,
// which knows what the operator was doing, turns a failed Status into the
// stop the operator sees.
#pragma once

#include <string>

namespace quillbox {

enum class StatusCode {
  kOk,
  kOpen,           // a file could not be opened for reading
  kRead,           // a read of an open file failed
  kCreate,         // a new (temporary) file could not be created
  kWrite,          // a write of a new file failed, or took nothing
  kFlush,          // a new file could not be flushed to the disk
  kClose,          // a new file could not be closed (its data may not be written)
  kReplace,        // a new file could not be put in the place of the old one
  kSyncDirectory,  // a directory's new entries could not be flushed to the disk
  kLock,           // the store's directory could not be locked
  kBusy,           // another run held the lock for as long as the caller waited
  kList,           // a directory that is there could not be read to its end
  kNotRegular,     // a file is not of a kind the caller reads: `type` says what it is
  kTooLarge,       // a file holds more bytes than the caller takes
};

// What a file is.
enum class FileType {
  kMissing,  // nothing has that name
  kRegular,
  kDirectory,
  kPipe,
  kCharacterDevice,
  kBlockDevice,
  kSocket,
  kOther,
};

struct Status {
  StatusCode code = StatusCode::kOk;
  int error = 0;                       // the system's errno
  std::string path;                    // the file or directory it concerns
  FileType type = FileType::kRegular;  // kNotRegular: what the file is

  bool ok() const { return code == StatusCode::kOk; }
};

// A failed Status for `code` on `path`, with the errno the system left (EIO
// when it left 0). Call it straight after the failing call.
Status failed(StatusCode code, const std::string& path);

// The failed Status kNotRegular for `path`, which is a `type` (EINVAL).
Status not_regular(const std::string& path, FileType type);

}  // namespace quillbox
