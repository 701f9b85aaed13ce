// SPDX-License-Identifier: MIT
#include "directory/save.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "directory/file_access.hpp"
#include "directory/test_hooks.hpp"
#include "failing_allocation.hpp"
#include "harness.hpp"

namespace {

using directory::Directory;
using directory::FaultPoint;
using testing_support::CodeOf;
using testing_support::MakeDirectory;
using testing_support::Scratch;
using testing_support::Session;

// Faults the tests plant in a write.
struct FaultPlan {
    std::vector<ssize_t> writes;  // per pwrite: >0 write that many at most, <0 fail with -errno
    std::size_t nextWrite = 0;
    std::vector<std::pair<FaultPoint, int>> steps;  // each fails the next time its step runs
    bool unnamedFiles = true;                // false: a file system that cannot make unnamed files
    bool synced = false;                     // a sync of the written file ran
    std::function<void(FaultPoint)> before;  // runs as each step is asked, before its fault
};
FaultPlan plan;

ssize_t FaultyWrite(int fd, const void* buffer, size_t count, off_t offset) {
    if (plan.nextWrite < plan.writes.size()) {
        const ssize_t step = plan.writes[plan.nextWrite++];
        if (step < 0) {
            errno = static_cast<int>(-step);
            return -1;
        }
        count = std::min(count, static_cast<size_t>(step));
    }
    return ::pwrite(fd, buffer, count, offset);
}

int FaultyStep(FaultPoint step, int) {
    if (plan.before) plan.before(step);
    if (step == FaultPoint::kMakeUnnamed && !plan.unnamedFiles) return EOPNOTSUPP;
    const auto planted = std::find_if(plan.steps.begin(), plan.steps.end(),
                                      [&](const auto& fault) { return fault.first == step; });
    if (planted != plan.steps.end()) {
        const int error = planted->second;
        plan.steps.erase(planted);
        return error;
    }
    if (step == FaultPoint::kSyncNew || step == FaultPoint::kSyncInPlace) plan.synced = true;
    return 0;
}

ino_t InodeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

std::size_t EntriesIn(const std::string& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}

// A file loaded, its entries reversed in memory, ready to save.
struct Loaded {
    Directory file;
    std::string previous;

    explicit Loaded(const std::string& path) {
        file.typedName = path;
        directory::Open(file);
        directory::Load(file);
        directory::Split(file);
        previous = file.image;
        std::reverse(file.entries.begin() + 1, file.entries.begin() + 7);
        directory::Join(file);
    }
    ~Loaded() { directory::CloseAll(file); }
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;

    int Save() {
        return CodeOf([&] { directory::Save(file.held, file.image, previous); });
    }
};

// Every way of writing: a new file put in place of the old (made unnamed,
// or named from the start), and (for a file with a second hard link) the
// write in place.
enum class Way { kNewFile, kNamedNewFile, kInPlace };

class SaveWays : public ::testing::TestWithParam<Way> {
  protected:
    void SetUp() override {
        plan = {};
        plan.unnamedFiles = GetParam() != Way::kNamedNewFile;
    }
    void TearDown() override { plan = {}; }

    // Writes a reversed arrangement of a fresh file; returns the error code.
    int SaveReversed() {
        before_ = MakeDirectory(6);
        const std::string path = scratch_.Put("f", before_);
        ::unlink(scratch_.Path("second link").c_str());
        if (InPlace()) {
            EXPECT_EQ(::link(path.c_str(), scratch_.Path("second link").c_str()), 0);
        }
        inode_ = InodeOf(path);
        int code = 0;
        {
            Loaded loaded(path);
            wanted_ = loaded.file.image;
            code = loaded.Save();
        }
        after_ = scratch_.Get("f");
        return code;
    }

    bool InPlace() const { return GetParam() == Way::kInPlace; }
    bool Replaced() { return InodeOf(scratch_.Path("f")) != inode_; }
    // Nothing but the file (and its second link) is left in the folder.
    std::size_t Leftovers() const { return EntriesIn(scratch_.Root()) - (InPlace() ? 2 : 1); }

    Scratch scratch_;
    std::string before_, wanted_, after_;
    ino_t inode_ = 0;
    directory::HooksOverride calls_{{FaultyWrite, FaultyStep}};
};

INSTANTIATE_TEST_SUITE_P(EveryWay, SaveWays,
                         ::testing::Values(Way::kNewFile, Way::kNamedNewFile, Way::kInPlace),
                         [](const auto& p) {
                             return p.param == Way::kInPlace        ? "InPlace"
                                    : p.param == Way::kNamedNewFile ? "NamedNewFile"
                                                                    : "NewFile";
                         });

TEST_P(SaveWays, ShortWritesAndInterruptionsStillWriteEverything) {
    plan.writes = {100, -EINTR, 1, -EINTR, 7, 0 + 50};
    EXPECT_EQ(SaveReversed(), 0);
    EXPECT_TRUE(plan.synced);
    EXPECT_EQ(after_, wanted_);
    EXPECT_EQ(after_.substr(64, 86), before_.substr(64 + 86 * 5, 86));
    EXPECT_EQ(Leftovers(), 0u);
}

// Each fault ends in one of two ways: the new arrangement and no error, or
// the old file and an error; never the new file with an error, never a
// temporary file left behind. Outcomes per way (new file, named new file,
// in place): N the new file took the old one's place, P the image was
// written in place, O the old file stays and the write reports code.
TEST_P(SaveWays, EveryFaultLeavesTheOldFileWithAnErrorOrTheNewWithout) {
    using S = FaultPoint;
    struct Case {
        const char* name;
        std::vector<ssize_t> writes;
        std::vector<std::pair<FaultPoint, int>> steps;
        const char* outcomes;
        int code;
    };
    const std::vector<Case> cases = {
        {"no room to make it", {}, {{S::kMakeUnnamed, ENOSPC}, {S::kMakeNamed, ENOSPC}}, "PPP", 0},
        {"quota reached making it",
         {},
         {{S::kMakeUnnamed, EDQUOT}, {S::kMakeNamed, EDQUOT}},
         "PPP",
         0},
        {"random names taken",
         {},
         {{S::kMakeNamed, EEXIST}, {S::kMakeNamed, EEXIST}, {S::kLink, EEXIST}, {S::kLink, EEXIST}},
         "NNP",
         0},
        {"name too long", {}, {{S::kMakeNamed, ENAMETOOLONG}, {S::kLink, ENAMETOOLONG}}, "PPP", 0},
        {"no room to write it", {-ENOSPC}, {}, "PPO", 61},
        {"full part way", {200, -ENOSPC}, {}, "PPO", 61},
        {"quota part way", {300, -EDQUOT}, {}, "PPO", 61},
        {"I/O error writing it", {}, {{S::kWriteNew, EIO}}, "PPP", 0},
        {"flags cannot be set", {}, {{S::kCopyFlags, EPERM}}, "NNP", 0},
        {"owner cannot be given", {}, {{S::kCopyOwnerAndMode, EPERM}}, "PPP", 0},
        {"its sync fails", {}, {{S::kSyncNew, EIO}}, "PPP", 0},
        {"bind-mounted file", {}, {{S::kRename, EBUSY}}, "PPP", 0},
        {"append-only folder", {}, {{S::kRename, EPERM}}, "PPP", 0},
        {"another file system", {}, {{S::kRename, EXDEV}}, "PPP", 0},
        {"folder cannot be read", {}, {{S::kOpenFolder, EACCES}}, "NNP", 0},
        {"folder sync fails after the rename", {}, {{S::kSyncFolder, EIO}}, "NNP", 0},
        {"no room anywhere", {}, {{S::kWriteNew, ENOSPC}, {S::kWriteInPlace, ENOSPC}}, "OOO", 61},
        {"both syncs fail", {}, {{S::kSyncNew, EIO}, {S::kSyncInPlace, EIO}}, "OOO", 57},
        {"I/O error in place", {}, {{S::kWriteInPlace, EIO}}, "NNO", 57},
        {"I/O error reading it back", {}, {{S::kReadBack, EIO}}, "OOO", 57},
    };
    const auto way = static_cast<std::size_t>(GetParam());
    for (const Case& c : cases) {
        plan.writes = c.writes;
        plan.nextWrite = 0;
        plan.steps = c.steps;
        const int code = SaveReversed();
        const char outcome = c.outcomes[way];
        if (outcome == 'O') {
            EXPECT_EQ(code, c.code) << c.name;
            EXPECT_EQ(after_, before_) << c.name;
        } else {
            EXPECT_EQ(code, 0) << c.name;
            EXPECT_EQ(after_, wanted_) << c.name;
            EXPECT_EQ(Replaced(), outcome == 'N') << c.name;
        }
        EXPECT_EQ(Leftovers(), 0u) << c.name;
    }
}

// Another user who controls the folder swaps the name for a symlink to a
// file of theirs choosing at any moment of the write: that file is never
// touched. The write lands on the file loaded (in place) or replaces the
// name's entry in the held folder (the symlink), never the link's target.
TEST_P(SaveWays, NameSwappedForASymlinkNeverLeadsTheWriteElsewhere) {
    using S = FaultPoint;
    const std::string other = MakeDirectory(6, -1, 0, 9);
    for (const FaultPoint moment : {S::kReadBack, S::kMakeUnnamed, S::kWriteNew, S::kSyncNew,
                                    S::kLink, S::kRename, S::kWriteInPlace}) {
        const std::string otherPath = scratch_.Put("other", other);
        ::unlink(scratch_.Path("moved").c_str());
        bool swapped = false;
        plan.before = [&](FaultPoint step) {
            if (step != moment || swapped) return;
            swapped = true;
            ASSERT_EQ(::rename(scratch_.Path("f").c_str(), scratch_.Path("moved").c_str()), 0);
            ASSERT_EQ(::symlink("other", scratch_.Path("f").c_str()), 0);
        };
        const int code = SaveReversed();
        plan.before = nullptr;
        const int name = static_cast<int>(moment);
        EXPECT_EQ(scratch_.Get("other"), other) << name;
        EXPECT_EQ(InodeOf(otherPath), InodeOf(scratch_.Path("other"))) << name;
        if (!swapped) continue;  // this way never reaches that step
        EXPECT_EQ(code, 0) << name;
        struct stat atName {};
        ASSERT_EQ(::lstat(scratch_.Path("f").c_str(), &atName), 0);
        if (S_ISLNK(atName.st_mode)) {
            EXPECT_EQ(scratch_.Get("moved"), wanted_) << name << ": written in place";
        } else {
            EXPECT_EQ(scratch_.Get("f"), wanted_) << name << ": the link replaced";
            EXPECT_EQ(scratch_.Get("moved"), before_) << name;
        }
        ::unlink(scratch_.Path("f").c_str());
        ASSERT_EQ(::rename(scratch_.Path("moved").c_str(), scratch_.Path("f").c_str()), 0);
    }
}

volatile sig_atomic_t termSeen = 0;
volatile sig_atomic_t syncedWhenSeen = 0;

TEST_P(SaveWays, SignalWaitsUntilTheWriteAndSyncAreDone) {
    struct sigaction action {
    }, old{};
    action.sa_handler = [](int) {
        termSeen = 1;
        syncedWhenSeen = plan.synced ? 1 : 0;
    };
    ::sigaction(SIGTERM, &action, &old);
    plan.writes = {10, 10};
    directory::HooksOverride raising({[](int fd, const void* b, size_t n, off_t o) {
                                          ::raise(SIGTERM);  // in the middle of the write
                                          return FaultyWrite(fd, b, n, o);
                                      },
                                      FaultyStep});
    EXPECT_EQ(SaveReversed(), 0);
    ::sigaction(SIGTERM, &old, nullptr);
    EXPECT_TRUE(termSeen);
    EXPECT_TRUE(syncedWhenSeen);
}

// A W that fails keeps the session: its report and reason on the prompt
// line with a beep, the arrangement unsaved, the file as it was; once the
// cause is gone a second W writes, and the next key clears the report.
bool diskFull = false;
TEST(WriteFails, TheSessionGoesOn) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> cause;
        std::function<void()> gone;  // nothing: the cause stays
        const char* report;
    };
    base::UniqueFd lock;
    const std::vector<Case> cases = {
        {"disk full", [](const std::string&) { diskFull = true; }, [] { diskFull = false; },
         " Error 61 at 5000 (No space left on device) "},
        {"locked by another program",
         [&](const std::string& path) {
             lock.Reset(::open(path.c_str(), O_RDWR | O_CLOEXEC));
             struct flock whole {};
             whole.l_type = F_WRLCK;
             whole.l_whence = SEEK_SET;
             ASSERT_EQ(::fcntl(lock.Get(), F_OFD_SETLK, &whole), 0);
         },
         [&] { lock.Reset(); }, " Error 75 at 5000 (locked by another program) "},
        {"changed by another program",
         [](const std::string& path) {
             const base::UniqueFd other(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
             ASSERT_EQ(::pwrite(other.Get(), "Z", 1, 70), 1);
         },
         nullptr, " Error 75 at 5000 (changed by another program since it was read) "},
        // The copy of the old bytes is made; the read-back of the check is not.
        {"out of memory",
         [](const std::string& path) {
             testing_support::FailAllocationsOf(std::filesystem::file_size(path) + 1, 1);
         },
         [] { testing_support::FailAllocationsOf(0, 0); },
         " Error 14 at 5000 (Cannot allocate memory) "},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        const std::string image = MakeDirectory(6);
        const std::string path = scratch.Put("f.fon", image);
        directory::TestHooks calls;
        calls.pwrite = [](int fd, const void* b, size_t n, off_t o) -> ssize_t {
            if (!diskFull) return ::pwrite(fd, b, n, o);
            errno = ENOSPC;
            return -1;
        };
        calls.lockPatienceMs = 50;
        const directory::HooksOverride faults(calls);
        Session session;
        std::string onDisk;
        session.device.Type("s");
        session.device.Then([&] {
            c.cause(path);
            const testing_support::AllocationsPass checking;
            onDisk = scratch.Get("f.fon");
            session.device.Type("w");
        });
        session.device.Then([&] {
            {
                const testing_support::AllocationsPass checking;
                EXPECT_EQ(session.Row(23).substr(0, std::string(c.report).size()), c.report)
                    << c.name;
                EXPECT_EQ(session.device.beeps, 1) << c.name;
                EXPECT_EQ(scratch.Get("f.fon"), onDisk) << c.name;
                EXPECT_EQ(session.Row(5).substr(0, 5), "  1: ") << c.name;
            }
            if (c.gone) c.gone();
            session.device.Type("w");
        });
        session.device.Then([&] {
            // Written once the cause was gone; the report gone with the key.
            EXPECT_EQ(scratch.Get("f.fon") != onDisk, c.gone != nullptr) << c.name;
            if (c.gone) {
                EXPECT_EQ(session.Row(23), std::string(80, ' ')) << c.name;
            }
            session.device.Type(c.gone ? "q" : "q\r");
        });
        session.Run(path);
        EXPECT_TRUE(session.ended) << c.name << ": Q did not end it as expected";
        EXPECT_EQ(session.result.exitCode, 0) << c.name;
        diskFull = false;
        testing_support::FailAllocationsOf(0, 0);
        lock.Reset();
    }
}

// A write in place (the file has a second name) cut short by a file-size
// limit, and its undoing by an I/O error: the prompt line says which bytes
// are new, the next check compares with what the file holds, Q asks while
// the file differs from the arrangement (after U too), and once the cause
// is gone W writes the arrangement whole.
TEST(WriteFails, ASecondFaultIsMendedByTheNextWrite) {
    Scratch scratch;
    const std::string image = MakeDirectory(6);
    const std::string path = scratch.Put("f.fon", image);
    ASSERT_EQ(::link(path.c_str(), scratch.Path("second").c_str()), 0);
    plan = {};
    plan.writes = {100, -EFBIG, -EIO};
    const directory::HooksOverride calls({FaultyWrite, FaultyStep});
    Session session;
    session.device.Type("sw");
    session.device.Then([&] {
        const std::string report =
            " Error 61 at 5000 (File too large; its bytes 1-100 are new (not put back: ";
        EXPECT_EQ(session.Row(23).substr(0, report.size() - 1),
                  report.substr(0, report.size() - 1));
        EXPECT_EQ(scratch.Get("f.fon").substr(100), image.substr(100));
        EXPECT_NE(scratch.Get("f.fon"), image);
        session.device.Type("uq");
    });
    session.device.Then([&] {
        EXPECT_NE(session.console.PageText(0).find("The changes made were not saved!"),
                  std::string::npos);
        session.device.Type("\x1bw");
    });
    session.device.Then([&] {
        EXPECT_EQ(scratch.Get("f.fon"), image);
        EXPECT_EQ(session.Row(23), std::string(80, ' '));
        session.device.Type("q");
    });
    session.Run(path);
    EXPECT_TRUE(session.ended) << "Q asked though the file holds the arrangement";
    EXPECT_EQ(session.result.exitCode, 0);
    plan = {};
}

// Someone else changes the file between loading and writing: nothing is
// written, error 75, and the file at the name is what the other left.
TEST(SaveChecks, FileChangedSinceLoadingIsLeftAlone) {
    struct Case {
        const char* name;
        std::function<void(const Scratch&, const std::string&)> change;
    };
    const std::vector<Case> cases = {
        {"rewritten",
         [](const Scratch& s, const std::string& original) {
             std::string other = original;
             other[70] = 'Z';
             s.Put("f", other);
         }},
        {"truncated", [](const Scratch& s,
                         const std::string& original) { s.Put("f", original.substr(0, 150)); }},
        {"appended",
         [](const Scratch& s, const std::string& original) { s.Put("f", original + "more"); }},
        {"replaced",
         [](const Scratch& s, const std::string& original) {
             s.Put("new", original);
             ASSERT_EQ(::rename(s.Path("new").c_str(), s.Path("f").c_str()), 0);
         }},
        {"deleted", [](const Scratch& s, const std::string&) { ::unlink(s.Path("f").c_str()); }},
        {"replaced by a folder",
         [](const Scratch& s, const std::string&) {
             ASSERT_EQ(::unlink(s.Path("f").c_str()), 0);
             ASSERT_EQ(::mkdir(s.Path("f").c_str(), 0755), 0);
         }},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        const std::string original = MakeDirectory(6);
        Loaded loaded(scratch.Put("f", original));
        c.change(scratch, original);
        const bool exists = std::filesystem::is_regular_file(scratch.Path("f"));
        const std::string left = exists ? scratch.Get("f") : "";
        EXPECT_EQ(loaded.Save(), 75) << c.name;
        EXPECT_EQ(std::filesystem::is_regular_file(scratch.Path("f")), exists) << c.name;
        if (exists) {
            EXPECT_EQ(scratch.Get("f"), left) << c.name;
        }
        EXPECT_LE(EntriesIn(scratch.Root()), 1u) << c.name << ": a temporary file was left";
    }
}

// Two instances on one file: the later write does not undo the earlier.
// Two programs that loaded one file; the second has rearranged it.
struct TwoLoaded {
    Scratch scratch;
    std::string path = scratch.Put("f", MakeDirectory(6));
    Loaded first{path};
    Loaded second{path};
    TwoLoaded() {
        std::swap(second.file.entries[1], second.file.entries[2]);
        directory::Join(second.file);
    }
};

TEST(SaveChecks, SecondInstanceDoesNotUndoTheFirst) {
    TwoLoaded two;
    Scratch& scratch = two.scratch;
    Loaded& first = two.first;
    Loaded& second = two.second;
    EXPECT_EQ(second.Save(), 0);
    const std::string written = scratch.Get("f");
    EXPECT_EQ(written, second.file.image);
    EXPECT_EQ(first.Save(), 75);
    EXPECT_EQ(scratch.Get("f"), written);
    // The one that wrote may write again: its file is the one at the name.
    second.previous = written;
    EXPECT_EQ(second.Save(), 0);
}

// Saved twice in a row: the second write checks against the first.
TEST(SaveChecks, WritingAgainAfterAWriteWorks) {
    Scratch scratch;
    Loaded loaded(scratch.Put("f", MakeDirectory(6)));
    EXPECT_EQ(loaded.Save(), 0);
    loaded.previous = loaded.file.image;
    std::reverse(loaded.file.entries.begin() + 1, loaded.file.entries.begin() + 7);
    directory::Join(loaded.file);
    EXPECT_EQ(loaded.Save(), 0);
    EXPECT_EQ(scratch.Get("f"), loaded.file.image);
}

// A write in place that fails part way, and whose putting back fails too:
// both are told, with the bytes of the new arrangement the file now holds,
// and the image is what the file holds.
TEST(SaveWrites, AFailedRestoreIsToldWithTheFailedWrite) {
    Scratch scratch;
    const std::string path = scratch.Put("f", MakeDirectory(6));
    ASSERT_EQ(::link(path.c_str(), scratch.Path("second").c_str()), 0);
    plan = {};
    plan.writes = {100, -ENOSPC, -EIO};
    const directory::HooksOverride calls({FaultyWrite, FaultyStep});
    Loaded loaded(path);
    std::string why;
    int code = 0;
    try {
        directory::Save(loaded.file.held, loaded.file.image, loaded.previous);
    } catch (const base::ProgramError& failure) {
        code = failure.code;
        why = failure.why;
    }
    EXPECT_EQ(code, 61);
    EXPECT_EQ(
        why, "No space left on device; its bytes 1-100 are new (not put back: Input/output error)");
    EXPECT_EQ(loaded.file.image, scratch.Get("f"));
    EXPECT_NE(loaded.file.image, loaded.previous);
    plan = {};
}

// SIGKILL at random moments of a write: afterwards the file is exactly the
// old one or the new one, never a mix.
TEST(SaveKilled, LeavesTheOldFileOrTheNewNeverAMix) {
    Scratch scratch;
    const std::string old = MakeDirectory(379);  // 32658 bytes: several pages
    const std::string path = scratch.Put("f", old);
    std::string wanted;
    {
        Loaded loaded(path);
        wanted = loaded.file.image;
    }
    ASSERT_NE(wanted, old);
    // One round: a child loads and saves; killed after delay microseconds
    // (never, when negative). Returns how long the save took.
    auto round = [&](long delay) {
        scratch.Put("f", old);
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            Loaded loaded(path);
            if (::write(ready[1], "x", 1) != 1) ::_exit(3);
            ::_exit(loaded.Save() == 0 ? 0 : 4);
        }
        char byte;
        EXPECT_EQ(::read(ready[0], &byte, 1), 1);
        const auto start = std::chrono::steady_clock::now();
        if (delay >= 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(delay));
            ::kill(child, SIGKILL);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(ready[0]);
        ::close(ready[1]);
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now() - start)
            .count();
    };
    const long whole = round(-1);
    ASSERT_EQ(scratch.Get("f"), wanted);
    std::mt19937 random(7);
    int olds = 0, news = 0;
    for (int i = 0; i < 300; ++i) {
        round(static_cast<long>(random() % static_cast<unsigned long>(whole * 12 / 10 + 1)));
        const std::string now = scratch.Get("f");
        ASSERT_TRUE(now == old || now == wanted) << "round " << i << ": torn";
        (now == old ? olds : news)++;
        // A named temporary file of a killed write may stay; it is not the file.
        for (const auto& entry : std::filesystem::directory_iterator(scratch.Root())) {
            if (entry.path().filename() != "f") std::filesystem::remove(entry.path());
        }
    }
    RecordProperty("old", olds);
    RecordProperty("new", news);
    // Killed before the new file took the name, and after: both were seen.
    EXPECT_GT(olds, 0);
    EXPECT_GT(news, 0);
}

struct stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// The inode flags chattr sets stay with the file; where one cannot be
// given to a new file, the file is written in place and keeps them.
TEST(SaveKeeps, InodeFlags) {
    Scratch scratch;
    const std::string path = scratch.Put("f", MakeDirectory(6));
    const int wanted = FS_NODUMP_FL | FS_NOATIME_FL;
    auto flagsOf = [&] {
        const base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        int flags = 0;
        return ::ioctl(fd.Get(), FS_IOC_GETFLAGS, &flags) == 0 ? flags : -1;
    };
    {
        const base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        int flags = 0;
        if (::ioctl(fd.Get(), FS_IOC_GETFLAGS, &flags) != 0) GTEST_SKIP() << "no inode flags here";
        flags |= wanted;
        if (::ioctl(fd.Get(), FS_IOC_SETFLAGS, &flags) != 0) GTEST_SKIP() << "flags not settable";
    }
    for (const bool refused : {false, true}) {
        plan = {};
        if (refused) plan.steps = {{FaultPoint::kCopyFlags, EPERM}};
        const directory::HooksOverride calls({FaultyWrite, FaultyStep});
        const ino_t before = InodeOf(path);
        Loaded loaded(path);
        EXPECT_EQ(loaded.Save(), 0);
        EXPECT_EQ(scratch.Get("f"), loaded.file.image);
        EXPECT_EQ(InodeOf(path) == before, refused);
        EXPECT_EQ(flagsOf() & wanted, wanted) << refused;
    }
    EXPECT_EQ(EntriesIn(scratch.Root()), 1u);
}

// A folder that keeps every name (chattr +a) would keep the new file's
// too: the file is written in place, also where the folder is held only
// to find names in (one the user may not read).
TEST(SaveKeeps, AppendOnlyFolderTakesTheWriteInPlace) {
    Scratch scratch;
    const std::string path = scratch.Put("f", MakeDirectory(6));
    const base::UniqueFd folder(::open(scratch.Root().c_str(), O_RDONLY | O_DIRECTORY));
    int flags = 0;
    if (::ioctl(folder.Get(), FS_IOC_GETFLAGS, &flags) != 0) GTEST_SKIP() << "no inode flags here";
    flags |= FS_APPEND_FL;
    if (::ioctl(folder.Get(), FS_IOC_SETFLAGS, &flags) != 0) GTEST_SKIP() << "needs root";
    for (const bool unreadable : {false, true}) {
        plan = {};
        if (unreadable) plan.steps = {{FaultPoint::kOpenFolder, EACCES}};
        const directory::HooksOverride calls({FaultyWrite, FaultyStep});
        const ino_t before = InodeOf(path);
        Loaded loaded(path);
        EXPECT_EQ(loaded.Save(), 0) << unreadable;
        EXPECT_EQ(InodeOf(path), before) << unreadable;
        EXPECT_EQ(scratch.Get("f"), loaded.file.image) << unreadable;
        EXPECT_EQ(EntriesIn(scratch.Root()), 1u) << unreadable;
    }
    flags &= ~FS_APPEND_FL;
    ::ioctl(folder.Get(), FS_IOC_SETFLAGS, &flags);
}

// File capabilities, which the kernel drops when a file is written: the new
// file is given them, and the file written in place (a second hard link)
// gets them back.
TEST(SaveKeeps, Capabilities) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to set capabilities";
    // Version 2, effective: CAP_NET_RAW (13) permitted.
    const unsigned char raw[20] = {0x01, 0, 0, 0x02, 0, 0x20, 0, 0};
    const std::string caps(reinterpret_cast<const char*>(raw), sizeof raw);
    for (const bool inPlace : {false, true}) {
        Scratch scratch;
        const std::string path = scratch.Put("f", MakeDirectory(6));
        if (inPlace) {
            ASSERT_EQ(::link(path.c_str(), scratch.Path("second").c_str()), 0);
        }
        if (::setxattr(path.c_str(), "security.capability", caps.data(), caps.size(), 0) != 0) {
            GTEST_SKIP() << "no file capabilities here";
        }
        const ino_t before = InodeOf(path);
        {
            Loaded loaded(path);
            EXPECT_EQ(loaded.Save(), 0);
            EXPECT_EQ(scratch.Get("f"), loaded.file.image);
        }
        EXPECT_EQ(InodeOf(path) == before, inPlace);
        std::string now(64, '\0');
        const ssize_t length =
            ::getxattr(path.c_str(), "security.capability", now.data(), now.size());
        now.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
        EXPECT_EQ(now, caps) << inPlace;
    }
}

TEST(SaveKeeps, ModeOwnerAndExtendedAttributes) {
    Scratch scratch;
    const std::string path = scratch.Put("f", MakeDirectory(6));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const bool owned = ::getuid() == 0 && ::chown(path.c_str(), 65534, 65534) == 0;
    const bool xattr = ::setxattr(path.c_str(), "user.maldrex", "kept", 4, 0) == 0;
    const ino_t before = StatOf(path).st_ino;
    {
        Loaded loaded(path);
        EXPECT_EQ(loaded.Save(), 0);
        EXPECT_EQ(scratch.Get("f"), loaded.file.image);
    }
    const struct stat after = StatOf(path);
    EXPECT_NE(after.st_ino, before) << "written through a new file";
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    if (owned) {
        EXPECT_EQ(after.st_uid, 65534u);
        EXPECT_EQ(after.st_gid, 65534u);
    }
    if (xattr) {
        char value[16] = {};
        EXPECT_EQ(::getxattr(path.c_str(), "user.maldrex", value, sizeof value), 4);
        EXPECT_STREQ(value, "kept");
    }
}

// Two programs write the same file in one window: the one that finds it
// locked waits a little, then writes nothing; once the first has written,
// the second finds a file it did not load. Never both succeed.
TEST(SaveChecks, TwoWritersInOneWindowNeverBothSucceed) {
    TwoLoaded two;
    Scratch& scratch = two.scratch;
    Loaded& first = two.first;
    Loaded& second = two.second;
    int inside = -1;
    bool entered = false;
    plan = {};
    plan.before = [&](FaultPoint step) {
        if (step != FaultPoint::kSyncNew || std::exchange(entered, true)) return;
        inside = second.Save();
    };
    directory::TestHooks calls{FaultyWrite, FaultyStep};
    calls.lockPatienceMs = 100;
    {
        const directory::HooksOverride override(calls);
        EXPECT_EQ(first.Save(), 0);
    }
    plan = {};
    EXPECT_EQ(inside, 75) << "locked";
    EXPECT_EQ(scratch.Get("f"), first.file.image);
    EXPECT_EQ(second.Save(), 75) << "changed";
    EXPECT_EQ(scratch.Get("f"), first.file.image);
    EXPECT_EQ(EntriesIn(scratch.Root()), 1u);
}

// A lock that another program lets go of within the wait only delays the write.
TEST(SaveChecks, LockReleasedInTimeIsWaitedFor) {
    Scratch scratch;
    const std::string path = scratch.Put("f", MakeDirectory(6));
    Loaded loaded(path);
    const base::UniqueFd other(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(other.Get(), F_OFD_SETLK, &lock), 0);
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        struct flock unlock = lock;
        unlock.l_type = F_UNLCK;
        ::fcntl(other.Get(), F_OFD_SETLK, &unlock);
    });
    EXPECT_EQ(loaded.Save(), 0);
    release.join();
    EXPECT_EQ(scratch.Get("f"), loaded.file.image);
}

// An ACL as setfacl writes it: the version, then (tag, permissions, id)
// entries in tag order.
std::string Acl(std::initializer_list<std::array<unsigned, 3>> entries) {
    std::string bytes;
    const auto put = [&](unsigned value, int size) {
        for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(2, 4);
    for (const auto& [tag, permissions, id] : entries) {
        put(tag, 2);
        put(permissions, 2);
        put(id, 4);
    }
    return bytes;
}

// The new file has exactly the old one's access ACL: none where it had
// none, whatever the folder's default ACL would give it.
TEST(SaveKeeps, AccessAclExactly) {
    constexpr unsigned kAny = 0xFFFFFFFF;
    const std::string inherited =
        Acl({{0x01, 7, kAny}, {0x02, 6, 65534}, {0x04, 5, kAny}, {0x10, 7, kAny}, {0x20, 5, kAny}});
    const std::string own =
        Acl({{0x01, 6, kAny}, {0x02, 4, 4242}, {0x04, 4, kAny}, {0x10, 4, kAny}, {0x20, 0, kAny}});
    for (const bool hasAcl : {false, true}) {
        Scratch scratch;
        const std::string path = scratch.Put("f", MakeDirectory(6));
        ASSERT_EQ(::chmod(path.c_str(), hasAcl ? 0640 : 0664), 0);
        if (hasAcl &&
            ::setxattr(path.c_str(), "system.posix_acl_access", own.data(), own.size(), 0) != 0) {
            GTEST_SKIP() << "no ACLs here";
        }
        if (::setxattr(scratch.Root().c_str(), "system.posix_acl_default", inherited.data(),
                       inherited.size(), 0) != 0) {
            GTEST_SKIP() << "no default ACLs here";
        }
        const ino_t before = InodeOf(path);
        {
            Loaded loaded(path);
            EXPECT_EQ(loaded.Save(), 0);
        }
        EXPECT_NE(InodeOf(path), before) << "written through a new file";
        std::string acl(256, '\0');
        const ssize_t size =
            ::getxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size());
        if (hasAcl) {
            ASSERT_GT(size, 0);
            EXPECT_EQ(acl.substr(0, static_cast<std::size_t>(size)), own);
        } else {
            EXPECT_EQ(size, -1);
            EXPECT_EQ(errno, ENODATA);
        }
        EXPECT_EQ(StatOf(path).st_mode & 07777, hasAcl ? 0640u : 0664u);
    }
}

TEST(SaveKeeps, SymlinkStaysASymlinkToTheWrittenFile) {
    Scratch scratch;
    const std::string target = scratch.Put("target", MakeDirectory(6));
    ASSERT_EQ(::symlink("target", scratch.Path("link").c_str()), 0);
    std::string image;
    {
        Loaded loaded(scratch.Path("link"));
        EXPECT_EQ(loaded.Save(), 0);
        image = loaded.file.image;
    }
    EXPECT_TRUE(S_ISLNK(StatOf(scratch.Path("link")).st_mode));
    EXPECT_EQ(scratch.Get("target"), image);
}

TEST(SaveKeeps, HardLinksStayOneFile) {
    Scratch scratch;
    const std::string path = scratch.Put("f", MakeDirectory(6));
    ASSERT_EQ(::link(path.c_str(), scratch.Path("other name").c_str()), 0);
    const ino_t before = StatOf(path).st_ino;
    std::string image;
    {
        Loaded loaded(path);
        EXPECT_EQ(loaded.Save(), 0);
        image = loaded.file.image;
    }
    EXPECT_EQ(StatOf(path).st_ino, before) << "written in place";
    EXPECT_EQ(scratch.Get("other name"), image);
}

TEST(SaveKeeps, FolderThatCannotBeWrittenTakesTheWriteInPlace) {
    Scratch scratch;
    const std::string path = scratch.Put("f", MakeDirectory(6));
    // As root the file is given to the user the write runs as; any other
    // user owns it already.
    if (::getuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod(scratch.Root().c_str(), 0555), 0);
    const ino_t before = StatOf(path).st_ino;
    const int status = testing_support::RunAsNobody([&] {
        Loaded loaded(path);
        return loaded.Save();
    });
    EXPECT_EQ(::chmod(scratch.Root().c_str(), 0755), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(StatOf(path).st_ino, before);
    const std::string after = scratch.Get("f");
    const std::string original = MakeDirectory(6);
    EXPECT_EQ(after.size(), original.size());
    EXPECT_EQ(after.substr(64, 86), original.substr(64 + 86 * 5, 86));
}

}  // namespace
