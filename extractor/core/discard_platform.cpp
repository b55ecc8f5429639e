/*
 * Forwards every read and environment query to the real backend, while output files, writes,
 * directories, times and attributes succeed without reaching the disk. Every output file gets
 * kSinkHandle; writes to it are counted into the last recorded output, and setting attributes on
 * it marks that output complete. ownError_ holds the reason for a refusal made here and is cleared
 * before each forwarded read or query, so LastError reports whichever happened last.
 */
#include "discard_platform.h"

namespace molt {

platform::FileHandle DiscardPlatform::OpenVolumeFile(const char* path) {
  // The path is recorded before the open, so it stays listed even when the real open fails.
  volumesOpened.emplace_back(path);
  ownError_ = 0;
  return real_.OpenVolumeFile(path);
}

bool DiscardPlatform::ReadFile(platform::FileHandle file, void* buffer, std::uint32_t size,
                               std::uint32_t* done) {
  ownError_ = 0;
  return real_.ReadFile(file, buffer, size, done);
}

bool DiscardPlatform::GetFileSize(platform::FileHandle file, std::uint64_t* size) {
  ownError_ = 0;
  if (!real_.GetFileSize(file, size)) return false;
  // Only a size that was obtained is recorded, so volumeSizes may run shorter than volumesOpened.
  volumeSizes.push_back(*size);
  return true;
}

bool DiscardPlatform::SeekToStart(platform::FileHandle file) {
  ownError_ = 0;
  return real_.SeekToStart(file);
}

bool DiscardPlatform::SkipForward(platform::FileHandle file, std::uint64_t count) {
  ownError_ = 0;
  return real_.SkipForward(file, count);
}

void DiscardPlatform::CloseFile(platform::FileHandle file) {
  // The sink was never opened by the real backend, so it must not be handed to it to close.
  if (file != kSinkHandle) real_.CloseFile(file);
}

platform::FileHandle DiscardPlatform::CreateOutputFile(const char* path) {
  // Starts incomplete; only a later SetFileAttributes or SetOpenFileAttributes on it marks it
  // complete.
  if (recordOutputs) outputs.push_back({path, false, 0, false});
  return kSinkHandle;
}

bool DiscardPlatform::WriteFile(platform::FileHandle file, const void*, std::uint32_t size,
                                std::uint32_t* done) {
  *done = 0;
  if (file != kSinkHandle) {
    // Only the sink is ever written: nothing else may change on disk.
    ownError_ = platform::kErrorAccessDenied;
    return false;
  }
  *done = size;
  // Bytes go to the last recorded output: the walk writes a file's data right after creating it.
  if (recordOutputs && !outputs.empty()) outputs.back().bytesWritten += size;
  return true;
}

bool DiscardPlatform::GetFileAttributes(const char*, std::uint32_t*) {
  // Reporting no existing file keeps OpenOutputFile from clearing attributes before creating the
  // sink.
  ownError_ = platform::kErrorFileNotFound;  // nothing the walk made exists
  return false;
}

void DiscardPlatform::MarkComplete(const char* path) {
  // A null path comes from the handle form, which can only mean the last file created; directories
  // are recorded complete already.
  if (recordOutputs && !outputs.empty() && !outputs.back().isDirectory &&
      (path == nullptr || outputs.back().path == path)) {
    outputs.back().complete = true;
  }
}

bool DiscardPlatform::SetFileAttributes(const char* path, std::uint32_t) {
  MarkComplete(path);
  return true;
}

// Only the sink is ever open for output: it is the last file created.
bool DiscardPlatform::SetOpenFileAttributes(platform::FileHandle file, std::uint32_t) {
  if (file == kSinkHandle) MarkComplete(nullptr);
  return true;
}

bool DiscardPlatform::CreateDirectory(const char* path) {
  if (recordOutputs) outputs.push_back({path, true, 0, true});
  return true;
}

bool DiscardPlatform::SetFileTimes(const char*, const platform::DosFileTimes&) { return true; }

bool DiscardPlatform::SetOpenFileTimes(platform::FileHandle, const platform::DosFileTimes&) {
  return true;
}

bool DiscardPlatform::SetsTimesOnOutputHandle() const { return real_.SetsTimesOnOutputHandle(); }

bool DiscardPlatform::GetCurrentDirectory(char* buffer, std::size_t size) {
  ownError_ = 0;
  return real_.GetCurrentDirectory(buffer, size);
}

bool DiscardPlatform::GetMaxComponentLength(std::uint32_t* length) {
  ownError_ = 0;
  return real_.GetMaxComponentLength(length);
}

std::uint32_t DiscardPlatform::LastError() {
  // For example, a refused write to a non-sink handle reports access denied until the next
  // forwarded call clears it.
  return ownError_ != 0 ? ownError_ : real_.LastError();
}

std::string DiscardPlatform::SystemErrorText(std::uint32_t code) {
  return real_.SystemErrorText(code);
}

void DiscardPlatform::LoadErrorText(int code, char* buffer, std::size_t size) {
  real_.LoadErrorText(code, buffer, size);
}

void DiscardPlatform::ShowMessageBox(const char*, const char*, platform::BoxIcon) {}

const platform::CodePage& DiscardPlatform::Characters() { return real_.Characters(); }
char DiscardPlatform::PathSeparator() const { return real_.PathSeparator(); }
std::size_t DiscardPlatform::MaxPath() const { return real_.MaxPath(); }
bool DiscardPlatform::IsAbsolutePath(const char* path) const { return real_.IsAbsolutePath(path); }
std::size_t DiscardPlatform::DrivePrefixLength() const { return real_.DrivePrefixLength(); }
bool DiscardPlatform::IsReservedName(const char* name) const {
  return real_.IsReservedName(name);
}

}  // namespace molt
