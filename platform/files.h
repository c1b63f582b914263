// File system operations. Failures carry the platform's text: the operation, a blank, the path,
// ": " and the system's reason ("open C:\x: Access is denied.").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"

namespace platform {

enum class FileType { kRegular, kDirectory, kSymlink, kOther };

struct FileInfo {
  FileType type = FileType::kOther;
  uint64_t size = 0;
  uint32_t mode = 0;      // permission bits (POSIX); on Windows 0444 or 0666, plus 0111 for folders
  int64_t mtime = 0;      // seconds since 1970, UTC
  bool IsDir() const { return type == FileType::kDirectory; }
  bool IsRegular() const { return type == FileType::kRegular; }
  bool IsSymlink() const { return type == FileType::kSymlink; }
};

// What tells one file from another, whichever name or spelling reached it: the volume and the
// file's index on it (Windows), the device and the inode (POSIX).
struct FileId {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FileId&) const = default;
};

struct DirEntry {
  std::string name;
  FileInfo info;  // of the entry itself, links not followed
};

// The text of a failed system call: "op path: reason" for the error code of the last call.
error::Error SysError(std::string_view op, std::string_view path);
// The same for a call on two paths: "op old new: reason".
error::Error SysError2(std::string_view op, std::string_view oldpath, std::string_view newpath);
// The system's reason for the last failure alone.
std::string LastErrorText();
// The failure of kOwnFile: "open PATH: not a file of its own (a link)".
error::Error NotOwnFileError(std::string_view path);

error::Result<FileInfo> Stat(const std::string& path);   // follows links
error::Result<FileInfo> Lstat(const std::string& path);  // the link itself

// The form in which the file system compares a path with another. Windows ignores letter case
// the way its ordinal ignore-case comparison does, so the key there is the path with each UTF-16
// unit in the system's upper-case form; POSIX compares the bytes as they stand.
std::string PathKey(std::string path);
// Whether two names of entries in one folder name the same entry: their keys are equal.
bool SameName(std::string_view a, std::string_view b);

enum OpenFlag : unsigned {
  kRead = 1,
  kWrite = 2,
  kReadWrite = 3,
  kCreate = 4,
  kTruncate = 8,
  kExclusive = 16,
  // The name must be a file of its own: not a link, a junction or one of several hard links,
  // through which a file elsewhere would be opened (and truncated). Such a name fails with
  // "open PATH: not a file of its own (a link)".
  kOwnFile = 32,
};

// An open file. Movable, closed by its destructor when not closed before.
class File {
 public:
  File() = default;
  File(File&& o) noexcept;
  File& operator=(File&& o) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool IsOpen() const;
  const std::string& Name() const { return name_; }
  // Reads up to n bytes; 0 at the end of the file.
  error::Result<size_t> Read(void* buf, size_t n);
  // Writes everything or fails with "write PATH: reason".
  error::Error Write(std::string_view data);
  error::Error Close();
  // Puts what was written on the disk: "sync PATH: reason".
  error::Error Sync();
  // The identity of the open file: "stat PATH: reason" when the system cannot give it.
  error::Result<FileId> Id() const;

 private:
  friend error::Result<File> OpenFile(const std::string&, unsigned, uint32_t);
  std::string name_;
  intptr_t handle_ = -1;
};

// The mode that a file is created with so that it can be written again: Windows keeps only a
// read-only flag, so the owner's write bit is added there; POSIX takes the mode as it stands.
uint32_t WritableFileMode(uint32_t mode);

// Fails with "open PATH: reason".
error::Result<File> OpenFile(const std::string& path, unsigned flags, uint32_t mode = 0666);
error::Result<std::string> ReadFile(const std::string& path);
// Creates or truncates the file and writes the data.
error::Error WriteFile(const std::string& path, std::string_view data, uint32_t mode = 0666);

// Creates the folder and its missing parents; success when it exists as a folder already.
error::Error MkdirAll(const std::string& path, uint32_t mode = 0755);
// Removes a file or an empty folder: "remove PATH: reason".
error::Error Remove(const std::string& path);
// Removes the path and everything below it; success when it does not exist.
error::Error RemoveAll(const std::string& path);
// The entries of a folder sorted by name, "." and ".." left out: "open PATH: reason".
error::Result<std::vector<DirEntry>> ReadDir(const std::string& path);
// "symlink TARGET LINK: reason"
error::Error Symlink(const std::string& target, const std::string& link);
// "link OLD NEW: reason"
error::Error Link(const std::string& oldpath, const std::string& newpath);
// Gives a file another name in the same volume; an existing entry of that name is never
// replaced: "rename OLD NEW: reason".
error::Error Rename(const std::string& oldpath, const std::string& newpath);
error::Result<std::string> Getwd();
error::Error Chdir(const std::string& path);
// The absolute form of a path by the platform's full-path rule, against the current directory,
// cleaned. Windows also drops trailing dots and blanks of the path's names there.
error::Result<std::string> Abs(const std::string& path);
// The identity of an existing folder, links and short names followed: "open PATH: reason".
error::Result<FileId> FolderId(const std::string& path);
// The path of an existing folder with every link along it followed, as the system names it.
error::Result<std::string> FinalPath(const std::string& path);
// The root of the volume that holds the existing folder, links followed.
error::Result<std::string> VolumeRoot(const std::string& path);

}  // namespace platform
