#include "core/watch/poller.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/base/siphash.h"
#include "core/testing/temp_dir.h"

namespace tv {
namespace {

TEST(ContentHash, DigestsTheFileAcrossPieces) {
  testing::TempDir dir;
  std::string text;
  for (int i = 0; text.size() < 300'000; ++i) text += std::to_string(i) + ",";
  std::ofstream(dir.file("a.txt"), std::ios::binary) << text;
  std::ofstream(dir.file("empty.txt"), std::ios::binary);
  EXPECT_EQ(content_hash(dir.file("a.txt")), siphash13(text));
  EXPECT_EQ(content_hash(dir.file("empty.txt")), siphash13(""));
}

TEST(ContentHash, GivesNothingForWhatCannotBeRead) {
  testing::TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  EXPECT_EQ(content_hash(dir.file("fifo")), std::nullopt) << "a FIFO would block";
  EXPECT_EQ(content_hash(dir.path()), std::nullopt);
  EXPECT_EQ(content_hash(dir.file("missing")), std::nullopt);
  EXPECT_EQ(content_hash(std::string("/etc/hostname\0x", 15)), std::nullopt);
}

// The size of the process's address space now, in bytes.
rlim_t address_space() {
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  statm >> pages;
  return pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

// Hashes the file of zeros with 64 MiB more memory than the process holds now, far too little
// for the whole file; ends the process with 0 when the digest is right.
[[noreturn]] void hash_with_little_memory(const std::string& path, std::uintmax_t size) {
  const rlim_t allowed = address_space() + (64u << 20);
  const rlimit limit{allowed, allowed};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
  SipHasher13 zeros;
  const std::string chunk(1 << 20, '\0');
  for (std::uintmax_t done = 0; done < size; done += chunk.size()) zeros.update(chunk);
  _exit(content_hash(path) == zeros.finish() ? 0 : 1);
}

TEST(ContentHashDeathTest, HashesAFileLargerThanTheMemoryItMayUse) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::TempDir dir;
  constexpr std::uintmax_t size = 256u << 20;
  std::ofstream(dir.file("big.bin"));
  std::filesystem::resize_file(dir.file("big.bin"), size);  // sparse: zeros that cost no disk
  EXPECT_EXIT(hash_with_little_memory(dir.file("big.bin"), size), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tv
