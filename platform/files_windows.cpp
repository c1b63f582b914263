#include <windows.h>

#include <algorithm>
#include <mutex>

#include "filepath/filepath.h"
#include "platform/files.h"
#include "platform/windows/error_text.h"
#include "platform/windows/long_path.h"
#include "platform/windows/symlink_call.h"
#include "platform/windows/wide.h"

namespace platform {

using error::Error;
using error::Result;
namespace wfp = filepath::windows;

namespace {

std::string errorText(DWORD code) {
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::wstring w;
  if (n > 0 && buf != nullptr) w.assign(buf, n);
  if (buf != nullptr) LocalFree(buf);
  while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L' ')) w.pop_back();
  if (w.empty()) return "winapi error #" + std::to_string(code);
  return Narrow(w);
}

int64_t filetimeToUnix(FILETIME ft) {
  ULARGE_INTEGER u;
  u.LowPart = ft.dwLowDateTime;
  u.HighPart = ft.dwHighDateTime;
  return static_cast<int64_t>((u.QuadPart - 116444736000000000ULL) / 10000000ULL);
}

FileInfo fromAttributes(DWORD attrs, DWORD sizeHigh, DWORD sizeLow, FILETIME mtime, bool link) {
  FileInfo fi;
  if (link) fi.type = FileType::kSymlink;
  else if (attrs & FILE_ATTRIBUTE_DIRECTORY) fi.type = FileType::kDirectory;
  else fi.type = FileType::kRegular;
  fi.size = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
  fi.mode = (attrs & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  if (fi.type == FileType::kDirectory) fi.mode |= 0111;
  fi.mtime = filetimeToUnix(mtime);
  return fi;
}

bool isDirectoryPath(const std::wstring& p) {
  DWORD a = GetFileAttributesW(p.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::mutex g_symlinkMu;
SymlinkCall g_symlinkCall;

unsigned long realSymlink(const std::wstring& link, const std::wstring& target, unsigned long flags) {
  if (CreateSymbolicLinkW(link.c_str(), target.c_str(), flags)) return 0;
  return GetLastError();
}

FileId idOf(const BY_HANDLE_FILE_INFORMATION& bi) {
  return FileId{.volume = bi.dwVolumeSerialNumber,
                .index = (static_cast<uint64_t>(bi.nFileIndexHigh) << 32) | bi.nFileIndexLow};
}

}  // namespace

Error CodeError(std::string_view op, std::string_view path, unsigned long code) {
  return Error::New(std::string(op) + " " + std::string(path) + ": " + errorText(code));
}

std::wstring ApiPath(const std::string& path) {
  if (path.size() < 248 || !wfp::IsAbs(path)) return Widen(path);
  if (path.rfind("\\\\?\\", 0) == 0 || path.rfind("\\\\.\\", 0) == 0) return Widen(path);
  std::string clean = wfp::Clean(path);
  if (clean.rfind("\\\\", 0) == 0) return Widen("\\\\?\\UNC\\" + clean.substr(2));
  return Widen("\\\\?\\" + clean);
}

std::string LastErrorText() { return errorText(GetLastError()); }

Error SysError(std::string_view op, std::string_view path) { return CodeError(op, path, GetLastError()); }

Error SysError2(std::string_view op, std::string_view oldpath, std::string_view newpath) {
  DWORD code = GetLastError();
  return Error::New(std::string(op) + " " + std::string(oldpath) + " " + std::string(newpath) + ": " +
                    errorText(code));
}

Result<FileInfo> Lstat(const std::string& path) {
  if (path.empty()) return error::Fail(CodeError("GetFileAttributesEx", path, ERROR_PATH_NOT_FOUND));
  WIN32_FILE_ATTRIBUTE_DATA d;
  std::wstring w = ApiPath(path);
  if (!GetFileAttributesExW(w.c_str(), GetFileExInfoStandard, &d)) {
    return error::Fail(SysError("GetFileAttributesEx", path));
  }
  bool link = false;
  if (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(w.c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      FindClose(h);
      link = fd.dwReserved0 == IO_REPARSE_TAG_SYMLINK || fd.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT;
    }
  }
  return fromAttributes(d.dwFileAttributes, d.nFileSizeHigh, d.nFileSizeLow, d.ftLastWriteTime, link);
}

Result<FileInfo> Stat(const std::string& path) {
  if (path.empty()) return error::Fail(CodeError("CreateFile", path, ERROR_PATH_NOT_FOUND));
  // Opening the path follows every link, so a link whose target is missing fails here.
  HANDLE h = CreateFileW(ApiPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return error::Fail(SysError("CreateFile", path));
  BY_HANDLE_FILE_INFORMATION bi;
  BOOL ok = GetFileInformationByHandle(h, &bi);
  DWORD code = GetLastError();
  CloseHandle(h);
  if (!ok) return error::Fail(CodeError("GetFileInformationByHandle", path, code));
  return fromAttributes(bi.dwFileAttributes, bi.nFileSizeHigh, bi.nFileSizeLow, bi.ftLastWriteTime, false);
}

bool File::IsOpen() const { return handle_ != -1; }

Result<size_t> File::Read(void* buf, size_t n) {
  DWORD got = 0;
  DWORD want = static_cast<DWORD>(std::min<size_t>(n, 1u << 30));
  if (!::ReadFile(reinterpret_cast<HANDLE>(handle_), buf, want, &got, nullptr)) {
    if (GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF) return size_t{0};
    return error::Fail(SysError("read", name_));
  }
  return static_cast<size_t>(got);
}

Error File::Write(std::string_view data) {
  while (!data.empty()) {
    DWORD put = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 30));
    if (!::WriteFile(reinterpret_cast<HANDLE>(handle_), data.data(), want, &put, nullptr)) {
      return SysError("write", name_);
    }
    data.remove_prefix(put);
  }
  return {};
}

Error File::Close() {
  if (handle_ == -1) return {};
  HANDLE h = reinterpret_cast<HANDLE>(handle_);
  handle_ = -1;
  if (!CloseHandle(h)) return SysError("close", name_);
  return {};
}

Error File::Sync() {
  if (!FlushFileBuffers(reinterpret_cast<HANDLE>(handle_))) return SysError("sync", name_);
  return {};
}

Result<FileId> File::Id() const {
  BY_HANDLE_FILE_INFORMATION bi;
  if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(handle_), &bi)) return error::Fail(SysError("stat", name_));
  return idOf(bi);
}

std::string PathKey(std::string path) {
  const std::wstring w = Widen(path);
  if (w.empty()) return path;
  const int n = static_cast<int>(w.size());
  const int want = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, w.data(), n, nullptr, 0, nullptr, nullptr, 0);
  if (want <= 0) return path;
  std::wstring upper(static_cast<size_t>(want), L'\0');
  const int got =
      LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, w.data(), n, upper.data(), want, nullptr, nullptr, 0);
  if (got <= 0) return path;
  upper.resize(static_cast<size_t>(got));
  return Narrow(upper);
}

bool SameName(std::string_view a, std::string_view b) {
  return a == b || PathKey(std::string(a)) == PathKey(std::string(b));
}

uint32_t WritableFileMode(uint32_t mode) { return mode | 0200; }

Result<File> OpenFile(const std::string& path, unsigned flags, uint32_t mode) {
  if (path.empty()) return error::Fail(CodeError("open", path, ERROR_FILE_NOT_FOUND));
  DWORD access = 0;
  if (flags & kRead) access |= GENERIC_READ;
  if (flags & kWrite) access |= GENERIC_WRITE;
  DWORD disposition = OPEN_EXISTING;
  if ((flags & (kCreate | kExclusive)) == (kCreate | kExclusive)) disposition = CREATE_NEW;
  else if ((flags & (kCreate | kTruncate)) == (kCreate | kTruncate)) disposition = CREATE_ALWAYS;
  else if (flags & kCreate) disposition = OPEN_ALWAYS;
  else if (flags & kTruncate) disposition = TRUNCATE_EXISTING;
  // Without the owner's write bit the file is created read-only, as Go and the CRT do.
  DWORD attrs = FILE_ATTRIBUTE_NORMAL;
  if ((flags & kCreate) && !(mode & 0200)) attrs = FILE_ATTRIBUTE_READONLY;
  const bool own = (flags & kOwnFile) != 0;
  // A file of its own is opened as the name stands, a link or junction itself rather than its
  // target, and truncated only once it is known to be a plain file with this one name.
  if (own) {
    attrs |= FILE_FLAG_OPEN_REPARSE_POINT;
    if (disposition == CREATE_ALWAYS) disposition = OPEN_ALWAYS;
    if (disposition == TRUNCATE_EXISTING) disposition = OPEN_EXISTING;
  }
  HANDLE h = CreateFileW(ApiPath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, disposition, attrs | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return error::Fail(SysError("open", path));
  if (own) {
    BY_HANDLE_FILE_INFORMATION bi;
    if (!GetFileInformationByHandle(h, &bi) ||
        (bi.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
        bi.nNumberOfLinks != 1) {
      CloseHandle(h);
      return error::Fail(NotOwnFileError(path));
    }
    if (flags & kTruncate) {
      FILE_END_OF_FILE_INFO end{};
      if (!SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end)) {
        Error e = SysError("truncate", path);
        CloseHandle(h);
        return error::Fail(e);
      }
    }
  }
  File file;
  file.name_ = path;
  file.handle_ = reinterpret_cast<intptr_t>(h);
  return file;
}

Error MkdirAll(const std::string& path, uint32_t mode) {
  std::wstring w = ApiPath(path);
  DWORD a = GetFileAttributesW(w.c_str());
  if (a != INVALID_FILE_ATTRIBUTES) {
    if (a & FILE_ATTRIBUTE_DIRECTORY) return {};
    return CodeError("mkdir", path, ERROR_DIRECTORY);
  }
  size_t vol = wfp::VolumeNameLen(path);
  size_t end = path.size();
  while (end > vol && wfp::IsSeparator(path[end - 1])) end--;
  size_t sep = end;
  while (sep > vol && !wfp::IsSeparator(path[sep - 1])) sep--;
  if (sep > vol + 1) {
    if (Error e = MkdirAll(path.substr(0, sep - 1), mode)) return e;
  }
  if (!CreateDirectoryW(w.c_str(), nullptr)) {
    DWORD code = GetLastError();
    DWORD b = GetFileAttributesW(w.c_str());
    if (b != INVALID_FILE_ATTRIBUTES && (b & FILE_ATTRIBUTE_DIRECTORY)) return {};
    return CodeError("mkdir", path, code);
  }
  return {};
}

Error Remove(const std::string& path) {
  std::wstring w = ApiPath(path);
  if (DeleteFileW(w.c_str())) return {};
  DWORD e1 = GetLastError();
  if (RemoveDirectoryW(w.c_str())) return {};
  DWORD e2 = GetLastError();
  if (e1 == ERROR_ACCESS_DENIED) {
    // A read-only file: clear the attribute and try once more.
    DWORD a = GetFileAttributesW(w.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) && !(a & FILE_ATTRIBUTE_DIRECTORY)) {
      SetFileAttributesW(w.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
      if (DeleteFileW(w.c_str())) return {};
      e1 = GetLastError();
      SetFileAttributesW(w.c_str(), a);
    }
  }
  if (e2 != ERROR_DIRECTORY && e2 != ERROR_INVALID_NAME) e1 = e2;
  return CodeError("remove", path, e1);
}

Error RemoveAll(const std::string& path) {
  if (path.empty()) return {};
  std::wstring w = ApiPath(path);
  DWORD a = GetFileAttributesW(w.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) {
    DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return {};
    return CodeError("remove", path, code);
  }
  if ((a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT)) {
    auto entries = ReadDir(path);
    if (!entries) return entries.error();
    for (const DirEntry& e : *entries) {
      if (Error err = RemoveAll(path + "\\" + e.name)) return err;
    }
  }
  return Remove(path);
}

Result<std::vector<DirEntry>> ReadDir(const std::string& path) {
  std::string pattern = path;
  if (pattern.empty() || !wfp::IsSeparator(pattern.back())) pattern += "\\";
  pattern += "*";
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(ApiPath(pattern).c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return std::vector<DirEntry>{};
    return error::Fail(CodeError("open", path, code));
  }
  std::vector<DirEntry> out;
  do {
    std::wstring wn = fd.cFileName;
    if (wn == L"." || wn == L"..") continue;
    bool link = (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                (fd.dwReserved0 == IO_REPARSE_TAG_SYMLINK || fd.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
    DirEntry e;
    e.name = Narrow(wn);
    e.info = fromAttributes(fd.dwFileAttributes, fd.nFileSizeHigh, fd.nFileSizeLow, fd.ftLastWriteTime, link);
    out.push_back(std::move(e));
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

void SetSymlinkCallForTesting(SymlinkCall call) {
  std::lock_guard<std::mutex> lock(g_symlinkMu);
  g_symlinkCall = std::move(call);
}

Error Symlink(const std::string& target, const std::string& link) {
  SymlinkCall call;
  {
    std::lock_guard<std::mutex> lock(g_symlinkMu);
    call = g_symlinkCall;
  }
  if (!call) call = realSymlink;
  // A link to a folder must be made as one; a relative target is taken from the link's folder.
  std::string wtarget = wfp::FromSlash(target);
  std::string resolved = wfp::IsAbs(wtarget) ? wtarget : wfp::Join({wfp::Dir(link), wtarget});
  unsigned long flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (isDirectoryPath(ApiPath(resolved))) flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
  std::wstring wl = ApiPath(link);
  std::wstring wt = Widen(wtarget);
  unsigned long code = call(wl, wt, flags);
  if (code != 0) {
    // Windows before 10 1703 knows no unprivileged flag, and may refuse it in other words.
    code = call(wl, wt, flags & ~static_cast<unsigned long>(SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE));
  }
  if (code != 0) {
    return Error::New("symlink " + target + " " + link + ": " + errorText(code));
  }
  return {};
}

Error Link(const std::string& oldpath, const std::string& newpath) {
  if (!CreateHardLinkW(ApiPath(newpath).c_str(), ApiPath(oldpath).c_str(), nullptr)) {
    return SysError2("link", oldpath, newpath);
  }
  return {};
}

Error Rename(const std::string& oldpath, const std::string& newpath) {
  // Without MOVEFILE_REPLACE_EXISTING an existing target makes the call fail.
  if (!MoveFileExW(ApiPath(oldpath).c_str(), ApiPath(newpath).c_str(), MOVEFILE_WRITE_THROUGH)) {
    return SysError2("rename", oldpath, newpath);
  }
  return {};
}

Result<std::string> Getwd() {
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  std::wstring buf(n, L'\0');
  DWORD got = GetCurrentDirectoryW(n, buf.data());
  if (got == 0) return error::Fail(SysError("getwd", "."));
  buf.resize(got);
  std::string s = Narrow(buf);
  if (s.rfind("\\\\?\\", 0) == 0 && s.size() > 6 && s[5] == ':') s = s.substr(4);
  return s;
}

Error Chdir(const std::string& path) {
  if (!SetCurrentDirectoryW(ApiPath(path).c_str())) return SysError("chdir", path);
  return {};
}

Result<std::string> Abs(const std::string& path) {
  // Absolute paths too: C:\Windows. and C:\Windows name the same folder.
  std::wstring w = Widen(path.empty() ? "." : path);
  DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (n == 0) return error::Fail(SysError("GetFullPathName", path));
  std::wstring buf(n, L'\0');
  DWORD got = GetFullPathNameW(w.c_str(), n, buf.data(), nullptr);
  if (got == 0) return error::Fail(SysError("GetFullPathName", path));
  buf.resize(got);
  return wfp::Clean(Narrow(buf));
}

namespace {

// A folder opened for its attributes alone; folders open only with backup semantics.
HANDLE openFolder(const std::string& path) {
  return CreateFileW(ApiPath(path).c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

Result<FileId> FolderId(const std::string& path) {
  HANDLE h = openFolder(path);
  if (h == INVALID_HANDLE_VALUE) return error::Fail(SysError("open", path));
  BY_HANDLE_FILE_INFORMATION bi;
  BOOL ok = GetFileInformationByHandle(h, &bi);
  DWORD code = GetLastError();
  CloseHandle(h);
  if (!ok) return error::Fail(CodeError("stat", path, code));
  return idOf(bi);
}

Result<std::string> FinalPath(const std::string& path) {
  HANDLE h = openFolder(path);
  if (h == INVALID_HANDLE_VALUE) return error::Fail(SysError("open", path));
  std::wstring buf(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), VOLUME_NAME_DOS);
  if (n >= buf.size()) {
    buf.resize(n + 1);
    n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), VOLUME_NAME_DOS);
  }
  DWORD code = GetLastError();
  CloseHandle(h);
  if (n == 0 || n >= buf.size()) return error::Fail(CodeError("GetFinalPathNameByHandle", path, code));
  buf.resize(n);
  std::string final = Narrow(buf);
  if (final.rfind("\\\\?\\UNC\\", 0) == 0) final = "\\\\" + final.substr(8);
  else if (final.rfind("\\\\?\\", 0) == 0) final = final.substr(4);
  return final;
}

Result<std::string> VolumeRoot(const std::string& path) {
  auto final = FinalPath(path);
  if (!final) return error::Fail(final.error());
  return wfp::VolumeName(*final) + "\\";
}

}  // namespace platform
