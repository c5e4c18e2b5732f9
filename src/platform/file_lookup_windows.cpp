// Finding files on Windows: the file system's own directory search
// (FindFirstFile), which already compares names without case, knows the
// short 8.3 names and honours "?" and "*". Entries that are directories or
// devices (CON, NUL, COM1, ...) are passed over, so a name that matches only
// those is not found; read-only, hidden and system files are found like any
// other.
#ifdef _WIN32
#include <windows.h>

#include "common/letter_case.h"
#include "platform/file_lookup.h"
#include "platform/os.h"
#include "platform/quiet_errors_windows.h"
#include "platform/windows_errors_windows.h"

namespace quillbox {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// `name` taken from `directory`, unless it stands alone. The directories
// that a relative name passes through get the letters they have on the
// disk, as the search gives the last component its own: "LOGS\CALLER1"
// finds "Logs\caller1". A part that is not found stays as typed, for the
// search to say so.
std::string full_name(const std::string& directory, const std::string& name) {
  if (os_is_absolute(name)) return name;
  std::string path;
  if (!directory.empty() && directory != ".") {
    path = directory;
    if (!is_separator(path.back())) path.push_back('\\');
  }
  std::size_t start = 0;
  for (std::size_t end; (end = name.find_first_of("\\/", start)) != std::string::npos;
       start = end + 1) {
    std::string part = name.substr(start, end - start);
    if (!part.empty() && part != "." && part != ".." &&
        part.find_first_of("?*") == std::string::npos) {
      WIN32_FIND_DATAA entry;
      HANDLE search = FindFirstFileExA((path + part).c_str(), FindExInfoBasic, &entry,
                                       FindExSearchNameMatch, nullptr, 0);
      if (search != INVALID_HANDLE_VALUE) {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) part = entry.cFileName;
        FindClose(search);
      }
    }
    path += part;
    path.push_back(name[end]);
  }
  return path + name.substr(start);
}

// True for the names of the DOS devices (CON, NUL, COM1, ...), which Windows
// finds in every directory, with or without an extension. The directory
// search reports them as plain files, not with FILE_ATTRIBUTE_DEVICE.
bool is_device_name(const std::string& entry) {
  std::string base = entry.substr(0, entry.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  if (base.size() != 3 && base.size() != 4) return false;
  std::string upper = base;
  for (char& c : upper) c = capital_of(c);
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  std::string stem = upper.substr(0, 3);
  return upper.size() == 4 && (stem == "COM" || stem == "LPT") && upper[3] >= '1' &&
         upper[3] <= '9';
}

// True for the errors of a search that say the name is not there: no such
// file, no such directory on the way, a directory part that is a file, or a
// name that no file can have. Every other error (a drive that is not ready,
// a network that is gone, no right to list) says nothing about the name.
bool means_not_there(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_NO_MORE_FILES || error == ERROR_DIRECTORY || error == ERROR_INVALID_NAME;
}

// Everything up to and including the last separator, or the drive ("D:").
std::string directory_part(const std::string& path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    char c = path[i - 1];
    if (is_separator(c) || (c == ':' && i == 2)) return path.substr(0, i);
  }
  return {};
}

// A name that can name a file: not empty, no NUL in it.
bool searchable(const std::string& name) {
  return !name.empty() && name.find('\0') == std::string::npos;
}

// The file that the full name `path` finds, searched for without case.
std::optional<std::string> find_at(const std::string& path, Status& listing) {
  if (is_separator(path.back())) return std::nullopt;
  WIN32_FIND_DATAA entry;
  HANDLE search =
      FindFirstFileExA(path.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  std::optional<std::string> found;
  DWORD error = 0;
  if (search == INVALID_HANDLE_VALUE) {
    error = GetLastError();
  } else {
    do {
      if (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) continue;
      if (is_device_name(entry.cFileName)) continue;
      found = directory_part(path) + entry.cFileName;
      break;
    } while (FindNextFileA(search, &entry));
    if (!found) error = GetLastError();
    FindClose(search);
  }
  if (!found && !means_not_there(error)) {
    // The name may well be there: the search could not look.
    errno = errno_from(error);
    const std::string searched = directory_part(path);
    listing = failed(StatusCode::kList, searched.empty() ? std::string(".") : searched);
  }
  return found;
}

}  // namespace

std::optional<std::string> find_file(const std::string& directory, const std::string& name,
                                     Status& listing) {
  listing = Status{};
  if (!searchable(name)) return std::nullopt;
  QuietErrors quiet;
  return find_at(full_name(directory, name), listing);
}

std::int16_t file_probe(const std::string& directory, const std::string& name, Status& listing) {
  return find_file(directory, name, listing) ? -1 : 0;
}

std::string path_for_writing(const std::string& directory, const std::string& name,
                             Status& listing) {
  listing = Status{};
  QuietErrors quiet;
  // The full name is made once: for the search and, when nothing is found,
  // as the new file's name.
  std::string path = full_name(directory, name);
  if (!searchable(name)) return path;
  if (auto found = find_at(path, listing)) return *found;
  if (!listing.ok()) return {};
  return path;
}

}  // namespace quillbox
#endif
