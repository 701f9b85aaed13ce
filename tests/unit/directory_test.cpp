#include "directory/directory.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>
#include <functional>
#include <vector>

#include "directory/file_access.hpp"
#include "base/error.hpp"
#include "harness.hpp"

namespace {

using directory::Directory;
using testing_support::MakeDirectory;
using testing_support::Scratch;
using testing_support::Session;

// A file of 1 to 6 bytes has no used count: Adopt refuses it, with the rest set.
Directory FromImage(const std::string& image) {
    Directory file;
    try {
        directory::Adopt(file, image);
    } catch (const base::ProgramError& error) {
        EXPECT_EQ(error.code, 5);
        EXPECT_LE(image.size(), 6u);
    }
    directory::Split(file);
    return file;
}

int CodeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const base::ProgramError& error) {
        return error.code;
    }
    return 0;
}

TEST(EntryTable, SplitThenJoinLeavesTheImageAsItWas) {
    for (int length : {7, 64, 65, 64 + 86, 64 + 86 * 3, 64 + 86 * 3 + 40, 32700}) {
        std::string image(static_cast<std::size_t>(length), '\0');
        for (int i = 0; i < length; ++i)
            image[static_cast<std::size_t>(i)] = static_cast<char>(i * 31 + 7);
        Directory file = FromImage(image);
        directory::Join(file);
        EXPECT_EQ(file.image, image) << length;
    }
}

TEST(EntryTable, SlotsAndRecordCount) {
    struct Case {
        long length;
        int slots;     // entries cut from the file
        int lastSize;  // bytes of the last one
        float records;
    };
    const Case cases[] = {
        {64, 0, 0, 0.0f},
        {3, 0, 0, -61.0f / 86.0f},
        {64 + 86 * 5, 5, 86, 5.0f},
        {64 + 86 * 5 + 10, 6, 10, (64.0f + 86 * 5 + 10 - 64) / 86.0f},
        {32700, 380, 42, 32636.0f / 86.0f},
    };
    for (const Case& c : cases) {
        Directory file = FromImage(std::string(static_cast<std::size_t>(c.length), 'e'));
        EXPECT_FLOAT_EQ(file.recordCount, c.records) << c.length;
        EXPECT_GE(file.entries.size(), 381u);
        int slots = 0;
        while (slots + 1 < static_cast<int>(file.entries.size()) &&
               !file.entries[slots + 1].empty())
            ++slots;
        EXPECT_EQ(slots, c.slots) << c.length;
        if (c.slots > 0) {
            EXPECT_EQ(file.entries[c.slots].size(), static_cast<std::size_t>(c.lastSize));
        }
    }
    EXPECT_NEAR(directory::RecordCount(32700), 379.488f, 0.001f);
    EXPECT_GT(381.0f - 1, directory::RecordCount(32700));  // slot 380 is never shown
}

TEST(EntryTable, JoinKeepsTheHeaderAndCutsToTheSlot) {
    const std::string image = MakeDirectory(3, 3, 40);
    Directory file = FromImage(image);
    file.entries[0] = std::string(86, 'H');       // not a slot: must never reach the header
    std::swap(file.entries[1], file.entries[4]);  // a 40-byte entry into a whole slot
    directory::Join(file);
    EXPECT_EQ(file.image.size(), image.size());
    EXPECT_EQ(file.image.substr(0, 64), image.substr(0, 64));
    // The short entry replaced only its own 40 bytes; the rest of slot 1 stayed.
    EXPECT_EQ(file.image.substr(64, 40), image.substr(64 + 86 * 3, 40));
    EXPECT_EQ(file.image.substr(104, 46), image.substr(104, 46));
    // The whole entry in the short slot was cut to the slot's 40 bytes.
    EXPECT_EQ(file.image.substr(64 + 86 * 3), image.substr(64, 40));
}

TEST(FileNames, RefusedNames) {
    for (const char* bad : {"A*", "A?", "A\"B", "A+B", "A,B", "A;B", "A<B", "A=B", "A>B", "A[B",
                            "A]B", "A|B", "A\x01", "AB:C", ":AB"}) {
        EXPECT_EQ(directory::NameError(bad), 64) << bad;
    }
    EXPECT_EQ(directory::NameError(std::string(130, 'A')), 64);
    EXPECT_EQ(directory::NameError(std::string(129, 'A')), 0);
    EXPECT_EQ(directory::NameError("C:VORNA.FON"), 0);
    EXPECT_EQ(directory::NameError("dir/sub dir/vorna.fon"), 0);
    EXPECT_EQ(directory::NameError(""), 52);
}

TEST(FileNames, ErrnoCodes) {
    struct Case {
        int error, code;
    };
    const Case cases[] = {{ENOENT, 53}, {ENOTDIR, 76},      {EACCES, 70}, {EPERM, 70},
                          {EROFS, 75},  {EBADF, 75},        {ENOSPC, 61}, {EDQUOT, 61},
                          {EIO, 57},    {ENAMETOOLONG, 64}, {ENOMEM, 7},  {EXDEV, 57}};
    for (const Case& c : cases) EXPECT_EQ(directory::CodeForErrno(c.error), c.code) << c.error;
}

TEST(FileNames, UpperCasedNameFindsTheFileWhateverItsCase) {
    Scratch scratch;
    ::mkdir(scratch.Path("Sub").c_str(), 0755);
    const std::string real = scratch.Put("Sub/Mixed.Fon", MakeDirectory(2));
    const std::string typed = scratch.Path("sub/mixed.fon");
    std::string upper = typed;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(directory::ResolvePath(typed, upper), real);
    // The name as typed wins when it names a file.
    EXPECT_EQ(directory::ResolvePath(real, upper), real);
}

TEST(FileOpen, OnlyRegularFilesAndNothingBlocks) {
    Scratch scratch;
    ::mkfifo(scratch.Path("fifo").c_str(), 0644);
    ::mkdir(scratch.Path("folder").c_str(), 0755);
    ::symlink("nowhere", scratch.Path("dangling").c_str());
    ::symlink("loop", scratch.Path("loop").c_str());
    for (const std::string& path :
         {scratch.Path("fifo"), scratch.Path("folder"), std::string("/dev/null"),
          scratch.Path("dangling"), scratch.Path("loop"), scratch.Path("missing"),
          scratch.Path("missing/deeper")}) {
        EXPECT_NE(CodeOf([&] { directory::Measure(path); }), 0) << path;
    }
    EXPECT_EQ(CodeOf([&] { directory::Measure(scratch.Path("missing")); }), 53);
    EXPECT_EQ(CodeOf([&] { directory::Measure(scratch.Path("no-folder/file")); }), 76);
    EXPECT_EQ(CodeOf([&] { directory::Measure(scratch.Path("fifo")); }), 75);
    const std::string good = scratch.Put("good", MakeDirectory(2));
    EXPECT_EQ(directory::Measure(good), 64 + 86 * 2);
}

TEST(FileLoad, ChangedLengthSinceMeasuringIsRefused) {
    Scratch scratch;
    Directory file;
    file.path = scratch.Put("f", MakeDirectory(3));
    file.fileLength = directory::Measure(file.path);
    scratch.Put("f", MakeDirectory(2));
    EXPECT_EQ(CodeOf([&] { directory::Load(file); }), 57);
    directory::CloseAll(file);
}

TEST(FileLoad, ReadOnlyFileLoadsAndRefusesTheWrite) {
    Scratch scratch;
    const std::string path = scratch.Put("ro.fon", MakeDirectory(3));
    ::chmod(path.c_str(), 0444);
    const int status = testing_support::RunAsNobody([&] {
        Directory file;
        file.path = path;
        file.fileLength = directory::Measure(path);
        directory::Load(file);
        if (!file.readOnly || file.usedCount != 3) return 1;
        return CodeOf([&] { directory::Save(file, file.image); }) == 75 ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
}

// A pwrite that the tests steer.
struct FaultPlan {
    std::vector<ssize_t> steps;  // per call: >0 write that many at most, <0 fail with -errno
    std::size_t next = 0;
    int syncError = 0;
    bool synced = false;
};
FaultPlan plan;

ssize_t FaultyWrite(int fd, const void* buffer, size_t count, off_t offset) {
    if (plan.next < plan.steps.size()) {
        const ssize_t step = plan.steps[plan.next++];
        if (step < 0) {
            errno = static_cast<int>(-step);
            return -1;
        }
        count = std::min(count, static_cast<size_t>(step));
    }
    return ::pwrite(fd, buffer, count, offset);
}

int FaultySync(int fd) {
    if (plan.syncError != 0) {
        errno = plan.syncError;
        return -1;
    }
    plan.synced = true;
    return ::fdatasync(fd);
}

// Every way of writing: a new file put in place of the old (made unnamed,
// or named from the start), and (for a file with a second hard link) the
// write in place.
enum class Way { kNewFile, kNamedNewFile, kInPlace };

class SaveFaults : public ::testing::TestWithParam<Way> {
  protected:
    void TearDown() override { plan = {}; }

    // Loads a file, reverses its entries and saves; returns the error code.
    int SaveReversed(std::string& before, std::string& after) {
        before = MakeDirectory(6);
        const std::string path = scratch_.Put("f", before);
        if (InPlace()) ::link(path.c_str(), scratch_.Path("second link").c_str());
        Directory file;
        file.path = path;
        file.fileLength = directory::Measure(path);
        directory::Load(file);
        directory::Split(file);
        const std::string previous = file.image;
        std::reverse(file.entries.begin() + 1, file.entries.begin() + 7);
        directory::Join(file);
        const int code = CodeOf([&] { directory::Save(file, previous); });
        directory::CloseAll(file);
        after = scratch_.Get("f");
        return code;
    }

    // Nothing but the file (and its second link) is left in the folder.
    void ExpectNoLeftovers() {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(scratch_.Root())) {
            (void)entry;
            ++count;
        }
        EXPECT_EQ(count, InPlace() ? 2u : 1u);
    }

    bool InPlace() const { return GetParam() == Way::kInPlace; }

    Scratch scratch_;
    directory::WriteCallsOverride calls_{
        {FaultyWrite, FaultySync, GetParam() != Way::kNamedNewFile}};
};

INSTANTIATE_TEST_SUITE_P(EveryWay, SaveFaults,
                         ::testing::Values(Way::kNewFile, Way::kNamedNewFile, Way::kInPlace),
                         [](const auto& p) {
                             return p.param == Way::kInPlace        ? "InPlace"
                                    : p.param == Way::kNamedNewFile ? "NamedNewFile"
                                                                    : "NewFile";
                         });

TEST_P(SaveFaults, ShortWritesAndInterruptionsStillWriteEverything) {
    plan.steps = {100, -EINTR, 1, -EINTR, 7, 0 + 50};
    std::string before, after;
    EXPECT_EQ(SaveReversed(before, after), 0);
    EXPECT_TRUE(plan.synced);
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(after.substr(0, 64), before.substr(0, 64));
    EXPECT_EQ(after.substr(64, 86), before.substr(64 + 86 * 5, 86));
    ExpectNoLeftovers();
}

TEST_P(SaveFaults, FailuresGiveTheirCodesAndLeaveTheFileAsItWas) {
    struct Case {
        std::vector<ssize_t> steps;
        int syncError;
        int code;
    };
    const std::vector<Case> cases = {
        {{-ENOSPC}, 0, 61},      {{-EIO}, 0, 57}, {{-EDQUOT}, 0, 61}, {{-EFBIG}, 0, 61},
        {{200, -ENOSPC}, 0, 61},  // part written, then full: the old bytes go back
        {{}, EIO, 57},
    };
    for (const Case& c : cases) {
        plan = {};
        plan.steps = c.steps;
        plan.syncError = c.syncError;
        std::string before, after;
        EXPECT_EQ(SaveReversed(before, after), c.code);
        // A failed sync in place leaves the new bytes, which are whole.
        if (c.syncError == 0 || !InPlace()) {
            EXPECT_EQ(after, before);
        }
        ExpectNoLeftovers();
        if (InPlace()) ::unlink(scratch_.Path("second link").c_str());
    }
}

volatile sig_atomic_t termSeen = 0;
volatile sig_atomic_t syncedWhenSeen = 0;

TEST_P(SaveFaults, SignalWaitsUntilTheWriteAndSyncAreDone) {
    struct sigaction action {
    }, old{};
    action.sa_handler = [](int) {
        termSeen = 1;
        syncedWhenSeen = plan.synced ? 1 : 0;
    };
    ::sigaction(SIGTERM, &action, &old);
    plan.steps = {10, 10};
    directory::WriteCallsOverride raising({[](int fd, const void* b, size_t n, off_t o) {
                                               ::raise(SIGTERM);  // in the middle of the write
                                               return FaultyWrite(fd, b, n, o);
                                           },
                                           FaultySync, GetParam() != Way::kNamedNewFile});
    std::string before, after;
    EXPECT_EQ(SaveReversed(before, after), 0);
    ::sigaction(SIGTERM, &old, nullptr);
    EXPECT_TRUE(termSeen);
    EXPECT_TRUE(syncedWhenSeen);
}

// The start-up path through the whole program, one row per file.
TEST(StartUp, FileLengthsAndReports) {
    struct Case {
        const char* name;
        long length;  // -1: no file
        int exitCode;
        std::string text;  // what the program wrote as plain text, or the report
        bool fullScreen;
    };
    const std::vector<Case> cases = {
        {"missing", -1, 1, "\n File not found!\n Use:  MALDREX [(path)filename] \n", false},
        {"empty", 0, 1, "\n Error 5 at 100 \n", false},
        {"three bytes", 3, 1, "\n Error 5 at 100 \n", false},
        {"six bytes", 6, 1, "\n Error 5 at 100 \n", false},
        {"seven bytes", 7, -1, "\n", true},
        {"header only", 64, -1, "\n", true},
        {"largest", 32700, -1, "\n", true},
        {"too big", 32701, 1, "\n File is too big to process. Sorry!\n", false},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        if (c.length >= 0) {
            std::string bytes(static_cast<std::size_t>(c.length), 'x');
            if (c.length > 6) bytes[6] = 2;
            scratch.Put("vorna.fon", bytes);
        }
        Session session;
        session.device.Type("q");
        session.Run(scratch.Path("vorna.fon"));
        EXPECT_EQ(session.device.lineText, c.text) << c.name;
        EXPECT_EQ(session.device.fullScreen, c.fullScreen) << c.name;
        if (c.exitCode >= 0) {
            EXPECT_TRUE(session.ended) << c.name;
            EXPECT_EQ(session.result.exitCode, c.exitCode) << c.name;
        } else {
            EXPECT_EQ(session.result.exitCode, 0) << c.name;
        }
    }
}

TEST(StartUp, NamesFromTheTail) {
    Scratch scratch;
    scratch.Put("my.fon", MakeDirectory(2));
    ASSERT_EQ(::chdir(scratch.Root().c_str()), 0);
    {
        Session session;
        session.Run(" my.fon");
        EXPECT_FALSE(session.ended);
        EXPECT_EQ(session.Row(24).substr(29, 6), "MY.FON");
    }
    {
        // A tail of blanks only opens the default name, here found in lower case.
        scratch.Put("vorna.fon", MakeDirectory(3));
        Session session;
        session.Run("   ");
        EXPECT_NE(session.Row(24).find("VORNA.FON"), std::string::npos);
        EXPECT_NE(session.Row(24).find(" 3 Records"), std::string::npos);
    }
    {
        Session session;
        session.Run("no*such");
        EXPECT_EQ(session.result.report, " File not found!\n Use:  MALDREX [(path)filename] \n");
    }
    ASSERT_EQ(::chdir("/"), 0);
}

TEST(StartUp, LaterFailureIsReportedOverTheScreen) {
    Scratch scratch;
    const std::string path = scratch.Put("f.fon", MakeDirectory(3));
    directory::WriteCallsOverride full({[](int, const void*, size_t, off_t) -> ssize_t {
                                            errno = ENOSPC;
                                            return -1;
                                        },
                                        ::fdatasync});
    Session session;
    session.device.Type("sw");
    session.Run(path);
    EXPECT_TRUE(session.ended);
    EXPECT_EQ(session.result.exitCode, 1);
    EXPECT_EQ(session.result.report, " Error 61 at 5000 \n");
    EXPECT_EQ(scratch.Get("f.fon"), MakeDirectory(3));
}



namespace saving {

// A file loaded, its entries reversed in memory, ready to save.
struct Loaded {
    Directory file;
    std::string previous;

    explicit Loaded(const std::string& path) {
        file.path = path;
        file.fileLength = directory::Measure(path);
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
        return CodeOf([&] { directory::Save(file, previous); });
    }
};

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
        {"truncated",
         [](const Scratch& s, const std::string& original) { s.Put("f", original.substr(0, 150)); }},
        {"appended", [](const Scratch& s,
                        const std::string& original) { s.Put("f", original + "more"); }},
        {"replaced",
         [](const Scratch& s, const std::string& original) {
             s.Put("new", original);
             ::rename(s.Path("new").c_str(), s.Path("f").c_str());
         }},
        {"deleted", [](const Scratch& s, const std::string&) { ::unlink(s.Path("f").c_str()); }},
        {"replaced by a folder",
         [](const Scratch& s, const std::string&) {
             ::unlink(s.Path("f").c_str());
             ::mkdir(s.Path("f").c_str(), 0755);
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
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(scratch.Root())) {
            ++count;
        }
        EXPECT_LE(count, 1u) << c.name << ": a temporary file was left";
    }
}

// Two instances on one file: the later write does not undo the earlier.
TEST(SaveChecks, SecondInstanceDoesNotUndoTheFirst) {
    Scratch scratch;
    const std::string path = scratch.Put("f", MakeDirectory(6));
    Loaded first(path);
    Loaded second(path);
    std::swap(second.file.entries[1], second.file.entries[2]);
    directory::Join(second.file);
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
}

struct stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

TEST(SaveKeeps, ModeOwnerAndExtendedAttributes) {
    Scratch scratch;
    const std::string path = scratch.Put("f", MakeDirectory(6));
    ::chmod(path.c_str(), 0640);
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

TEST(SaveKeeps, SymlinkStaysASymlinkToTheWrittenFile) {
    Scratch scratch;
    const std::string target = scratch.Put("target", MakeDirectory(6));
    ::symlink("target", scratch.Path("link").c_str());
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
    ::link(path.c_str(), scratch.Path("other name").c_str());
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
    ::chown(path.c_str(), 65534, 65534);
    ::chmod(scratch.Root().c_str(), 0555);
    const ino_t before = StatOf(path).st_ino;
    const int status = testing_support::RunAsNobody([&] {
        Loaded loaded(path);
        return loaded.Save();
    });
    ::chmod(scratch.Root().c_str(), 0755);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(StatOf(path).st_ino, before);
    const std::string after = scratch.Get("f");
    const std::string original = MakeDirectory(6);
    EXPECT_EQ(after.size(), original.size());
    EXPECT_EQ(after.substr(64, 86), original.substr(64 + 86 * 5, 86));
}

}  // namespace saving

}  // namespace
