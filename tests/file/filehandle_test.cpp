// File handles: a handle owns one open file; deleting it closes the file.
#include "engine/core/handle.h"
#include "engine/file/filetable.h"
#include "engine/file/stream.h"
#include "qvlib/file.h"
#include "test_util.h"

namespace {

// The test registers the handle type itself, then later unregisters it, so one run covers that
// type's whole life.
TEST(FileHandles, OpenReadSeekClose) {
  ASSERT_EQ(RegisterFileHandleType(), 0);
  fs::path p = ScratchDir("handles") / "h.bin";
  WriteBytes(p, {10, 11, 12, 13, 14});
  // Sampling the count first lets the checks below measure only this test's files, whatever other
  // tests left open.
  int opensBefore = GetOpenFileCount();
  int h = OpenFileToHandle(p.string().c_str(), 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(GetFileHandleSize(h), 5);
  uint8_t buf[8] = {};
  EXPECT_EQ(ReadFileHandle(h, buf, 3), 3);
  EXPECT_EQ(buf[2], 12);
  EXPECT_EQ(TellFileHandle(h), 3);
  // One byte before the end of the five-byte file leaves only 14 to read: an 8-byte request
  // returns 1, the next returns 0 and sets the end flag.
  EXPECT_EQ(SeekFileHandle(h, -1, STREAM_SEEK_END), 0);
  EXPECT_EQ(ReadFileHandle(h, buf, 8), 1);
  EXPECT_EQ(buf[0], 14);
  EXPECT_EQ(ReadFileHandle(h, buf, 8), 0);
  EXPECT_EQ(IsFileHandleAtEnd(h), 1);
  EXPECT_EQ(IsFileHandleIdle(h), 1);
  EXPECT_EQ(GetOpenFileCount(), opensBefore + 1);
  EXPECT_EQ(CloseFileHandle(h), 0);
  EXPECT_EQ(GetOpenFileCount(), opensBefore);
  EXPECT_EQ(ReadFileHandle(h, buf, 1), -1);   // stale
  EXPECT_EQ(OpenFileToHandle((p.string() + "x").c_str(), 0), -1);
  // Unregistering the type deletes what is left, closing its files.
  int left = OpenFileToHandle(p.string().c_str(), 1);
  ASSERT_GE(left, 0);
  // The count returns to its start only if deleting the still-open handle closed its file.
  EXPECT_EQ(UnregisterFileHandleType(), 0);
  EXPECT_EQ(GetOpenFileCount(), opensBefore);
}

}  // namespace
