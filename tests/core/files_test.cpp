// The file-system steps that keep output sets whole: temporaries that only
// a living process holds, a set published in one step, and the lock that
// keeps two processes from publishing into one folder at once.
#include "core/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace morvex::core {
namespace {

namespace fs = std::filesystem;

class Folder {
 public:
  explicit Folder(const std::string& name) {
    static int count = 0;
    m_path =
        fs::temp_directory_path() /
        ("morvex-files-" + name + "-" + std::to_string(::getpid()) + "-" + std::to_string(++count));
    fs::remove_all(m_path);
    fs::create_directories(m_path);
  }
  ~Folder() { fs::remove_all(m_path); }
  const fs::path& path() const { return m_path; }
  fs::path Write(const std::string& name, const std::string& text) const {
    std::ofstream(m_path / name, std::ios::binary) << text;
    return m_path / name;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(m_path / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_path)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

 private:
  fs::path m_path;
};

// A temporary made by a child process that is then killed (as kill -9 ends a
// conversion) stays behind, and only then may a later conversion take it;
// the temporaries of living holders, other names and a user's files stay.
TEST(Files, AbandonedTemporariesGoOnceTheirHolderIsDead) {
  Folder folder("abandoned");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::FILE* file = nullptr;
    fs::path path;
    const bool made =
        CreateUniqueFile((folder.path() / "site").string(), ".tmpObs", &file, &path).ok();
    const char answer = made ? '1' : '0';
    (void)!write(ready[1], &answer, 1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  close(ready[0]);
  ASSERT_EQ(answer, '1');

  std::FILE* mine = nullptr;
  fs::path held;
  ASSERT_TRUE(CreateUniqueFile((folder.path() / "site").string(), ".tmpObs", &mine, &held).ok());
  folder.Write("site.tmpObs", "a user's file");
  folder.Write("site.Ab3xYz.tmpObsx", "another name");
  folder.Write("other.Ab3xYz.tmpObs", "another input's");
  ASSERT_EQ(folder.Names().size(), 5u);

  EXPECT_EQ(RemoveAbandonedFiles(folder.path(), "site", ".tmpObs"), 0);  // both holders live
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(RemoveAbandonedFiles(folder.path(), "site", ".tmpObs"), 1);
  EXPECT_EQ(folder.Names(), (std::set<std::string>{held.filename().string(), "site.tmpObs",
                                                   "site.Ab3xYz.tmpObsx", "other.Ab3xYz.tmpObs"}));
  std::fclose(mine);  // its lock ends with it
  EXPECT_EQ(RemoveAbandonedFiles(folder.path(), "site", ".tmpObs"), 1);
}

// A set goes in whole or not at all: when a rename fails, the files renamed
// before it are taken back and the earlier files come back unchanged.
TEST(Files, CommitPublishesTheWholeSetOrLeavesTheEarlierOne) {
  struct Case {
    const char* name;
    bool earlier_files;      // N and O exist before
    bool folder_in_the_way;  // a folder named like the last file
  };
  const Case cases[] = {
      {"replacing earlier files", true, false},
      {"new files", false, false},
      {"failure with earlier files", true, true},
      {"failure without earlier files", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder("commit");
    if (c.earlier_files) {
      folder.Write("x.13N", "earlier N");
      folder.Write("x.13G", "earlier G");
    }
    if (c.folder_in_the_way) {
      fs::create_directory(folder.path() / "x.13O");
    } else if (c.earlier_files) {
      folder.Write("x.13O", "earlier O");
    }
    const std::vector<FileRename> files = {
        {folder.Write("x.13N.aaaaaa.part", "new N"), folder.path() / "x.13N"},
        {folder.Write("x.13G.bbbbbb.part", "new G"), folder.path() / "x.13G"},
        {folder.Write("x.13O.cccccc.part", "new O"), folder.path() / "x.13O"}};
    const Status committed = CommitFiles(files);
    if (c.folder_in_the_way) {
      EXPECT_EQ(committed.message(),
                "Cannot write " + (folder.path() / "x.13O").string() + ": Is a directory");
      std::set<std::string> left = {"x.13O", "x.13O.cccccc.part"};  // the caller removes the last
      if (c.earlier_files) left.insert({"x.13N", "x.13G"});
      EXPECT_EQ(folder.Names(), left);
      if (c.earlier_files) {
        EXPECT_EQ(folder.Read("x.13N"), "earlier N");
        EXPECT_EQ(folder.Read("x.13G"), "earlier G");
      }
    } else {
      EXPECT_TRUE(committed.ok()) << committed.message();
      EXPECT_EQ(folder.Names(), (std::set<std::string>{"x.13N", "x.13G", "x.13O"}));
      EXPECT_EQ(folder.Read("x.13O"), "new O");
      EXPECT_EQ(folder.Read("x.13N"), "new N");
    }
  }
}

// What a commit killed in the middle leaves: a backup whose final name is
// gone returns to it, one beside its final name goes.
TEST(Files, BackupsOfAnUnfinishedCommitAreResolved) {
  Folder folder("backups");
  folder.Write("x.13N", "new N");
  folder.Write("x.13N.Ab3xYz.old", "earlier N");
  folder.Write("x.13O.Cd4eFg.old", "earlier O");
  folder.Write("y.13O.Hi5jKl.old", "another set's");
  RestoreAbandonedBackups(folder.path(), "x.");
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"x.13N", "x.13O", "y.13O.Hi5jKl.old"}));
  EXPECT_EQ(folder.Read("x.13N"), "new N");
  EXPECT_EQ(folder.Read("x.13O"), "earlier O");
}

// Two holders of one folder's lock (two processes, here two descriptors) go
// one after the other; a cancel request ends the wait; the lock file goes.
TEST(Files, CommitLockHoldsOneAtATime) {
  Folder folder("lock");
  auto never = [] { return false; };
  CommitLock first;
  ASSERT_TRUE(first.Acquire(folder.path(), never).ok());
  EXPECT_TRUE(fs::exists(folder.path() / ".morvex-commit.lock"));

  std::atomic<bool> cancel{false};
  CommitLock waiting;
  const Status cancelled = waiting.Acquire(folder.path(), [&cancel] {
    cancel = true;  // asked while the lock is held elsewhere
    return true;
  });
  EXPECT_TRUE(cancel);
  EXPECT_FALSE(cancelled.ok());

  std::atomic<bool> second_holds{false};
  std::thread second([&] {
    CommitLock lock;
    EXPECT_TRUE(lock.Acquire(folder.path(), never).ok());
    second_holds = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(second_holds);
  first.Release();
  second.join();
  EXPECT_TRUE(second_holds);
  EXPECT_TRUE(folder.Names().empty());
}

}  // namespace
}  // namespace morvex::core
