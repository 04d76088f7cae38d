// Paths, opening files, directory search and base names, on a temporary
// directory made the current one.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/scratch.h"

namespace fs = std::filesystem;

namespace {

// Checks how the host opens, reads and searches files and cuts base names out of paths, working on
// real files in a scratch directory that is the current one. ReadThroughHost drains one file and
// Find runs one search to its end, so most cases reduce to comparing a result with a table. Faults
// and open searches are counted in state that belongs to the host, not to a test, so the tests
// compare those counts before and after or rely on a fresh start. Tables mix slashes, backslashes,
// drive letters and letter case on purpose.
class HostFilesTest : public ScratchDirTest {
 protected:
  // The whole content of a file opened through the host, or "<none>".
  static std::string ReadThroughHost(const std::string& path) {
    FILE* file = HostOpenFile(path.c_str(), "rt");
    if (file == nullptr) return "<none>";
    std::string text;
    char buffer[64];
    // An item size of 1 makes the returned count a number of bytes. Appending by count keeps zero
    // bytes, and a count of 0 ends the loop.
    for (size_t n; (n = HostReadFile(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    HostCloseFile(file);
    return text;
  }
  static std::vector<std::string> Find(const std::string& spec) {
    std::vector<std::string> names;
    // The record must start zeroed, because HostFindFirst releases a search that the record still
    // holds.
    HostFindRecord record{};
    for (int more = HostFindFirst(&record, spec.c_str(), 0); more != 0; more = HostFindNext(&record))
      names.push_back(record.name);
    // The call that returned 0 must also have let go of the search, whether it was the first call
    // or a later one.
    EXPECT_EQ(record.search, nullptr) << spec;
    return names;
  }
};

TEST_F(HostFilesTest, OpensPathsAsWrittenOrIgnoringCase) {
  Write("keys/adult.mac", "adult");
  Write("Keys2/Sub/Teen.Mac", "teen");
  Write("Both.txt", "upper");
  Write("both.txt", "lower");
  Write("exact/ADULT.MAC", "exact");
  const std::string absolute = dir_.string();
  struct Case {
    std::string path;
    std::string content;
  };
  const std::vector<Case> cases = {
      {"keys/adult.mac", "adult"},
      {"KEYS\\ADULT.MAC", "adult"},
      {"D:KEYS\\Adult.Mac", "adult"},
      {".\\keys\\..\\KEYS\\adult.MAC", "adult"},
      {"keys2/sub/teen.mac", "teen"},
      {"c:" + absolute + "\\KEYS\\ADULT.MAC", "adult"},
      {"both.txt", "lower"},  // the exact name wins over one equal ignoring case
      {"BOTH.TXT", "upper"},  // of several equal ignoring case, the first in byte order
      {"exact/adult.mac", "exact"},
      {"keys/missing.mac", "<none>"},
      {"nowhere/adult.mac", "<none>"},
      {"keys", "<none>"},  // a directory is not a file
      {"", "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ReadThroughHost(c.path), c.content);
  }
}

TEST_F(HostFilesTest, ReadsTheBytesTheFileHolds) {
  // The explicit length carries the text past its embedded zero byte, where a string built from
  // the bare literal would stop. Although opened with "rt", the file must come back with its
  // carriage returns and the 0x1a byte intact.
  const std::string bytes("line\r\nnext\rlast\x1a\0tail\n", 21);
  Write("k.mac", bytes);
  EXPECT_EQ(ReadThroughHost("K.MAC"), bytes);
}

TEST_F(HostFilesTest, WritingResolvesTheDirectoryAndKeepsTheNewName) {
  fs::create_directory("logs");
  // LOGS has to match the existing logs, while New.txt matches nothing and so is created as
  // spelled.
  FILE* file = HostOpenFile("LOGS\\New.txt", "wt");
  ASSERT_NE(file, nullptr);
  std::fputs("x", file);
  HostCloseFile(file);
  EXPECT_TRUE(fs::exists("logs/New.txt"));
}

TEST_F(HostFilesTest, OpenAndReadFailOnTheChosenCall) {
  Write("a.mac", "abc");
  // Held by reference, so the counters checked at the end are the live ones. Calls are numbered
  // from 1 over the files together, not per file: the second read fails although it is the first
  // on its own file.
  HostFaults& faults = HostFaultPlan();
  faults.failOpen = 2;
  faults.failRead = 2;
  FILE* first = HostOpenFile("a.mac", "rt");
  FILE* second = HostOpenFile("a.mac", "rt");
  FILE* third = HostOpenFile("a.mac", "rt");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  ASSERT_NE(third, nullptr);
  char buffer[8];
  EXPECT_EQ(HostReadFile(buffer, 1, sizeof buffer, first), 3u);
  EXPECT_EQ(HostReadFile(buffer, 1, sizeof buffer, third), 0u);  // the failing read
  HostCloseFile(first);
  HostCloseFile(third);
  // The failed open and the failed read are counted as calls too. The null file is not closed,
  // which leaves two closes for three opens.
  EXPECT_EQ(faults.openCalls, 3);
  EXPECT_EQ(faults.readCalls, 2);
  EXPECT_EQ(faults.closeCalls, 2);
}

TEST_F(HostFilesTest, SearchFindsOrdinaryFilesSortedIgnoringCase) {
  for (const char* name :
       {"keys/B.mac", "keys/a.mac", "keys/c.MAC", "keys/ab.txt", "keys/noext", "keys/.hidden.mac", "top.mac"})
    Write(name, "x");
  fs::create_directory("keys/d.mac");  // a directory is never found
  ASSERT_EQ(symlink("a.mac", "keys/link.mac"), 0);
  ASSERT_EQ(symlink("nothing", "keys/dangling.mac"), 0);
  struct Case {
    std::string spec;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"keys/*.mac", {"a.mac", "B.mac", "c.MAC", "link.mac"}},
      {"KEYS\\*.MAC", {"a.mac", "B.mac", "c.MAC", "link.mac"}},
      {"D:keys\\?.mac", {"a.mac", "B.mac", "c.MAC"}},
      {"keys/a*", {"a.mac", "ab.txt"}},
      {"keys/*b*", {"ab.txt", "B.mac"}},
      {"keys/??.*", {"ab.txt"}},
      {"keys/*", {"a.mac", "ab.txt", "B.mac", "c.MAC", "link.mac", "noext"}},
      {"keys/*.*", {"a.mac", "ab.txt", "B.mac", "c.MAC", "link.mac", "noext"}},
      {"keys/*.", {"noext"}},
      {"keys/.*", {".hidden.mac"}},
      {"keys/B.MAC", {"B.mac"}},
      {"D:*.MAC", {"top.mac"}},
      {"*.mac", {"top.mac"}},
      {"keys/", {}},
      {"keys/*.bas", {}},
      {"nowhere/*.mac", {}},
      {"", {}},
  };
  const long held = HostSearchesHeld();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    EXPECT_EQ(Find(c.spec), c.names);
    EXPECT_EQ(HostSearchesHeld(), held);
  }
}

TEST_F(HostFilesTest, SearchCopesWithTenThousandFiles) {
  fs::create_directory("many");
  // Created in an order unlike the sorted one.
  for (int i = 0; i < 10000; ++i) {
    // 7919 shares no factor with 10000, so each number from 0 to 9999 comes up exactly once: 0,
    // 7919, 5838 and so on. The largest product, 79182081, fits an int.
    int n = (i * 7919) % 10000;
    char name[32];
    // Odd numbers get a capital K. A sort by bytes would put those names first, so the sequence
    // checked below arises only if case is ignored.
    std::snprintf(name, sizeof name, "many/%s%05d.mac", n % 2 ? "K" : "k", n);
    std::ofstream(name).put('x');
  }
  std::vector<std::string> names = Find("many/*.MAC");
  ASSERT_EQ(names.size(), 10000u);
  for (size_t i = 0; i < names.size(); ++i) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "%s%05zu.mac", i % 2 ? "K" : "k", i);
    ASSERT_EQ(names[i], expected);
  }
}

TEST_F(HostFilesTest, AbandonedSearchIsReleasedByTheNextOnTheRecord) {
  Write("a.mac", "x");
  Write("b.mac", "x");
  const long held = HostSearchesHeld();
  HostFindRecord record{};
  ASSERT_EQ(HostFindFirst(&record, "*.mac", 0), 1);
  EXPECT_EQ(HostSearchesHeld(), held + 1);
  // Starting again on a record whose search is still open must swap the old search for the new
  // one: the count stays at one more than before, and the names begin again at a.mac.
  ASSERT_EQ(HostFindFirst(&record, "*.mac", 0), 1);
  EXPECT_EQ(HostSearchesHeld(), held + 1);
  EXPECT_STREQ(record.name, "a.mac");
  EXPECT_EQ(HostFindNext(&record), 1);
  EXPECT_EQ(HostFindNext(&record), 0);
  EXPECT_EQ(HostSearchesHeld(), held);
  EXPECT_EQ(HostFindNext(&record), 0);  // an ended search stays ended
}

// A reset forgets a search left open; the record that held it then finds
// nothing more.
TEST_F(HostFilesTest, ResetEndsAnOpenSearch) {
  Write("a.mac", "x");
  Write("b.mac", "x");
  HostFindRecord record{};
  ASSERT_EQ(HostFindFirst(&record, "*.mac", 0), 1);
  ASSERT_EQ(HostSearchesHeld(), 1);
  HostReset();
  EXPECT_EQ(HostSearchesHeld(), 0);
  // The record was not touched by the test since the reset, so HostFindNext has to cope with a
  // search the host has already forgotten.
  EXPECT_EQ(HostFindNext(&record), 0);
}

TEST(HostBaseNameTest, FileNamePartWithoutExtension) {
  struct Case {
    const char* path;
    const char* base;
  };
  // The extension starts at the last dot of the name, so "a.b.c" gives "a.b". A dot that begins
  // the name or stands in a directory does not count, and a colon ends the drive part even without
  // a slash.
  const Case cases[] = {
      {"D:\\SYS\\KEYS\\ADULT.MAC", "ADULT"},
      {".\\debug", "debug"},
      {".hidden", ".hidden"},
      {"keys/.hidden", ".hidden"},
      {"keys/adult.mac", "adult"},
      {"D:ADULT.MAC", "ADULT"},
      {"a.b.c", "a.b"},
      {"dir.d/name", "name"},
      {"name.", "name"},
      {"keys/", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_STREQ(HostBaseName(c.path), c.base);
  }
}

TEST(HostBaseNameTest, LongPathsAreWholeAndSafe) {
  std::string path = "D:\\" + std::string(5000, 'd') + "\\" + std::string(10000, 'x') + ".mac";
  EXPECT_EQ(HostBaseName(path.c_str()), std::string(10000, 'x'));
  // The loader's way: the base name copied over the path it came from.
  std::vector<char> buffer(path.begin(), path.end());
  // The range copied from the string has no terminator, and strcpy and HostBaseName need one.
  buffer.push_back('\0');
  // strcpy forbids overlapping buffers, so this relies on the base name being kept outside the
  // path it was taken from. It fits, as 10000 characters are fewer than the path's 15008.
  std::strcpy(buffer.data(), HostBaseName(buffer.data()));
  EXPECT_EQ(std::string(buffer.data()), std::string(10000, 'x'));
}

}  // namespace
