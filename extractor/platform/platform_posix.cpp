// The POSIX backend: the extractor's system calls on Linux and the like.
//
// Where POSIX has no counterpart of a Windows behaviour the extractor relies
// on, this file keeps to the nearest honest meaning: the read-only attribute
// is the write permission, a creation time cannot be set, error boxes are
// lines on standard error.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>

#include "codepage.h"
#include "core/errors.h"
#include "dos_time.h"
#include "platform.h"
#include "posix_name_limit.h"

namespace molt::platform {

std::optional<std::uint32_t> ComponentLengthFromPathconf(long answer, int error) {
  constexpr std::uint32_t kLongest = std::numeric_limits<std::uint32_t>::max();
  if (answer < 0 && error != 0) return std::nullopt;  // the call failed
  if (answer < 0) return kLongest;                    // no limit
  if (static_cast<unsigned long>(answer) > kLongest) return kLongest;
  return static_cast<std::uint32_t>(answer);
}

namespace {

constexpr std::uint32_t kErrorNotSupported = 50;
// errno values that have no Windows counterpart we tell apart keep their
// number, marked so that they cannot collide with the Windows codes.
constexpr std::uint32_t kErrnoMark = 0x20000000;

thread_local std::uint32_t lastError = 0;

std::uint32_t FromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return kErrorFileNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return kErrorAccessDenied;
    case ENOMEM:
      return kErrorNotEnoughMemory;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return kErrorDiskFull;
    case EEXIST:
      return kErrorAlreadyExists;
    default:
      return kErrnoMark | static_cast<std::uint32_t>(error);
  }
}

bool Fail(int error) {
  lastError = FromErrno(error);
  return false;
}

bool FailWith(std::uint32_t code) {
  lastError = code;
  return false;
}

int AsFd(FileHandle file) { return static_cast<int>(file); }

// The permission bits that clearing the read-only attribute gives back.
mode_t WriteBitsAllowedByUmask() {
  static const mode_t allowed = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>((S_IWUSR | S_IWGRP | S_IWOTH) & ~mask);
  }();
  return allowed;
}

// Only the read-only bit has a POSIX meaning: it takes the write permission
// away; clearing it gives back what the umask allows.
mode_t ModeWithAttributes(mode_t current, std::uint32_t attributes) {
  mode_t mode = current & 07777;
  if (attributes & kAttributeReadOnly) {
    return mode & static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
  }
  return mode | WriteBitsAllowedByUmask();
}

// The last-access and last-write times of a DosFileTimes as utimensat and
// futimens take them. A time that is not given, or cannot be converted, is
// left as it is; so is the creation time, which cannot be set here.
struct TimesToSet {
  timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
  // Why a time given was not set, 0 when none was left.
  std::uint32_t failure = 0;

  // False when nothing is left to set.
  bool Convert(const DosFileTimes& given) {
    if (given.creation) failure = kErrorNotSupported;
    Take(given.lastAccess, times[0]);
    Take(given.lastWrite, times[1]);
    return times[0].tv_nsec != UTIME_OMIT || times[1].tv_nsec != UTIME_OMIT;
  }

  // The call's result once the others are set: true when every time given was.
  bool Result() const { return failure == 0 || FailWith(failure); }

 private:
  void Take(const std::optional<DosDateTime>& time, timespec& slot) {
    if (!time) return;
    std::int64_t seconds = 0;
    if (!DosDateTimeToUnixSeconds(time->date, time->time, &seconds)) {
      failure = kErrorInvalidParameter;
      return;
    }
    slot.tv_sec = static_cast<time_t>(seconds);
    slot.tv_nsec = 0;
  }
};

class PosixPlatform final : public Platform {
 public:
  FileHandle OpenVolumeFile(const char* path) override {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      Fail(errno);
      return kInvalidFile;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
      const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
      ::close(fd);
      Fail(error);
      return kInvalidFile;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
  }

  bool ReadFile(FileHandle file, void* buffer, std::uint32_t size, std::uint32_t* done) override {
    *done = 0;
    for (;;) {
      const ssize_t got = ::read(AsFd(file), buffer, size);
      if (got >= 0) {
        *done = static_cast<std::uint32_t>(got);
        return true;
      }
      if (errno != EINTR) return Fail(errno);
    }
  }

  bool GetFileSize(FileHandle file, std::uint64_t* size) override {
    struct stat info {};
    if (::fstat(AsFd(file), &info) != 0) return Fail(errno);
    *size = static_cast<std::uint64_t>(info.st_size);
    return true;
  }

  bool SeekToStart(FileHandle file) override {
    return ::lseek(AsFd(file), 0, SEEK_SET) == 0 || Fail(errno);
  }

  bool SkipForward(FileHandle file, std::uint64_t count) override {
    if (count > static_cast<std::uint64_t>(LLONG_MAX)) return FailWith(kErrorInvalidParameter);
    return ::lseek(AsFd(file), static_cast<off_t>(count), SEEK_CUR) >= 0 || Fail(errno);
  }

  void CloseFile(FileHandle file) override { ::close(AsFd(file)); }

  FileHandle CreateOutputFile(const char* path) override {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
      Fail(errno);
      return kInvalidFile;
    }
    return fd;
  }

  bool WriteFile(FileHandle file, const void* data, std::uint32_t size,
                 std::uint32_t* done) override {
    *done = 0;
    for (;;) {
      const ssize_t put = ::write(AsFd(file), data, size);
      if (put >= 0) {
        *done = static_cast<std::uint32_t>(put);
        return true;
      }
      if (errno != EINTR) return Fail(errno);
    }
  }

  bool GetFileAttributes(const char* path, std::uint32_t* attributes) override {
    struct stat info {};
    if (::stat(path, &info) != 0) return Fail(errno);
    std::uint32_t bits = 0;
    if (S_ISDIR(info.st_mode)) bits |= kAttributeDirectory;
    if ((info.st_mode & S_IWUSR) == 0) bits |= kAttributeReadOnly;
    *attributes = bits != 0 ? bits : kAttributeNormal;
    return true;
  }

  bool SetFileAttributes(const char* path, std::uint32_t attributes) override {
    struct stat info {};
    if (::stat(path, &info) != 0) return Fail(errno);
    const mode_t mode = ModeWithAttributes(info.st_mode, attributes);
    return mode == (info.st_mode & 07777) || ::chmod(path, mode) == 0 || Fail(errno);
  }

  bool SetOpenFileAttributes(FileHandle file, std::uint32_t attributes) override {
    struct stat info {};
    if (::fstat(AsFd(file), &info) != 0) return Fail(errno);
    const mode_t mode = ModeWithAttributes(info.st_mode, attributes);
    return mode == (info.st_mode & 07777) || ::fchmod(AsFd(file), mode) == 0 || Fail(errno);
  }

  bool CreateDirectory(const char* path) override {
    return ::mkdir(path, 0777) == 0 || Fail(errno);
  }

  bool SetFileTimes(const char* path, const DosFileTimes& times) override {
    TimesToSet set;
    if (!set.Convert(times)) return set.Result();
    struct stat info {};
    if (::stat(path, &info) != 0) return Fail(errno);
    // The times are set through a handle opened for writing: a read-only file
    // refuses them, as the system we stand in for does.
    if (!S_ISDIR(info.st_mode) && (info.st_mode & S_IWUSR) == 0) {
      return FailWith(kErrorAccessDenied);
    }
    if (::utimensat(AT_FDCWD, path, set.times, 0) != 0) return Fail(errno);
    return set.Result();
  }

  // The descriptor was opened for writing, which is all the times need.
  bool SetOpenFileTimes(FileHandle file, const DosFileTimes& times) override {
    TimesToSet set;
    if (!set.Convert(times)) return set.Result();
    if (::futimens(AsFd(file), set.times) != 0) return Fail(errno);
    return set.Result();
  }

  bool SetsTimesOnOutputHandle() const override { return true; }

  bool GetCurrentDirectory(char* buffer, std::size_t size) override {
    return ::getcwd(buffer, size) != nullptr || Fail(errno);
  }

  bool GetMaxComponentLength(std::uint32_t* length) override {
    errno = 0;
    const long answer = ::pathconf(".", _PC_NAME_MAX);
    const int error = errno;
    const std::optional<std::uint32_t> max = ComponentLengthFromPathconf(answer, error);
    if (!max) return Fail(error);
    *length = *max;
    return true;
  }

  std::uint32_t LastError() override { return lastError; }

  std::string SystemErrorText(std::uint32_t code) override {
    switch (code) {
      case kErrorFileNotFound: return std::strerror(ENOENT);
      case kErrorAccessDenied: return std::strerror(EACCES);
      case kErrorNotEnoughMemory: return std::strerror(ENOMEM);
      case kErrorDiskFull: return std::strerror(ENOSPC);
      case kErrorAlreadyExists: return std::strerror(EEXIST);
      default: break;
    }
    if (code & kErrnoMark) return std::strerror(static_cast<int>(code & ~kErrnoMark));
    return "error " + std::to_string(code);
  }

  void LoadErrorText(int code, char* buffer, std::size_t size) override {
    const char* text = ErrorText(code);
    std::snprintf(buffer, size, "%s", text != nullptr ? text : "");
  }

  // A box is one line on standard error: the caption, then the text with its
  // line feeds shown as blanks.
  void ShowMessageBox(const char* text, const char* caption, BoxIcon) override {
    std::string line = std::string(caption) + ": " + text;
    while (!line.empty() && line.back() == '\n') line.pop_back();
    for (char& c : line) {
      if (c == '\n') c = ' ';
    }
    std::fprintf(stderr, "%s\n", line.c_str());
  }

  // There is no ANSI code page here: single-byte by default, code page 932
  // when MOLT_CODEPAGE says so.
  const CodePage& Characters() override {
    static const CodePage& page = [] () -> const CodePage& {
      const char* selected = std::getenv("MOLT_CODEPAGE");
      if (selected != nullptr && std::strcmp(selected, "932") == 0) return ShiftJisCodePage();
      return SingleByteCodePage();
    }();
    return page;
  }

  char PathSeparator() const override { return '/'; }
  std::size_t MaxPath() const override { return 4096; }
  bool IsAbsolutePath(const char* path) const override { return path[0] == '/'; }
  std::size_t DrivePrefixLength() const override { return 0; }
  bool IsReservedName(const char*) const override { return false; }
};

}  // namespace

Platform& SystemPlatform() {
  static PosixPlatform platform;
  return platform;
}

}  // namespace molt::platform
