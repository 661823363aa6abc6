/*
 * Tests the file helpers. They convert between ko::Path, text and std::filesystem paths, and
 * create files and folders. Reads leave their output untouched on any failure and refuse FIFOs,
 * devices and files over a size limit. Writes replace whole files and keep the old contents when a
 * write fails part way. Other tests cover a zlib-compressed file format, setting the current
 * folder, and JSON field lookups that ignore case and check types. Each fixture test works inside
 * its own TempFolder.
 */
#include "core/Files.h"

#include "support/TempFolder.h"
#include "support/WaitUntil.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <thread>
#include <atomic>
#include <zlib.h>

#include <csignal>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;
using ko::Path;
using ko::TextFragment;
using ko::test::TempFolder;

namespace
{

std::string text(const TextFragment& t)
{
  // Builds the string from exactly byteLength() bytes.
  return std::string(t.getText(), t.byteLength());
}

// A fixed seed gives the same bytes on every run, so a failure can be repeated. The cast keeps the
// low 8 bits of each generator output.
std::vector<std::uint8_t> randomBytes(std::size_t n, unsigned seed)
{
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v)
  {
    b = static_cast<std::uint8_t>(rng());
  }
  return v;
}

TEST(FilePaths, ConversionsAndRelativePaths)
{
  // A leading separator is added, and '/' is the default separator.
  EXPECT_EQ(text(pathToAbsoluteText(Path("Users/me/Music"))), "/Users/me/Music");
  // An empty Path gives empty text, not a lone separator.
  EXPECT_EQ(text(pathToAbsoluteText(Path(), U'/')), "");
  // A non-ASCII separator is written out as its UTF-8 bytes.
  EXPECT_EQ(text(pathToAbsoluteText(Path("a/b"), U'\u00b7')), "\u00b7a\u00b7b");
  EXPECT_EQ(pathToFilesystemPath(Path("tmp/x y/z.kopreset")), fs::path("/tmp/x y/z.kopreset"));
  // The doubled slash produces no empty element.
  EXPECT_EQ(filesystemPathToPath(fs::path("/tmp//x y/z.kopreset")), Path("tmp/x y/z.kopreset"));
  EXPECT_EQ(text(lastElementText(Path("a/b/c.ziru"))), "c.ziru");

  struct Case
  {
    const char* base;
    const char* path;
    const char* expected;
  };
  // relativePath strips base only when base is a leading part of path. Otherwise path comes back
  // unchanged; equal paths give the empty Path, and an empty base gives path itself.
  for (const Case& c : {Case{"a/b", "a/b/c/d", "c/d"}, Case{"a/b", "x/y", "x/y"},
                        Case{"a/b", "a/b", ""}, Case{"", "a/b", "a/b"}})
  {
    EXPECT_EQ(relativePath(Path(c.base), Path(c.path)), Path(c.expected))
        << c.base << " " << c.path;
  }
}

TEST(FilePaths, DeepPathsAreRefusedNotCut)
{
  std::string fifteen, sixteen;
  for (int i = 0; i < 15; ++i)
  {
    fifteen += "/d" + std::to_string(i);
  }
  sixteen = fifteen + "/f";
  // Fifteen elements fit. One more gives the empty Path rather than the first fifteen.
  EXPECT_EQ(filesystemPathToPath(fifteen).getSize(), 15);
  EXPECT_EQ(filesystemPathToPath(sixteen).getSize(), 0);
}

class FilesInFolder : public ::testing::Test
{
 protected:
  TempFolder tmp_;
};

TEST_F(FilesInFolder, CreateFileAndFolders)
{
  tmp_.put("full.txt", "contents");
  // createFile on an existing file empties it.
  EXPECT_TRUE(createFile(tmp_.path("full.txt")));
  EXPECT_EQ(tmp_.get("full.txt"), "");
  // Missing parent folders are created along the way.
  EXPECT_TRUE(createFile(tmp_.path("new/deeper/file.txt")));
  EXPECT_TRUE(isDirectory(tmp_.path("new/deeper")));
  EXPECT_TRUE(fileExists(tmp_.path("new/deeper/file.txt")));
  EXPECT_FALSE(isDirectory(tmp_.path("new/deeper/file.txt")));
  EXPECT_TRUE(createDirectory(tmp_.path("x/y/z")));
  EXPECT_TRUE(isDirectory(tmp_.path("x/y/z")));
  EXPECT_FALSE(fileExists(tmp_.path("missing")));
  // A file where a folder is needed: a clear false, no exception.
  EXPECT_FALSE(createDirectory(tmp_.path("full.txt/sub")));
  EXPECT_FALSE(createFile(tmp_.path("full.txt/sub/f")));
}

TEST_F(FilesInFolder, ReadsReportFailures)
{
  std::vector<std::uint8_t> bytes{1, 2, 3};
  TextFragment t("untouched");
  EXPECT_FALSE(readBinaryFile(tmp_.path("missing"), bytes));
  EXPECT_FALSE(readTextFile(tmp_.path("missing"), t));
  EXPECT_FALSE(readBinaryFile(tmp_.path(), bytes));  // a folder
  // The failed reads left the earlier contents of both outputs in place.
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(text(t), "untouched");

  tmp_.put("empty");
  // An empty file is a successful read that clears the output.
  EXPECT_TRUE(readBinaryFile(tmp_.path("empty"), bytes));
  EXPECT_TRUE(bytes.empty());

  tmp_.put("t.scl", "! a scale\n12\n");
  EXPECT_TRUE(readTextFile(tmp_.path("t.scl"), t));
  EXPECT_EQ(text(t), "! a scale\n12\n");

  // Root ignores file permissions, so the unreadable-file case only runs for other users.
  if (::geteuid() != 0)
  {
    tmp_.put("locked", "secret");
    fs::permissions(tmp_.fs("locked"), fs::perms::none);
    bytes = {9};
    EXPECT_FALSE(readBinaryFile(tmp_.path("locked"), bytes));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{9}));
  }
}

// A FIFO, a device or a file beyond what its kind can need is refused at
// once: opening a FIFO with nobody writing to it must not wait.
TEST_F(FilesInFolder, SpecialAndOversizedFilesAreRefusedWithoutBlocking)
{
  ASSERT_EQ(::mkfifo(tmp_.fs("pipe").c_str(), 0600), 0);
  std::vector<std::uint8_t> bytes{7};
  TextFragment t("untouched");
  std::atomic<bool> done{false};
  // The reads run on another thread so that, if one waits for a writer, the main thread can still
  // notice and free it.
  std::thread reader(
      [&]
      {
        EXPECT_FALSE(readBinaryFile(tmp_.path("pipe"), bytes));
        EXPECT_FALSE(readTextFile(tmp_.path("pipe"), t));
        EXPECT_FALSE(loadCompressed(tmp_.path("pipe"), bytes));
        done = true;
      });
  // A reader that waits for a writer waits for ever; one that does not is
  // done well within the tests' deadline (WaitUntil.h).
  const bool blocked = !ko::test::waitUntil([&] { return done.load(); });
  if (blocked)
  {
    // Let the reader go before failing.
    const int fd = ::open(tmp_.fs("pipe").c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
      ::close(fd);
  }
  // Joining is only safe once the reader can no longer be stuck.
  reader.join();
  EXPECT_FALSE(blocked) << "reading a FIFO waited for a writer";
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{7}));
  EXPECT_EQ(text(t), "untouched");

  bytes = {7};
  // A character device is refused; reading /dev/zero would never reach an end.
  EXPECT_FALSE(readBinaryFile(filesystemPathToPath("/dev/zero"), bytes));
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{7}));

  tmp_.put("ten.txt", "0123456789");
  // The last argument is a byte limit. A 10-byte file is refused at 9 and accepted at 10, so the
  // limit is inclusive.
  EXPECT_FALSE(readBinaryFile(tmp_.path("ten.txt"), bytes, 9));
  EXPECT_FALSE(readTextFile(tmp_.path("ten.txt"), t, 9));
  EXPECT_TRUE(readTextFile(tmp_.path("ten.txt"), t, 10));
  EXPECT_EQ(text(t), "0123456789");
}

TEST_F(FilesInFolder, WritesReplaceWholeFiles)
{
  tmp_.put("p.txt", "a much longer old text");
  EXPECT_TRUE(writeTextFile(tmp_.path("p.txt"), TextFragment("new")));
  // The shorter new text leaves no tail of the old one.
  EXPECT_EQ(tmp_.get("p.txt"), "new");
  auto bytes = randomBytes(1000, 1);
  EXPECT_TRUE(writeBinaryFile(tmp_.path("b.bin"), bytes));
  std::vector<std::uint8_t> back;
  EXPECT_TRUE(readBinaryFile(tmp_.path("b.bin"), back));
  EXPECT_EQ(back, bytes);
  // No folder is created by a write, and nothing is left behind.
  EXPECT_FALSE(writeBinaryFile(tmp_.path("nofolder/b.bin"), bytes));
  // Only p.txt and b.bin exist: the failed write created neither "nofolder" nor a temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp_.fs()), fs::directory_iterator()), 2);
}

TEST_F(FilesInFolder, ASaveThatFailsHalfWayKeepsTheOldFile)
{
  const auto good = randomBytes(4000, 2);
  ASSERT_TRUE(writeBinaryFile(tmp_.path("patch.kopreset"), good));

  // Let the file system refuse to grow any file past 64 KiB, as a full disk would.
  struct rlimit saved
  {
  };
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
  // process.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // A 1 MiB write cannot fit under the 64 KiB limit. The limit and the signal handler are restored
  // before any check, so a failure cannot leave them in force.
  const bool written = writeBinaryFile(tmp_.path("patch.kopreset"), randomBytes(1 << 20, 3));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(written);
  std::vector<std::uint8_t> back;
  ASSERT_TRUE(readBinaryFile(tmp_.path("patch.kopreset"), back));
  // The old contents survive, so the new data must go somewhere else before it replaces the file.
  EXPECT_EQ(back, good);
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp_.fs()), fs::directory_iterator()), 1)
      << "the temporary file was left behind";
}

TEST_F(FilesInFolder, CompressedRoundTrip)
{
  const auto bytes = randomBytes(1 << 20, 4);
  ASSERT_TRUE(writeCompressedFile(tmp_.path("big.ziru"), bytes));
  std::vector<std::uint8_t> back;
  ASSERT_TRUE(loadCompressed(tmp_.path("big.ziru"), back));
  EXPECT_EQ(back, bytes);

  // Highly compressible data inflates far beyond twice its file size.
  const std::vector<std::uint8_t> zeros(5 << 20, 0);
  ASSERT_TRUE(writeCompressedFile(tmp_.path("zeros.ziru"), zeros));
  ASSERT_TRUE(loadCompressed(tmp_.path("zeros.ziru"), back));
  EXPECT_EQ(back, zeros);

  // The stream is plain zlib.
  std::string stored = tmp_.get("big.ziru");
  ASSERT_GE(stored.size(), 2u);
  // Every zlib stream begins with compression method 8 in the low four bits of its first byte.
  EXPECT_EQ(static_cast<unsigned char>(stored[0]) & 0x0f, 8);
  // It also reads as a multiple of 31 when its first two bytes form a big-endian number.
  EXPECT_EQ(((static_cast<unsigned char>(stored[0]) << 8) | static_cast<unsigned char>(stored[1])) %
                31,
            0);
}

TEST_F(FilesInFolder, DamagedCompressedFilesAreRefused)
{
  std::vector<std::uint8_t> payload = randomBytes(5000, 5);
  ASSERT_TRUE(writeCompressedFile(tmp_.path("good.ziru"), payload));
  const std::string good = tmp_.get("good.ziru");

  struct Case
  {
    const char* name;
    std::string bytes;
    bool printsMessage;
  };
  std::string badChecksum = good;
  // Flipping bits in the last byte damages the stream's trailing Adler-32 checksum while the
  // deflate data stays intact.
  badChecksum.back() = static_cast<char>(badChecksum.back() ^ 0x55);
  const std::vector<Case> cases = {
      {"garbage", "this is not a zlib stream at all", true},
      {"truncated", good.substr(0, good.size() / 2), true},
      {"header only", good.substr(0, 2), true},
      {"bad checksum", badChecksum, true},
      {"empty", "", false},
  };
  for (const Case& c : cases)
  {
    tmp_.put("bad.ziru", c.bytes);
    // 42 marks the output so the test can see that a failed load left it unchanged.
    std::vector<std::uint8_t> out{42};
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(loadCompressed(tmp_.path("bad.ziru"), out)) << c.name;
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, (std::vector<std::uint8_t>{42})) << c.name;
    // Damaged data prints a message, but an empty file fails silently.
    EXPECT_EQ(!printed.empty(), c.printsMessage) << c.name;
  }

  std::vector<std::uint8_t> out;
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(loadCompressed(tmp_.path("missing.ziru"), out));
  // A missing file also fails without printing anything.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(FilesInFolder, OversizedCompressedFileIsRefusedUnread)
{
  tmp_.put("huge.ziru");
  // resize_file makes the file one byte over the limit without writing any data. The size alone
  // must be enough to refuse it.
  fs::resize_file(tmp_.fs("huge.ziru"), kMaxCompressedFileSize + 1);
  std::vector<std::uint8_t> out;
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(loadCompressed(tmp_.path("huge.ziru"), out));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "loadCompressed: decompress failed!\n");
}

TEST_F(FilesInFolder, SetCurrentPathReportsRefusal)
{
  const fs::path before = fs::current_path();
  // On success the process's current folder really changes. It is restored straight after the
  // check.
  EXPECT_TRUE(setCurrentPath(tmp_.path()));
  EXPECT_EQ(fs::current_path(), tmp_.fs());
  fs::current_path(before);
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(setCurrentPath(tmp_.path("missing")));
  // A refusal returns false and prints a message starting with this text.
  EXPECT_EQ(::testing::internal::GetCapturedStdout().rfind("could not set current path ", 0), 0u);
}

TEST(JSONFields, LookupIgnoresCaseAndChecksTypes)
{
  cJSON* object =
      cJSON_Parse(R"({"Name": "x", "count": "5", "Rate": 44100.5, "n": 7, "name": "later"})");
  ASSERT_NE(object, nullptr);
  // Keys match without regard to case, and the first match wins: "Name" is found before the later
  // "name".
  EXPECT_EQ(text(getJSONString(object, "name")), "x");
  // A type mismatch gives an empty or zero value. "Rate" is a number, so it has no string, and
  // "count" holds a string, so it has no int.
  EXPECT_EQ(text(getJSONString(object, "rate")), "");
  EXPECT_EQ(text(getJSONString(object, "absent")), "");
  EXPECT_EQ(getJSONInt(object, "count"), 0);
  EXPECT_EQ(getJSONInt(object, "N"), 7);
  EXPECT_DOUBLE_EQ(getJSONDouble(object, "RATE"), 44100.5);
  EXPECT_DOUBLE_EQ(getJSONDouble(object, "name"), 0.0);
  // A null object gives the empty text instead of failing.
  EXPECT_EQ(text(getJSONString(nullptr, "name")), "");
  cJSON_Delete(object);
}

}  // namespace
