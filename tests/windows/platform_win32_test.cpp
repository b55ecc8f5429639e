// The Win32 backend against the system itself: the flags it opens files
// with, the attributes and times it sets, the names it refuses and the
// texts it loads. Windows-only; under Linux these run in Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "platform/codepage.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

namespace {

using molt::platform::DosDateTime;
using molt::platform::DosFileTimes;
using molt::platform::FileHandle;
using molt::platform::kInvalidFile;
using molt::platform::Platform;
using molt::platform::SystemPlatform;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// 2001-02-03 12:00:00 as MS-DOS words, and the same instant in FILETIME
// units (100 ns since 1601-01-01 UTC).
constexpr std::uint16_t kDate = ((2001 - 1980) << 9) | (2 << 5) | 3;
// The hour sits in bits 11 to 15 of a DOS time, with minutes and two-second units at 0: 12 << 11
// is 24576. kDate works out to (21 << 9) | (2 << 5) | 3, that is 10819.
constexpr std::uint16_t kNoon = 12 << 11;
constexpr std::uint64_t kNoonFileTime = 126256752000000000ull;
// Twelve hours back: 12 × 3600 s × 10,000,000 units per second is 432,000,000,000, giving
// 126256320000000000 for midnight of the same day.
constexpr std::uint64_t kMidnightFileTime = kNoonFileTime - 12ull * 3600 * 10000000;

// FILETIME splits the 64-bit count into two 32-bit halves; the high half is shifted up and the low
// half or-ed in.
std::uint64_t AsNumber(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

struct Times {
  std::uint64_t creation = 0;
  std::uint64_t lastAccess = 0;
  std::uint64_t lastWrite = 0;
};

Times ReadTimes(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  // EXPECT rather than ASSERT, since this helper returns a value; on failure the times come back
  // as 0, and the caller's comparisons fail too.
  EXPECT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) << path;
  return {AsNumber(data.ftCreationTime), AsNumber(data.ftLastAccessTime),
          AsNumber(data.ftLastWriteTime)};
}

// Text of the active ANSI code page as UTF-8.
std::string AnsiToUtf8(const std::string& ansi) {
  // An empty input returns early, as a zero length would make the conversion calls fail.
  if (ansi.empty()) return {};
  // Each conversion runs twice: first with no output buffer, to learn the length, then into a
  // buffer of that length. The lengths hold no terminator, because the input length is given
  // explicitly.
  const int wideLength = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()),
                                             nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(),
                      wideLength);
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0,
                                         nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

HANDLE OpenWith(const std::string& path, DWORD access, DWORD share) {
  return CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

// Wine keeps files on a Unix file system, which has no creation time to set.
bool RunningUnderWine() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  // Looks for the wine_get_version export in the loaded ntdll, which Wine's ntdll provides.
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Wine stands for the read-only attribute with the write permission, which
// does not hold back a process running as root.
bool ReadOnlyIsEnforced(const std::string& probe) {
  WriteFileBytes(probe, "x");
  SetFileAttributesA(probe.c_str(), FILE_ATTRIBUTE_READONLY);
  // Opens for writing with no sharing; if the read-only bit holds, CreateFileA refuses and returns
  // INVALID_HANDLE_VALUE.
  const HANDLE handle = OpenWith(probe, GENERIC_WRITE, 0);
  const bool enforced = handle == INVALID_HANDLE_VALUE;
  if (!enforced) CloseHandle(handle);
  // The bit is cleared first, because a read-only file cannot be deleted.
  SetFileAttributesA(probe.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(probe.c_str());
  return enforced;
}

class WindowsPlatform : public ::testing::Test {
 protected:
  std::string MakeFile(const std::string& name, const std::string& bytes) {
    const std::string path = dir / name;
    WriteFileBytes(path, bytes);
    return path;
  }

  // The process's own system backend is the one under test; dir is a fresh temporary folder for
  // each test.
  Platform& sys = SystemPlatform();
  TempDir dir;
};

// ---------------------------------------------------------------- texts

struct TableText {
  int code;
  const char* utf8;
};

// Built from error_texts.def through MOLT_ERROR: each entry keeps its code and text, drops its
// name, and follows the order the file lists them in.
constexpr TableText kTableTexts[] = {
#define MOLT_ERROR(code, name, text) {code, text},
#include "error_texts.def"
#undef MOLT_ERROR
};

TEST_F(WindowsPlatform, RunsInAJapaneseCodePage) {
  // The string table is read through the ANSI code page; the texts survive
  // only where that is 932.
  EXPECT_EQ(GetACP(), 932u) << "run these tests in a Japanese Wine prefix (scripts/wine-run)";
}

TEST_F(WindowsPlatform, EveryErrorCodeLoadsItsTextFromTheStringTable) {
  for (const TableText& entry : kTableTexts) {
    char buffer[256];
    // Filling with 'x' means an entry whose text is never written shows as x's, not as the
    // previous entry's text.
    std::memset(buffer, 'x', sizeof buffer);
    sys.LoadErrorText(entry.code, buffer, sizeof buffer);
    // The loaded bytes are in the ANSI code page, so they are converted before being compared with
    // the table's UTF-8.
    EXPECT_EQ(AnsiToUtf8(buffer), entry.utf8) << "code " << entry.code;
  }
}

TEST_F(WindowsPlatform, TextsAreCodePage932Bytes) {
  char buffer[256];
  sys.LoadErrorText(molt::ERR_OPTION, buffer, sizeof buffer);
  // Compared as raw bytes with no conversion, so this checks the very bytes that reach the buffer.
  EXPECT_STREQ(buffer,
               "\x83\x49\x83\x76\x83\x56\x83\x87\x83\x93\x82\xaa\x90\xb3\x82\xb5\x82\xad\x82\xa0"
               "\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42");
  sys.LoadErrorText(molt::ERR_UNRECOVERABLE, buffer, sizeof buffer);
  // The unrecoverable text must hold exactly one line feed: one is found, and none after it.
  const char* lineFeed = std::strchr(buffer, '\n');
  ASSERT_NE(lineFeed, nullptr);
  EXPECT_EQ(std::strchr(lineFeed + 1, '\n'), nullptr);
  // Line breaks are a bare line feed, with no carriage return.
  EXPECT_EQ(std::strchr(buffer, '\r'), nullptr);
}

TEST_F(WindowsPlatform, CodesOutsideTheTableHaveNoText) {
  // Each code must leave an empty string, so the preset "untouched" has to be overwritten.
  for (const int code : {0, 1, 5, 48, 254, 256, 4 + 4096}) {
    char buffer[16] = "untouched";
    sys.LoadErrorText(code, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "") << "code " << code;
  }
}

TEST_F(WindowsPlatform, ALongTextIsCutInsideTheBuffer) {
  char buffer[12];
  std::memset(buffer, 'x', sizeof buffer);
  // Only 9 of the 12 bytes are offered: the text must end within them, leaving at most 8
  // characters plus the terminator, and bytes 9 to 11 keep their 'x'.
  sys.LoadErrorText(molt::ERR_UNRECOVERABLE, buffer, 9);
  EXPECT_LE(std::strlen(buffer), 8u);
  EXPECT_EQ(std::string(buffer + 9, 3), "xxx");
}

TEST_F(WindowsPlatform, SystemErrorTextComesFromTheSystem) {
  const std::string text = sys.SystemErrorText(ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(text.empty());
  // "error 2" is the fallback form, which a code the system knows must not get.
  EXPECT_NE(text, "error 2");
  // 0x3FFFFFF0 is 1073741808; with no system text for it, the call falls back to "error" and the
  // decimal code.
  EXPECT_EQ(sys.SystemErrorText(0x3FFFFFF0), "error 1073741808");
}

// ---------------------------------------------------------------- volumes

TEST_F(WindowsPlatform, VolumeIsReadWithoutSharing) {
  const std::string path = MakeFile("vol.bin", "0123456789");
  const FileHandle volume = sys.OpenVolumeFile(path.c_str());
  ASSERT_NE(volume, kInvalidFile);

  // Even an open that shares both reading and writing is refused, so the volume is held without
  // sharing for as long as it is open.
  const HANDLE other = OpenWith(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  EXPECT_EQ(other, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  if (other != INVALID_HANDLE_VALUE) CloseHandle(other);

  std::uint64_t size = 0;
  ASSERT_TRUE(sys.GetFileSize(volume, &size));
  EXPECT_EQ(size, 10u);
  char bytes[8] = {};
  std::uint32_t done = 0;
  // Trace: 3 bytes give "012", a skip of 4 moves to offset 7, a read of 8 gets only the 3 left,
  // "789", and the next read at the end succeeds with 0 bytes.
  ASSERT_TRUE(sys.ReadFile(volume, bytes, 3, &done));
  EXPECT_EQ(std::string(bytes, done), "012");
  ASSERT_TRUE(sys.SkipForward(volume, 4));
  ASSERT_TRUE(sys.ReadFile(volume, bytes, 8, &done));
  EXPECT_EQ(std::string(bytes, done), "789");
  ASSERT_TRUE(sys.ReadFile(volume, bytes, 8, &done));
  EXPECT_EQ(done, 0u);
  ASSERT_TRUE(sys.SeekToStart(volume));
  ASSERT_TRUE(sys.ReadFile(volume, bytes, 2, &done));
  EXPECT_EQ(std::string(bytes, done), "01");
  // A skip past the end is allowed; the next read finds the end.
  ASSERT_TRUE(sys.SkipForward(volume, 100));
  ASSERT_TRUE(sys.ReadFile(volume, bytes, 8, &done));
  EXPECT_EQ(done, 0u);
  // A skip by the largest 64-bit count is refused, unlike the skip of 100 past the end.
  EXPECT_FALSE(sys.SkipForward(volume, ~std::uint64_t{0}));
  sys.CloseFile(volume);
}

TEST_F(WindowsPlatform, MissingVolumeOrFolderIsNotOpened) {
  EXPECT_EQ(sys.OpenVolumeFile((dir / "none.bin").c_str()), kInvalidFile);
  EXPECT_EQ(sys.LastError(), molt::platform::kErrorFileNotFound);
  // A folder's path is refused as a volume too; the error is not checked here.
  EXPECT_EQ(sys.OpenVolumeFile(dir.path().string().c_str()), kInvalidFile);
}

// ---------------------------------------------------------------- output

TEST_F(WindowsPlatform, OutputFileLetsOthersWriteButNotReadOrDelete) {
  const std::string path = MakeFile("out.txt", "old contents");
  const FileHandle output = sys.CreateOutputFile(path.c_str());
  ASSERT_NE(output, kInvalidFile);
  std::uint32_t done = 0;
  ASSERT_TRUE(sys.WriteFile(output, "new", 3, &done));
  EXPECT_EQ(done, 3u);

  // A second writer that shares writing gets in, so the output is opened with write sharing.
  const HANDLE writer = OpenWith(path, GENERIC_WRITE, FILE_SHARE_WRITE);
  EXPECT_NE(writer, INVALID_HANDLE_VALUE) << GetLastError();
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);

  // A reader is refused with a sharing violation, even one that shares both ways.
  const HANDLE reader = OpenWith(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  EXPECT_EQ(reader, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);

  // Deleting fails while the output is open.
  EXPECT_FALSE(DeleteFileA(path.c_str()));
  sys.CloseFile(output);
  // Replaced and emptied: only what was written now stands.
  EXPECT_EQ(testing_support::ReadFileBytes(path), "new");
}

TEST_F(WindowsPlatform, ReadOnlyFileIsReplacedOnlyOnceItsAttributesAreCleared) {
  // Skipped where the read-only bit does not stop a writer, as under Wine running as root.
  if (!ReadOnlyIsEnforced(dir / "probe")) GTEST_SKIP() << "read-only files are writable here";
  const std::string path = MakeFile("ro.txt", "old");
  ASSERT_TRUE(sys.SetFileAttributes(path.c_str(), FILE_ATTRIBUTE_READONLY));
  // A read-only file cannot be replaced: the create fails with kErrorAccessDenied.
  EXPECT_EQ(sys.CreateOutputFile(path.c_str()), kInvalidFile);
  EXPECT_EQ(sys.LastError(), molt::platform::kErrorAccessDenied);

  ASSERT_TRUE(sys.SetFileAttributes(path.c_str(), 0));
  const FileHandle output = sys.CreateOutputFile(path.c_str());
  ASSERT_NE(output, kInvalidFile);
  sys.CloseFile(output);
  // Once the bits are cleared, the create succeeds and truncates; nothing was written, so the file
  // is empty.
  EXPECT_EQ(testing_support::ReadFileBytes(path), "");
}

struct AttributeCase {
  const char* name;
  std::uint32_t bits;
};

// Gives gtest the case's name when it prints a parameter.
void PrintTo(const AttributeCase& c, std::ostream* out) { *out << c.name; }

class WindowsAttributes : public WindowsPlatform,
                          public ::testing::WithParamInterface<AttributeCase> {};

TEST_P(WindowsAttributes, AreAppliedAsTheyStand) {
  const std::string path = MakeFile("file.txt", "x");
  ASSERT_TRUE(sys.SetFileAttributes(path.c_str(), GetParam().bits));
  std::uint32_t attributes = 0;
  ASSERT_TRUE(sys.GetFileAttributes(path.c_str(), &attributes));
  // Wine shows every file with the archive bit, so only these are compared.
  const std::uint32_t kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                             FILE_ATTRIBUTE_SYSTEM;
  // Only the three kept bits are compared; for HiddenSystemReadOnly, all three must be set
  // together.
  EXPECT_EQ(attributes & kept, GetParam().bits & kept);
  // Setting these bits must not make the file look like a directory.
  EXPECT_EQ(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  // Zero clears them all again.
  ASSERT_TRUE(sys.SetFileAttributes(path.c_str(), 0));
  ASSERT_TRUE(sys.GetFileAttributes(path.c_str(), &attributes));
  EXPECT_EQ(attributes & kept, 0u);
}

// The lambda names each instance after its case, such as
// Bits/WindowsAttributes.AreAppliedAsTheyStand/ReadOnly.
INSTANTIATE_TEST_SUITE_P(
    Bits, WindowsAttributes,
    ::testing::Values(AttributeCase{"ReadOnly", FILE_ATTRIBUTE_READONLY},
                      AttributeCase{"Hidden", FILE_ATTRIBUTE_HIDDEN},
                      AttributeCase{"System", FILE_ATTRIBUTE_SYSTEM},
                      AttributeCase{"HiddenSystemReadOnly", FILE_ATTRIBUTE_HIDDEN |
                                                                FILE_ATTRIBUTE_SYSTEM |
                                                                FILE_ATTRIBUTE_READONLY}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowsPlatform, MissingPathHasNoAttributes) {
  std::uint32_t attributes = 0;
  EXPECT_FALSE(sys.GetFileAttributes((dir / "none").c_str(), &attributes));
  EXPECT_EQ(sys.LastError(), molt::platform::kErrorFileNotFound);
}

TEST_F(WindowsPlatform, DirectoryIsCreatedOnceUnderAnExistingParent) {
  const std::string path = dir / "sub";
  ASSERT_TRUE(sys.CreateDirectory(path.c_str()));
  // A second create of the same folder fails with kErrorAlreadyExists.
  EXPECT_FALSE(sys.CreateDirectory(path.c_str()));
  EXPECT_EQ(sys.LastError(), molt::platform::kErrorAlreadyExists);
  // A missing parent is not created: the call fails, with an error other than kErrorAlreadyExists.
  EXPECT_FALSE(sys.CreateDirectory((dir / "none\\deeper").c_str()));
  EXPECT_NE(sys.LastError(), molt::platform::kErrorAlreadyExists);
}

// ---------------------------------------------------------------- times

enum class FileTimeKind { Creation, LastAccess, LastWrite };

// That one time at `at`, the others left as they are.
DosFileTimes Only(FileTimeKind kind, DosDateTime at) {
  DosFileTimes times;
  (kind == FileTimeKind::Creation     ? times.creation
   : kind == FileTimeKind::LastAccess ? times.lastAccess
                                      : times.lastWrite) = at;
  return times;
}

struct TimeCase {
  const char* name;
  FileTimeKind kind;
  bool directory;
};

void PrintTo(const TimeCase& c, std::ostream* out) { *out << c.name; }

class WindowsTimes : public WindowsPlatform, public ::testing::WithParamInterface<TimeCase> {
 protected:
  std::string MakeTarget() {
    // Either a file or a folder named target, as the case says, so each time is checked on both.
    if (!GetParam().directory) return MakeFile("target", "x");
    const std::string path = dir / "target";
    EXPECT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
    return path;
  }
};

// The one time is set as UTC, whatever the time zone; the others stay.
TEST_P(WindowsTimes, OneTimeIsSetAndTheOthersStay) {
  const TimeCase& c = GetParam();
  // Creation-time cases are skipped under Wine, for both files and folders.
  if (c.kind == FileTimeKind::Creation && RunningUnderWine()) {
    GTEST_SKIP() << "Wine cannot set a creation time";
  }
  const std::string path = MakeTarget();
  // Times are read before the call, so the two untouched ones can be compared with their earlier
  // values.
  const Times before = ReadTimes(path);
  ASSERT_TRUE(sys.SetFileTimes(path.c_str(), Only(c.kind, {kDate, kNoon})));
  const Times after = ReadTimes(path);
  // The time the case sets must read kNoonFileTime; each other time must equal its value before
  // the call.
  const auto expected = [&](FileTimeKind kind, std::uint64_t was) {
    return kind == c.kind ? kNoonFileTime : was;
  };
  EXPECT_EQ(after.lastAccess, expected(FileTimeKind::LastAccess, before.lastAccess));
  EXPECT_EQ(after.lastWrite, expected(FileTimeKind::LastWrite, before.lastWrite));
  // Wine shows the older of the Unix times as the creation time.
  if (!RunningUnderWine()) {
    EXPECT_EQ(after.creation, expected(FileTimeKind::Creation, before.creation));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WindowsTimes,
    ::testing::Values(TimeCase{"FileCreation", FileTimeKind::Creation, false},
                      TimeCase{"FileLastAccess", FileTimeKind::LastAccess, false},
                      TimeCase{"FileLastWrite", FileTimeKind::LastWrite, false},
                      TimeCase{"DirectoryCreation", FileTimeKind::Creation, true},
                      TimeCase{"DirectoryLastAccess", FileTimeKind::LastAccess, true},
                      TimeCase{"DirectoryLastWrite", FileTimeKind::LastWrite, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowsPlatform, LastAccessDateIsSetAtMidnight) {
  const std::string path = MakeFile("f", "x");
  // A DOS time of 0 is midnight, so the last access lands 12 hours before kNoonFileTime.
  ASSERT_TRUE(sys.SetFileTimes(path.c_str(), Only(FileTimeKind::LastAccess, {kDate, 0})));
  EXPECT_EQ(ReadTimes(path).lastAccess, kMidnightFileTime);
}

TEST_F(WindowsPlatform, DateOrTimeOutOfRangeLeavesTheFileAlone) {
  const std::string path = MakeFile("f", "x");
  const std::uint64_t before = ReadTimes(path).lastWrite;
  // Each invalid value is kDate or kNoon with one field replaced. The month sits in bits 5 to 8
  // (mask 0x01E0), the day in bits 0 to 4 (0x001F), the hour in bits 11 to 15 and the minute in
  // bits 5 to 10. Seconds count in two-second units, so 30 stands for 60.
  struct {
    std::uint16_t date;
    std::uint16_t time;
  } const invalid[] = {
      {static_cast<std::uint16_t>(kDate & ~0x01E0), kNoon},            // month 0
      {static_cast<std::uint16_t>((kDate & ~0x01E0) | (13 << 5)), kNoon},  // month 13
      {static_cast<std::uint16_t>((kDate & ~0x01FF) | (4 << 5) | 31), kNoon},  // 31 April
      {static_cast<std::uint16_t>(kDate & ~0x001F), kNoon},            // day 0
      {kDate, static_cast<std::uint16_t>(24 << 11)},                   // hour 24
      {kDate, static_cast<std::uint16_t>(60 << 5)},                    // minute 60
      {kDate, static_cast<std::uint16_t>(30)},                         // second 60
  };
  for (const auto& c : invalid) {
    // Each value must fail on its own; the hex output shows which pair did not.
    EXPECT_FALSE(sys.SetFileTimes(path.c_str(), Only(FileTimeKind::LastWrite, {c.date, c.time})))
        << std::hex << c.date << " " << c.time;
  }
  // None of the failed calls changed the last write time.
  EXPECT_EQ(ReadTimes(path).lastWrite, before);
}

TEST_F(WindowsPlatform, TimeOfAReadOnlyFileIsNotSet) {
  if (!ReadOnlyIsEnforced(dir / "probe")) GTEST_SKIP() << "read-only files are writable here";
  const std::string path = MakeFile("f", "x");
  ASSERT_TRUE(sys.SetFileAttributes(path.c_str(), FILE_ATTRIBUTE_READONLY));
  // With the read-only bit set, setting the last write time fails, and the time stays off noon.
  EXPECT_FALSE(sys.SetFileTimes(path.c_str(), Only(FileTimeKind::LastWrite, {kDate, kNoon})));
  EXPECT_NE(ReadTimes(path).lastWrite, kNoonFileTime);
}

TEST_F(WindowsPlatform, TimeOfAFileHeldOpenIsNotSet) {
  const std::string path = MakeFile("f", "x");
  // The held handle shares both reading and writing, yet the backend's own open to set the times
  // meets a sharing violation.
  const HANDLE held = OpenWith(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(sys.SetFileTimes(path.c_str(), Only(FileTimeKind::LastWrite, {kDate, kNoon})));
  EXPECT_EQ(sys.LastError(), static_cast<std::uint32_t>(ERROR_SHARING_VIOLATION));
  CloseHandle(held);
}

// All three in one call: one out of range stays as it was, the others are
// set, and the call tells that not all of them were.
TEST_F(WindowsPlatform, TimeOutOfRangeStaysWhileTheOthersAreSet) {
  const std::string path = MakeFile("f", "x");
  const std::uint64_t writtenBefore = ReadTimes(path).lastWrite;
  DosFileTimes times;
  // The last access is valid and the last write has month 0; creation is left as a default
  // DosFileTimes holds it.
  times.lastAccess = DosDateTime{kDate, 0};
  times.lastWrite = DosDateTime{static_cast<std::uint16_t>(kDate & ~0x01E0), kNoon};  // month 0
  // The call fails with ERROR_INVALID_PARAMETER, even though it has set the last access time.
  EXPECT_FALSE(sys.SetFileTimes(path.c_str(), times));
  EXPECT_EQ(sys.LastError(), static_cast<std::uint32_t>(ERROR_INVALID_PARAMETER));
  const Times after = ReadTimes(path);
  EXPECT_EQ(after.lastAccess, kMidnightFileTime);
  EXPECT_EQ(after.lastWrite, writtenBefore);
}

// The output file's own handle sets its times and attributes; closing it
// afterwards changes neither.
TEST_F(WindowsPlatform, OpenOutputFileTakesItsTimesAndAttributes) {
  const std::string path = dir / "out.txt";
  // The file does not exist yet; CreateOutputFile makes it.
  const FileHandle output = sys.CreateOutputFile(path.c_str());
  ASSERT_NE(output, kInvalidFile);
  std::uint32_t done = 0;
  ASSERT_TRUE(sys.WriteFile(output, "data", 4, &done));
  DosFileTimes times;
  times.lastAccess = DosDateTime{kDate, 0};
  times.lastWrite = DosDateTime{kDate, kNoon};
  // Times and attributes go through the still-open output handle, after the data is written.
  EXPECT_TRUE(sys.SetOpenFileTimes(output, times));
  EXPECT_TRUE(sys.SetOpenFileAttributes(output, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
  sys.CloseFile(output);
  const Times after = ReadTimes(path);
  EXPECT_EQ(after.lastAccess, kMidnightFileTime);
  EXPECT_EQ(after.lastWrite, kNoonFileTime);
  std::uint32_t attributes = 0;
  ASSERT_TRUE(sys.GetFileAttributes(path.c_str(), &attributes));
  // Both bits must be set; other bits, such as archive under Wine, are ignored.
  EXPECT_EQ(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY),
            static_cast<std::uint32_t>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
  // Cleared at the end, so the file is not left read-only and hidden.
  ASSERT_TRUE(sys.SetFileAttributes(path.c_str(), 0));
}

// ---------------------------------------------------------------- names

TEST(WindowsReservedNames, DeviceNamesAreRefusedInAnyCaseAndWithAnyExtension) {
  // A plain test without the fixture, since name checks need no file or folder.
  const Platform& sys = SystemPlatform();
  // Any case and any extension after a device name still count, as do a trailing space or colon.
  // So do names ending in a dot or a space, such as "a." and "b ".
  for (const char* name : {"CON", "con", "Prn", "AUX", "nul", "NUL.txt", "con.tar.gz", "COM1",
                           "com9.log", "LPT1", "lpt9", "CON .txt", "aux:", "NUL ", ".. ", "a.",
                           "b "}) {
    EXPECT_TRUE(sys.IsReservedName(name)) << name;
  }
  // Near misses are allowed: the empty name, longer or shorter words, COM0 and LPT0, two-digit
  // numbers, and a device word after a dot.
  for (const char* name : {"", "CONS", "CO", "xCON", "NULL", "COM0", "COM10", "LPT", "LPT0",
                           "COMA", "con_", "a.con", "CON1", ".CON", "\x83\x5c"}) {
    EXPECT_FALSE(sys.IsReservedName(name)) << name;
  }
}

// ---------------------------------------------------------------- environment

TEST_F(WindowsPlatform, CurrentDirectoryIsTheSystems) {
  char expected[MAX_PATH];
  // The system's own answer, fetched directly as the reference.
  ASSERT_NE(GetCurrentDirectoryA(MAX_PATH, expected), 0u);
  char buffer[MAX_PATH];
  ASSERT_TRUE(sys.GetCurrentDirectory(buffer, sizeof buffer));
  EXPECT_STREQ(buffer, expected);

  // A buffer that is too small fails and is not written past its end.
  const std::size_t small = std::strlen(expected);
  // tight has 4 more bytes than are offered; the 4 '#' after the first small bytes show that
  // nothing was written past the size given.
  std::vector<char> tight(small + 4, '#');
  // small is the directory's length, one byte too few for its terminator, so the call must fail.
  EXPECT_FALSE(sys.GetCurrentDirectory(tight.data(), small));
  EXPECT_EQ(sys.LastError(), static_cast<std::uint32_t>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::string(tight.data() + small, 4), "####");
}

TEST_F(WindowsPlatform, VolumeOfTheCurrentDirectoryTakesLongNames) {
  std::uint32_t length = 0;
  ASSERT_TRUE(sys.GetMaxComponentLength(&length));
  // A limit of 255 or more counts as taking long names.
  EXPECT_GE(length, 255u);
}

TEST_F(WindowsPlatform, CharactersFollowCodePage932) {
  if (GetACP() != 932) GTEST_SKIP() << "not a Japanese code page";
  const molt::platform::CodePage& page = sys.Characters();
  // Lead bytes at both ends of code page 932's two lead ranges.
  for (const int lead : {0x81, 0x9F, 0xE0, 0xFC}) EXPECT_TRUE(page.IsLeadByte(lead)) << lead;
  // Values just outside those ranges, and plain ASCII, are single bytes.
  for (const int single : {0x41, 0x5C, 0x80, 0xA0, 0xA1, 0xDF, 0xFD}) {
    EXPECT_FALSE(page.IsLeadByte(single)) << single;
  }
  // Only 'a' to 'z' change; capitals, digits and 0xB1 come back as they are.
  EXPECT_EQ(page.ToUpper('a'), 'A');
  EXPECT_EQ(page.ToUpper('z'), 'Z');
  EXPECT_EQ(page.ToUpper('A'), 'A');
  EXPECT_EQ(page.ToUpper('1'), '1');
  EXPECT_EQ(page.ToUpper(0xB1), 0xB1);  // half-width katakana has no case
  // The trail byte of a double-byte character is not a separator.
  const char* path = "C:\\\x95\x5c";
  // The backslash at index 2 is found, not the byte at index 4, which is the second half of the
  // character starting at index 3.
  EXPECT_EQ(page.FindLast(path, '\\'), path + 2);
}

}  // namespace
