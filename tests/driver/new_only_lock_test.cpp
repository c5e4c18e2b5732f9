// A --new-only run that has to wait for another run counts what the log
// holds once the lock is its own: lines the BBS adds while it waits are
// counted by it, once, and the next run finds nothing new.
//
// The other run is this test holding the store's lock as a run would; the
// waiting run says that it waits, and only then does the log grow, so the
// order of events is fixed whatever the machine's speed.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <thread>

#include "platform/store_lock.h"
#include "support/harness.h"

namespace quillbox {
namespace {

using testing::crlf;
using testing::run_in;
using testing::RunOptions;
using testing::RunResult;
using testing::TempDir;

// A console whose text a test can wait for while the run goes on.
class WatchedConsole : public std::streambuf {
 public:
  // True once `text` has been written; false if the run ended first or
  // nothing came for a minute.
  bool wait_for(const std::string& text) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(1), [&] {
      return text_.find(text) != std::string::npos || ended_;
    }) && text_.find(text) != std::string::npos;
  }
  void end() {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }
  std::string text() {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    xsputn(&byte, 1);
    return c;
  }
  std::streamsize xsputn(const char* bytes, std::streamsize n) override {
    std::lock_guard<std::mutex> lock(mutex_);
    text_.append(bytes, static_cast<std::size_t>(n));
    changed_.notify_all();
    return n;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string text_;
  bool ended_ = false;
};

const std::string kStoreHeader = crlf({"BBS", "MARCH 7, 1992"});
const std::string kCounted = crlf({"GAMES (4) CONFERENCE JOINED", "MESSAGE LEFT: CHAT (5) TO ALL"});
const std::string kAddedBefore = crlf({"SALES (2) CONFERENCE JOINED"});
const std::string kAddedWhileWaiting =
    crlf({"GAMES (4) CONFERENCE JOINED", "MESSAGE LEFT: ROOM (7) TO ALL",
          "MESSAGE LEFT: CHAT (5) VIA QMAIL"});

void append(const TempDir& dir, const std::string& name, const std::string& bytes) {
  std::ofstream out(dir.file(name), std::ios::binary | std::ios::app);
  out << bytes;
  ASSERT_TRUE(out.good()) << "cannot append to " << name;
}

TEST(Concurrency, ANewOnlyRunWaitingForTheLockCountsWhatTheLogGrewMeanwhileOnce) {
  const std::string whole = kCounted + kAddedBefore + kAddedWhileWaiting;
  TempDir dir;
  dir.write("QUILLBOX.DAT", kStoreHeader);
  dir.write("LOG", kCounted);
  ASSERT_EQ(run_in(dir, {"--new-only", "LOG"}).status, 0);
  append(dir, "LOG", kAddedBefore);

  StoreLock held;
  ASSERT_TRUE(lock_store(held, dir.path, 0).ok());
  WatchedConsole console;
  std::ostream console_stream(&console);
  RunOptions options;
  options.console = &console_stream;
  int status = -1;
  std::thread waiting([&] {
    status = run_in(dir, {"--new-only", "LOG"}, options).status;
    console.end();
  });
  const bool waits = console.wait_for("QUILLBOX.DAT is in use by another run; waiting up to");
  if (waits) append(dir, "LOG", kAddedWhileWaiting);
  unlock_store(held);
  waiting.join();
  ASSERT_TRUE(waits) << console.text();
  ASSERT_EQ(status, 0) << console.text();
  EXPECT_NE(console.text().find("     " + std::to_string(whole.size() - kCounted.size()) +
                                " bytes were new after the " + std::to_string(kCounted.size()) +
                                " counted before.\n"),
            std::string::npos)
      << console.text();

  // The store is that of a plain run over what was counted before, then one
  // over all that was added.
  TempDir plain;
  plain.write("QUILLBOX.DAT", kStoreHeader);
  plain.write("LOG", kCounted);
  ASSERT_EQ(run_in(plain, {"LOG"}).status, 0);
  plain.write("LOG", kAddedBefore + kAddedWhileWaiting);
  ASSERT_EQ(run_in(plain, {"LOG"}).status, 0);
  EXPECT_EQ(dir.read("QUILLBOX.DAT"), plain.read("QUILLBOX.DAT"));

  // Nothing is left to count.
  const RunResult next = run_in(dir, {"--new-only", "LOG"});
  ASSERT_EQ(next.status, 0) << next.console;
  EXPECT_NE(next.console.find("     0 bytes were new after the " + std::to_string(whole.size()) +
                              " counted before.\n"),
            std::string::npos)
      << next.console;
  EXPECT_EQ(dir.read("QUILLBOX.DAT"), plain.read("QUILLBOX.DAT"));
}

}  // namespace
}  // namespace quillbox
