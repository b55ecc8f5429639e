// How a written file gets its times and attributes, and a folder its times:
// the calls the walk makes for them, in order, and what they leave on disk,
// both where the handle that wrote a file sets them and where its path does
// once it is closed. Each test runs both ways on this system's backend.
#include "errors.h"
#include "extraction_fixture.h"
#include "support/file_times.h"

namespace extraction_test {
namespace {

using packwriter::Directory;
using packwriter::DosDate;
using packwriter::DosTime;
using packwriter::File;
using Call = testing_support::FaultPlatform::OutputCall;
using Calls = std::vector<Call>;

Entry OnJune15(Entry entry) {
  entry.times = June15();
  return entry;
}

Entry ReadOnly(Entry entry) {
  entry.attributes = molt::platform::kAttributeReadOnly;
  return entry;
}

struct Way {
  const char* name;
  bool onHandle;
  // The calls for a folder "d" holding one file "f", after the folder is made.
  Calls fileInFolder;
};

void PrintTo(const Way& way, std::ostream* out) { *out << way.name; }

const Way kWays[] = {
    {"OnTheHandle", true,
     {{"GetFileAttributes", "d/f"},
      {"CreateOutputFile", "d/f"},
      {"WriteFile", "handle"},
      {"SetOpenFileTimes", "handle"},
      {"SetOpenFileAttributes", "handle"},
      {"CloseFile", "handle"},
      {"SetFileTimes", "d"}}},
    {"ByPathOnceClosed", false,
     {{"GetFileAttributes", "d/f"},
      {"CreateOutputFile", "d/f"},
      {"WriteFile", "handle"},
      {"CloseFile", "handle"},
      {"SetFileTimes", "d/f"},
      {"SetFileAttributes", "d/f"},
      {"SetFileTimes", "d"}}},
};

class FinishTest : public ExtractionTest, public ::testing::WithParamInterface<Way> {
 protected:
  FinishTest() { platform.timesOnOutputHandle = GetParam().onHandle; }

  // The output calls, paths relative to out/ and joined with '/'.
  Calls OutputCalls() const {
    const std::string prefix = out().string() + platform.PathSeparator();
    Calls calls;
    for (Call call : platform.outputCalls) {
      if (call.target.rfind(prefix, 0) == 0) call.target.erase(0, prefix.size());
      for (char& c : call.target) {
        if (c == platform.PathSeparator()) c = '/';
      }
      calls.push_back(call);
    }
    return calls;
  }

  testing_support::FileTimes TimesOf(const std::string& relative) const {
    return testing_support::ReadFileTimes(out() / relative);
  }
};

// One existence check; the times in one call after the last write, then the
// attributes; a folder's times after its contents and no attributes.
TEST_P(FinishTest, FileAndFolderGetTheirTimesAndAttributesInOrder) {
  ASSERT_EQ(Extract({Directory("d", {File("f", "data")})}), 0);
  Calls expected = {{"CreateDirectory", "d"}};
  expected.insert(expected.end(), GetParam().fileInFolder.begin(), GetParam().fileInFolder.end());
  EXPECT_EQ(OutputCalls(), expected);
}

// A read-only file refuses new times by path: they go on first.
TEST_P(FinishTest, TimesAreUtcTheAccessDateMidnightAndAReadOnlyFileGetsThem) {
  ASSERT_EQ(Extract({OnJune15(ReadOnly(File("ro.txt", "read only"))),
                     OnJune15(Directory("d", {File("in.txt", "in")}))}),
            0);
  EXPECT_FALSE(IsWritable(out() / "ro.txt"));
  EXPECT_EQ(TimesOf("ro.txt").modified, kJune15Noon);
  EXPECT_EQ(TimesOf("ro.txt").accessed, kJune15Midnight);
  EXPECT_EQ(TimesOf("d").modified, kJune15Noon);
  EXPECT_EQ(TimesOf("d").accessed, kJune15Midnight);
}

struct BadTime {
  const char* name;
  void (*spoil)(packwriter::DosTimes&);
  bool modifiedSet;
  bool accessedSet;
};

const BadTime kBadTimes[] = {
    {"LastWriteMonth0", [](packwriter::DosTimes& t) { t.lastWriteDate = DosDate(2021, 0, 15); },
     false, true},
    {"LastAccessMonth0", [](packwriter::DosTimes& t) { t.lastAccessDate = DosDate(2021, 0, 15); },
     true, false},
    {"LastWriteHour24", [](packwriter::DosTimes& t) { t.lastWriteTime = DosTime(24, 0, 0); },
     false, true},
    {"CreationMonth0", [](packwriter::DosTimes& t) { t.creationDate = DosDate(2021, 0, 15); },
     true, true},
};

// A time that cannot be converted stays as the system made it; the others
// are still set, on files and folders alike.
TEST_P(FinishTest, TimeThatCannotBeConvertedLeavesOnlyThatOne) {
  for (const BadTime& bad : kBadTimes) {
    Entry file = OnJune15(File("f.txt", "f"));
    Entry folder = OnJune15(Directory("d"));
    bad.spoil(file.times);
    bad.spoil(folder.times);
    ASSERT_EQ(Extract({file, folder}), 0) << bad.name;
    for (const char* path : {"f.txt", "d"}) {
      EXPECT_EQ(TimesOf(path).modified == kJune15Noon, bad.modifiedSet) << bad.name << " " << path;
      EXPECT_EQ(TimesOf(path).accessed == kJune15Midnight, bad.accessedSet)
          << bad.name << " " << path;
    }
    fs::remove_all(out());
    fs::create_directory(out());
  }
}

// The existing file's attributes are cleared before it is created again.
TEST_P(FinishTest, ExistingReadOnlyFileIsReplacedAndGetsTheEntrysTimesAndAttributes) {
  testing_support::WriteFileBytes(out() / "f", "old contents, longer than the new");
  fs::permissions(out() / "f",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  ASSERT_EQ(Extract({OnJune15(ReadOnly(File("f", "new")))}), 0);
  EXPECT_EQ(Contents("f"), "new");
  EXPECT_FALSE(IsWritable(out() / "f"));
  EXPECT_EQ(TimesOf("f").modified, kJune15Noon);
  const Calls calls = OutputCalls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(Calls(calls.begin(), calls.begin() + 3),
            (Calls{{"GetFileAttributes", "f"},
                   {"SetFileAttributes", "f"},
                   {"CreateOutputFile", "f"}}));
}

// Times or attributes that cannot be set are left; the extraction goes on,
// and the other of the two is still set.
TEST_P(FinishTest, TimesOrAttributesThatCannotBeSetAreLeftSilently) {
  platform.failTimes = true;
  ASSERT_EQ(Extract({OnJune15(ReadOnly(File("f", "f"))), File("next", "n")}), 0);
  EXPECT_NE(TimesOf("f").modified, kJune15Noon);
  EXPECT_FALSE(IsWritable(out() / "f"));
  EXPECT_EQ(Contents("next"), "n");

  fs::permissions(out() / "f", fs::perms::owner_write, fs::perm_options::add);
  platform.failTimes = false;
  platform.failAttributes = true;
  ASSERT_EQ(Extract({OnJune15(ReadOnly(File("f", "f"))), File("next", "n")}), 0);
  EXPECT_EQ(TimesOf("f").modified, kJune15Noon);
  EXPECT_TRUE(IsWritable(out() / "f"));
  EXPECT_EQ(Contents("next"), "n");
}

INSTANTIATE_TEST_SUITE_P(Ways, FinishTest, ::testing::ValuesIn(kWays),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace extraction_test
