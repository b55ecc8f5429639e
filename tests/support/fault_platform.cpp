/*
 * Stands between the code under test and a real Platform: each call either fails as the public
 * fields of FaultPlatform ask, or is passed to the wrapped backend. A failure made up here is kept
 * in injectedError_, which most calls clear before they forward, so LastError gives the latest
 * failure, made up or real. Each open volume's path and byte position are kept in volumes_; reads
 * and skips move the position on and SeekToStart resets it, so ReadFile can tell when a read
 * reaches the bad spot. Calls on output files and folders are appended to outputCalls and message
 * boxes to boxes, for tests to check afterwards.
 */
#include "support/fault_platform.h"

#include <algorithm>
#include <cstring>

namespace testing_support {

namespace platform = molt::platform;

// Stores the error that LastError will report and returns false, so each fault path can end with
// return Fail(code) in a call that returns bool.
bool FaultPlatform::Fail(std::uint32_t error) {
  injectedError_ = error;
  return false;
}

FileHandle FaultPlatform::OpenVolumeFile(const char* path) {
  // Every path asked for is kept, including opens that are made to fail.
  openedVolumes.emplace_back(path);
  // volumeOpens counts only while a limit is set. With volumeOpensBeforeFailure 2, the first two
  // opens go through, and the third and every later one fails with kErrorFileNotFound.
  if (volumeOpensBeforeFailure >= 0 && volumeOpens++ >= volumeOpensBeforeFailure) {
    Fail(platform::kErrorFileNotFound);
    return platform::kInvalidFile;
  }
  // Cleared before forwarding, so that if the real open fails, LastError reports the system's code
  // and not an earlier injected one.
  injectedError_.reset();
  const FileHandle file = real_.OpenVolumeFile(path);
  // Only handles that opened are tracked, each starting at position 0; ReachesBadSpot and the
  // position updates look handles up here.
  if (file != platform::kInvalidFile) volumes_[file] = {path, 0};
  return file;
}

bool FaultPlatform::ReachesBadSpot(FileHandle file, std::uint32_t size, std::uint32_t* before) {
  const auto volume = volumes_.find(file);
  // Applies only to a volume opened by exactly the bad-spot path; other handles, and every read
  // when no bad spot is set, pass untouched.
  if (!badSpotVolume || volume == volumes_.end() || volume->second.path != *badSpotVolume) {
    return false;
  }
  std::uint64_t fileSize = 0;
  if (!real_.GetFileSize(file, &fileSize)) return false;
  const std::uint64_t position = volume->second.position;
  // The read's end is clipped to the file size, so a bad spot at or past the end of the file is
  // never reached. Example: at position 100, with size 50, a file of 1000 bytes and the bad spot
  // at 120, end is 150, past 120, so *before is 20; at position 130, *before would be 0.
  const std::uint64_t end = std::min<std::uint64_t>(position + size, fileSize);
  // position >= end covers a read that starts at or beyond the end of the file, which reads
  // nothing and so cannot fail.
  if (end <= badSpotOffset || position >= end) return false;
  *before = position < badSpotOffset ? static_cast<std::uint32_t>(badSpotOffset - position) : 0;
  return true;
}

bool FaultPlatform::ReadFile(FileHandle file, void* buffer, std::uint32_t size,
                             std::uint32_t* done) {
  // Counts every call, including those that fail.
  ++readCalls;
  *done = 0;
  // reads_ advances only while a limit is set; with a limit of 0, the first read already fails
  // with nothing read.
  if (readsBeforeFailure >= 0 && reads_++ >= readsBeforeFailure) return Fail(readError);
  std::uint32_t before = 0;
  const bool reachesBadSpot = ReachesBadSpot(file, size, &before);
  // The read is cut to the bytes before the bad spot, possibly to 0.
  if (reachesBadSpot) size = before;
  injectedError_.reset();
  // A cut to 0 skips the real call, leaving *done at 0.
  if (size > 0 && !real_.ReadFile(file, buffer, size, done)) return false;
  if (const auto volume = volumes_.find(file); volume != volumes_.end()) {
    // The tracked position follows what was actually read, so the next call measures its distance
    // to the bad spot from there.
    volume->second.position += *done;
  }
  // With shortReadBeforeBadSpot and some bytes before the spot, the short read succeeds; the next
  // read then starts at the bad spot, gets *before 0 and fails here.
  if (reachesBadSpot && (!shortReadBeforeBadSpot || *done == 0)) {
    // Failed, and, as nothing promises where a failed read leaves the file,
    // past the bytes before the bad spot.
    *done = 0;
    return Fail(readError);
  }
  return true;
}

bool FaultPlatform::GetFileSize(FileHandle file, std::uint64_t* size) {
  if (failFileSize) return Fail(platform::kErrorAccessDenied);
  injectedError_.reset();
  return real_.GetFileSize(file, size);
}

bool FaultPlatform::SeekToStart(FileHandle file) {
  if (failSeekToStart) return Fail(platform::kErrorAccessDenied);
  injectedError_.reset();
  if (!real_.SeekToStart(file)) return false;
  if (const auto volume = volumes_.find(file); volume != volumes_.end()) {
    volume->second.position = 0;
  }
  return true;
}

bool FaultPlatform::SkipForward(FileHandle file, std::uint64_t count) {
  if (failSkip) return Fail(131);  // a negative seek
  injectedError_.reset();
  if (!real_.SkipForward(file, count)) return false;
  if (const auto volume = volumes_.find(file); volume != volumes_.end()) {
    // The position moves by the requested count even past the end; ReachesBadSpot clips to the
    // file size, so a read from there cannot reach the spot.
    volume->second.position += count;
  }
  return true;
}

void FaultPlatform::CloseFile(FileHandle file) {
  // A handle not among the open volumes is taken as an output handle, and its close is recorded.
  if (volumes_.erase(file) == 0) Record("CloseFile", "handle");
  real_.CloseFile(file);
}

FileHandle FaultPlatform::CreateOutputFile(const char* path) {
  Record("CreateOutputFile", path);
  injectedError_.reset();
  return real_.CreateOutputFile(path);
}

bool FaultPlatform::WriteFile(FileHandle file, const void* data, std::uint32_t size,
                              std::uint32_t* done) {
  *done = 0;
  ++writeCalls;
  // Consecutive writes form one entry; any other recorded call in between starts a new one.
  if (outputCalls.empty() || outputCalls.back().call != "WriteFile") Record("WriteFile", "handle");
  // writesBeforeFailures drops on each write while failures remain. Example: with writeFailures 2
  // and writesBeforeFailures 1, the first write succeeds, the second and third fail with
  // writeError, and the fourth succeeds again.
  if (writeFailures > 0 && writesBeforeFailures-- <= 0) {
    --writeFailures;
    // This part of the failing write is really written and is reported in *done.
    const std::uint32_t part = std::min(size, bytesBeforeWriteFailure);
    if (part > 0 && !real_.WriteFile(file, data, part, done)) return false;
    return Fail(writeError);
  }
  // The chunk limit is applied before the disk check, so only the chunk has to fit.
  if (writeChunk) size = std::min(size, *writeChunk);
  bool diskFills = false;
  if (diskSpace) {
    // Example with 10 bytes left and a 25-byte write: with wholeWritesOnly, it fails with nothing
    // written. Otherwise 10 bytes are written; the call then fails with failAfterWhatFits, or
    // succeeds short without it, and the next write finds 0 left and fails.
    if (size > *diskSpace && (*diskSpace == 0 || wholeWritesOnly)) {
      return Fail(platform::kErrorDiskFull);
    }
    diskFills = size > *diskSpace && failAfterWhatFits;
    size = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, *diskSpace));
  }
  injectedError_.reset();
  if (!real_.WriteFile(file, data, size, done)) return false;
  // Space shrinks by what the real backend wrote, not by what was asked.
  if (diskSpace) *diskSpace -= *done;
  return diskFills ? Fail(platform::kErrorDiskFull) : true;
}

bool FaultPlatform::GetFileAttributes(const char* path, std::uint32_t* attributes) {
  Record("GetFileAttributes", path);
  injectedError_.reset();
  return real_.GetFileAttributes(path, attributes);
}

bool FaultPlatform::SetFileAttributes(const char* path, std::uint32_t attributes) {
  Record("SetFileAttributes", path);
  // A clear to 0 still goes through, so a test can undo attributes with the fault on.
  if (failAttributes && attributes != 0) return Fail(platform::kErrorAccessDenied);
  injectedError_.reset();
  return real_.SetFileAttributes(path, attributes);
}

bool FaultPlatform::SetOpenFileAttributes(FileHandle file, std::uint32_t attributes) {
  Record("SetOpenFileAttributes", "handle");
  if (failAttributes && attributes != 0) return Fail(platform::kErrorAccessDenied);
  injectedError_.reset();
  return real_.SetOpenFileAttributes(file, attributes);
}

bool FaultPlatform::CreateDirectory(const char* path) {
  Record("CreateDirectory", path);
  if (failCreateDirectory) return Fail(platform::kErrorAccessDenied);
  injectedError_.reset();
  return real_.CreateDirectory(path);
}

bool FaultPlatform::SetFileTimes(const char* path, const platform::DosFileTimes& times) {
  Record("SetFileTimes", path);
  if (failTimes) return Fail(platform::kErrorAccessDenied);
  injectedError_.reset();
  return real_.SetFileTimes(path, times);
}

bool FaultPlatform::SetOpenFileTimes(FileHandle file, const platform::DosFileTimes& times) {
  Record("SetOpenFileTimes", "handle");
  if (failTimes) return Fail(platform::kErrorAccessDenied);
  injectedError_.reset();
  return real_.SetOpenFileTimes(file, times);
}

bool FaultPlatform::GetCurrentDirectory(char* buffer, std::size_t size) {
  if (failCurrentDirectory) return Fail(platform::kErrorAccessDenied);
  // A replaced directory is copied with its terminator, and only when the whole of it fits.
  if (currentDirectory) {
    if (currentDirectory->size() + 1 > size) return Fail(122);  // insufficient buffer
    std::memcpy(buffer, currentDirectory->c_str(), currentDirectory->size() + 1);
    return true;
  }
  injectedError_.reset();
  return real_.GetCurrentDirectory(buffer, size);
}

bool FaultPlatform::GetMaxComponentLength(std::uint32_t* length) {
  if (maxComponentLength) {
    *length = *maxComponentLength;
    return true;
  }
  injectedError_.reset();
  return real_.GetMaxComponentLength(length);
}

std::uint32_t FaultPlatform::LastError() {
  // The calls that can fail clear injectedError_ before forwarding, so this reports the latest
  // failure, whether injected or from the system.
  return injectedError_ ? *injectedError_ : real_.LastError();
}

std::string FaultPlatform::SystemErrorText(std::uint32_t code) {
  return real_.SystemErrorText(code);
}

void FaultPlatform::LoadErrorText(int code, char* buffer, std::size_t size) {
  real_.LoadErrorText(code, buffer, size);
}

void FaultPlatform::ShowMessageBox(const char* text, const char* caption,
                                   platform::BoxIcon icon) {
  // Boxes are only recorded, never passed on, so no window appears during tests.
  boxes.push_back({text, caption, icon});
}

const platform::CodePage& FaultPlatform::Characters() {
  return codePage != nullptr ? *codePage : real_.Characters();
}

}  // namespace testing_support
