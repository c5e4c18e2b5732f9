#include "platform/read_file.h"

#include <gtest/gtest.h>

#include "support/harness.h"

namespace quillbox {
namespace {

// The descriptor goes with its owner, wherever the owner was moved; a file
// that cannot be opened says why.
TEST(ReadFile, ClosesItsDescriptorWhenItGoesAndSaysWhyItCouldNotOpen) {
  testing::TempDir dir;
  dir.write("LOG", "x");
  int fd = -1;
  {
    ReadFile first;
    ASSERT_TRUE(open_read_file(first, dir.file("LOG")).ok());
    fd = first.fd;
    ReadFile moved = std::move(first);
    EXPECT_EQ(first.fd, -1);
    EXPECT_TRUE(testing::descriptor_is_open(fd)) << "the move closed the file";
  }
  EXPECT_FALSE(testing::descriptor_is_open(fd)) << "the file outlived its owner";
  ReadFile missing;
  const Status status = open_read_file(missing, dir.file("NOPE"));
  EXPECT_EQ(status.code, StatusCode::kOpen);
  EXPECT_EQ(status.error, ENOENT);
  EXPECT_EQ(status.path, dir.file("NOPE"));
  EXPECT_EQ(missing.fd, -1);
}

}  // namespace
}  // namespace quillbox
