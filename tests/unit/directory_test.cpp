// SPDX-License-Identifier: MIT
#include "directory/directory.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "base/error.hpp"
#include "directory/file_access.hpp"
#include "directory/save.hpp"
#include "directory/test_hooks.hpp"
#include "harness.hpp"

namespace {

using directory::Directory;
using testing_support::CodeOf;
using testing_support::MakeDirectory;
using testing_support::Scratch;
using testing_support::Session;

// A file of 1 to 6 bytes has no used count: Adopt refuses it, with the rest set.
Directory FromImage(const std::string& image) {
    // Split runs even when Adopt has refused the image, so a test can look at the slots and the
    // record count of a three-byte file too.
    Directory file;
    try {
        directory::Adopt(file, image);
    } catch (const base::ProgramError& error) {
        // A refusal passes only as code 5 and only for an image of at most 6 bytes; a ProgramError
        // for a longer image fails the test that asked for it.
        EXPECT_EQ(error.code, 5);
        EXPECT_LE(image.size(), 6u);
    }
    directory::Split(file);
    return file;
}

TEST(EntryTable, SplitThenJoinLeavesTheImageAsItWas) {
    // The lengths sit on the edges of the layout: 7 is the shortest with a used count, 64 the
    // header alone, 65 one byte of slot 1, 64 + 86 exactly one slot, and + 40 a short last slot.
    // 32700 is 379 whole slots and one of 42 bytes, since 32636 = 379 * 86 + 42.
    for (int length : {7, 64, 65, 64 + 86, 64 + 86 * 3, 64 + 86 * 3 + 40, 32700}) {
        std::string image(static_cast<std::size_t>(length), '\0');
        // Neighbouring slots get different bytes, as 86 * 31 is 106 modulo 256, so an entry
        // written back one slot off would change the image.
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
    // The record count is (length - 64) / 86, neither rounded nor held at zero: 3 bytes give -61 /
    // 86, and 504 bytes give 440 / 86, about 5.12, while the slots cut are 6 because the last 10
    // bytes make a short one.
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
        // The table has this size even for the 3-byte image, so index 380, the last slot of the
        // largest file, can be read whatever the length.
        EXPECT_GE(file.entries.size(), 381u);
        int slots = 0;
        // Counting starts at index 1 because entry 0 is not a slot, and ends at the first empty
        // entry. The images are filled with 'e', so a slot cut from the file is not empty; the
        // size test keeps the look ahead inside the table.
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
    // Three whole slots and a fourth of only 40 bytes, which starts at 64 + 86 * 3 = 322 and ends
    // the image.
    const std::string image = MakeDirectory(3, 3, 40);
    Directory file = FromImage(image);
    file.entries[0] = std::string(86, 'H');       // not a slot: must never reach the header
    std::swap(file.entries[1], file.entries[4]);  // a 40-byte entry into a whole slot
    directory::Join(file);
    EXPECT_EQ(file.image.size(), image.size());
    EXPECT_EQ(file.image.substr(0, 64), image.substr(0, 64));
    // The short entry replaced only its own 40 bytes; the rest of slot 1 stayed.
    EXPECT_EQ(file.image.substr(64, 40), image.substr(64 + 86 * 3, 40));
    // Slot 1 covers bytes 64 to 149. The short entry ends at 64 + 40 = 104, which leaves 86 - 40 =
    // 46 old bytes.
    EXPECT_EQ(file.image.substr(104, 46), image.substr(104, 46));
    // The whole entry in the short slot was cut to the slot's 40 bytes.
    EXPECT_EQ(file.image.substr(64 + 86 * 3), image.substr(64, 40));
}

// The length Open measures for path.
long Measure(const std::string& path) {
    Directory file;
    file.typedName = path;
    directory::Open(file);
    return file.fileLength;
}

// Every name Linux can open opens: brackets, commas, colons, control
// bytes, invalid UTF-8, long paths. Only the empty name is refused before it
// is tried, and a name Linux finds too long is error 64.
TEST(FileNames, EveryNameLinuxOpensOpens) {
    Scratch scratch;
    std::string deep = scratch.Root();
    // mkdir makes one level at a time, so the path grows by 21 characters a step, and each folder
    // exists before the next is made in it.
    while (deep.size() < 200) {
        deep += "/" + std::string(20, 'd');
        ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
    }
    for (const std::string& name :
         {std::string("Games [DOS]"), std::string("a+b,c;d=e"), std::string("C:VORNA.FON"),
          std::string("T\xC3\xA9l\xC3\xA9"
                      "chargements"),
          std::string("bad\xFF\xC3("), std::string("tab\there"), std::string("*?<>|\"")}) {
        const std::string path = scratch.Put(name, MakeDirectory(2));
        EXPECT_EQ(directory::NameError(path), 0) << name;
        EXPECT_EQ(Measure(path), 64 + 86 * 2) << name;
    }
    // Put takes a name below the scratch folder, so the root and its slash are cut off the front
    // of deep again.
    const std::string longPath =
        scratch.Put(deep.substr(scratch.Root().size() + 1) + "/V.FON", MakeDirectory(2));
    EXPECT_GT(longPath.size(), 200u);
    EXPECT_EQ(Measure(longPath), 64 + 86 * 2);
    // Linux allows 255 bytes in one part of a path; 300 give ENAMETOOLONG, which is code 64 in the
    // table of the next test.
    EXPECT_EQ(CodeOf([&] { Measure(scratch.Path(std::string(300, 'n'))); }), 64);
    EXPECT_EQ(directory::NameError(""), 52);
}

TEST(FileNames, ErrnoCodes) {
    struct Case {
        int error, code;
    };
    // Several causes share a code, as ENOSPC and EDQUOT do with 61, so code that sees only the
    // number cannot tell them apart.
    const Case cases[] = {{ENOENT, 53}, {ENOTDIR, 76},      {EACCES, 70}, {EPERM, 70},
                          {EROFS, 75},  {EBADF, 75},        {ENOSPC, 61}, {EDQUOT, 61},
                          {EIO, 57},    {ENAMETOOLONG, 64}, {ENOMEM, 7},  {EXDEV, 57}};
    for (const Case& c : cases) EXPECT_EQ(directory::CodeForErrno(c.error), c.code) << c.error;
}

TEST(FileNames, UpperCasedNameFindsTheFileWhateverItsCase) {
    Scratch scratch;
    ASSERT_EQ(::mkdir(scratch.Path("Sub").c_str(), 0755), 0);
    scratch.Put("Sub/Mixed.Fon", MakeDirectory(2));
    const std::string typed = scratch.Path("sub/mixed.fon");
    EXPECT_EQ(Measure(typed), 64 + 86 * 2);
    // The name as typed wins when it names a file; otherwise the upper-cased
    // name spelled as it is wins over another case.
    scratch.Put("Sub/MIXED.FON", MakeDirectory(3));
    EXPECT_EQ(Measure(scratch.Path("Sub/Mixed.Fon")), 64 + 86 * 2);
    EXPECT_EQ(Measure(typed), 64 + 86 * 3);
    // A slash after the name still says it must be a folder.
    EXPECT_EQ(CodeOf([&] { Measure(scratch.Path("sub/mixed.fon/")); }), 76);
    // Two that match only when case is ignored are refused, both named.
    scratch.Put("Sub/two.fon", MakeDirectory(4));
    scratch.Put("Sub/Two.Fon", MakeDirectory(5));
    std::string why;
    try {
        Measure(scratch.Path("sub/tWo.fon"));
    } catch (const base::ProgramError& error) {
        EXPECT_EQ(error.code, 53);
        why = error.why;
    }
    EXPECT_NE(why.find("several files match when case is ignored: "), std::string::npos) << why;
}

TEST(FileOpen, OnlyRegularFilesAndNothingBlocks) {
    Scratch scratch;
    // Opening a FIFO for reading normally waits for a writer, and none comes here, so an Open that
    // blocked would hang this test.
    ASSERT_EQ(::mkfifo(scratch.Path("fifo").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir(scratch.Path("folder").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("nowhere", scratch.Path("dangling").c_str()), 0);
    // This link names itself, so following it never reaches a file.
    ASSERT_EQ(::symlink("loop", scratch.Path("loop").c_str()), 0);
    for (const std::string& path :
         {scratch.Path("fifo"), scratch.Path("folder"), std::string("/dev/null"),
          scratch.Path("dangling"), scratch.Path("loop"), scratch.Path("missing"),
          scratch.Path("missing/deeper")}) {
        EXPECT_NE(CodeOf([&] { Measure(path); }), 0) << path;
    }
    // The kernel reports ENOENT both for a missing file and for a missing folder on the way to it.
    // Open tells them apart: 53 when only the last part is missing, 76 when a folder before it is.
    EXPECT_EQ(CodeOf([&] { Measure(scratch.Path("missing")); }), 53);
    EXPECT_EQ(CodeOf([&] { Measure(scratch.Path("no-folder/file")); }), 76);
    EXPECT_EQ(CodeOf([&] { Measure(scratch.Path("fifo")); }), 75);
    const std::string good = scratch.Put("good", MakeDirectory(2));
    EXPECT_EQ(Measure(good), 64 + 86 * 2);
}

// The walk of the path, one row a layout: what opens, and what another
// user could have steered and is refused (error 70, "refused: ...").
// Rows that give parts to another user need root; as anyone else they skip.
constexpr uid_t kOther = 65534;
// FlipSub is handed only the path walked so far, so the test leaves the scratch folder here,
// before it calls Open.
std::string flipFolder;  // the folder the hook below swaps, once entered

// Swaps atk/sub for a link to the root-only folder, the moment the walk is in atk.
void FlipSub(const std::string& walked) {
    // The swap must come after atk is entered and before sub is looked up, so other folders of the
    // walk are let pass.
    if (!walked.ends_with("/atk/")) return;
    const std::string sub = flipFolder + "/atk/sub";
    ASSERT_EQ(::rename(sub.c_str(), (sub + ".old").c_str()), 0);
    ASSERT_EQ(::symlink((flipFolder + "/secret").c_str(), sub.c_str()), 0);
    // lchown changes the link itself; chown would follow it and give away the secret folder.
    ASSERT_EQ(::lchown(sub.c_str(), kOther, kOther), 0);
}

// A process of the test's that has set itself up (its own mount namespace,
// a working folder) and waits there until the test is done with it.
class Helper {
  public:
    explicit Helper(const std::function<void()>& setUp) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            setUp();
            const char done = 1;
            if (::write(ready[1], &done, 1) != 1) ::_exit(1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char done = 0;
        up_ = ::read(ready[0], &done, 1) == 1;
        ::close(ready[0]);
    }
    ~Helper() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;
    // The path of what the process sees as path, through procfs.
    std::string Through(const std::string& link, const std::string& path) const {
        return "/proc/" + std::to_string(pid_) + "/" + link + path;
    }
    bool Up() const { return up_; }

  private:
    pid_t pid_ = -1;
    bool up_ = false;
};

// A mount namespace of its own, where the scratch folder's D holds another file.
bool OwnNamespaces() {
    static const bool permitted = [] {
        const pid_t child = ::fork();
        if (child == 0) ::_exit(::unshare(CLONE_NEWNS) == 0 ? 0 : 1);
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }();
    return permitted;
}

TEST(FileWalk, OpensWhatTheKernelWouldAndRefusesASteeredPath) {
    struct Case {
        const char* name;
        bool needsRoot;
        std::function<std::string(const Scratch&)> layout;  // gives the path to open
        int code;                                           // 0: opens
        const char* why = "";                               // in the reason, where refused
        bool needsNamespaces = false;                       // a mount namespace of its own
    };
    std::vector<std::unique_ptr<Helper>> helpers;
    std::vector<base::UniqueFd> held;
    // A file of two entries open here, then deleted, a file of one entry
    // planted under the name its link's text gives: the path through link.
    const auto deleted = [&](const Scratch& s, const std::string& link) {
        held.emplace_back(::open(s.Put("del.fon", MakeDirectory(2)).c_str(), O_RDONLY));
        EXPECT_EQ(::unlink(s.Path("del.fon").c_str()), 0);
        s.Put("del.fon (deleted)", MakeDirectory(1));
        return link + std::to_string(held.back().Get());
    };
    const auto chain = [](const Scratch& s, int links) {
        s.Put("real", MakeDirectory(2));
        std::string previous = "real";
        for (int n = 1; n <= links; ++n) {
            const std::string name = "l" + std::to_string(n);
            EXPECT_EQ(::symlink(previous.c_str(), s.Path(name).c_str()), 0);
            previous = name;
        }
        return s.Path(previous);
    };
    const auto owned = [](const std::string& path, uid_t owner) {
        EXPECT_EQ(::lchown(path.c_str(), owner, owner), 0) << path;
        return path;
    };
    const auto folder = [](const Scratch& s, const char* name, mode_t mode) {
        EXPECT_EQ(::mkdir(s.Path(name).c_str(), 0755), 0);
        EXPECT_EQ(::chmod(s.Path(name).c_str(), mode), 0);
        return s.Path(name);
    };
    const std::vector<Case> cases = {
        {"own link chain, relative and absolute", false,
         [&](const Scratch& s) {
             chain(s, 3);
             EXPECT_EQ(::symlink(s.Path("l3").c_str(), s.Path("abs").c_str()), 0);
             return s.Path("abs");
         },
         0},
        {"dot-dot on the held folders", false,
         [&](const Scratch& s) {
             folder(s, "sub", 0755);
             s.Put("f", MakeDirectory(2));
             return s.Path("sub/../sub/./../f");
         },
         0},
        {"forty links", false, [&](const Scratch& s) { return chain(s, 40); }, 0},
        {"forty-one links", false, [&](const Scratch& s) { return chain(s, 41); }, 57},
        {"a file with a slash after it", false,
         [&](const Scratch& s) { return s.Put("f", MakeDirectory(2)) + "/"; }, 76},
        // The links of procfs lead where the kernel says, never where their
        // text points: a deleted file's text names a sibling planted there.
        {"/proc/self/fd of a deleted file", false,
         [&](const Scratch& s) { return deleted(s, "/proc/self/fd/"); }, 0},
        {"/dev/fd of a deleted file", false,
         [&](const Scratch& s) { return deleted(s, "/dev/fd/"); }, 0},
        {"a deleted working folder", false,
         [&](const Scratch& s) {
             folder(s, "gone", 0755);
             helpers.push_back(std::make_unique<Helper>([&] {
                 if (::chdir(s.Path("gone").c_str()) != 0 || ::rmdir(s.Path("gone").c_str()) != 0)
                     ::_exit(1);
             }));
             folder(s, "gone (deleted)", 0755);
             s.Put("gone (deleted)/V.FON", MakeDirectory(2));
             return helpers.back()->Through("cwd", "/V.FON");
         },
         53},
        {"another mount namespace's root", false,
         [&](const Scratch& s) {
             folder(s, "D", 0755);
             s.Put("D/V.FON", MakeDirectory(5));
             helpers.push_back(std::make_unique<Helper>([&] {
                 if (::unshare(CLONE_NEWNS) != 0 ||
                     ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                     ::mount("none", s.Path("D").c_str(), "tmpfs", 0, nullptr) != 0) {
                     ::_exit(1);
                 }
                 s.Put("D/V.FON", MakeDirectory(2));
             }));
             EXPECT_TRUE(helpers.back()->Up());
             return helpers.back()->Through("root", s.Path("D/V.FON"));
         },
         0, "", true},
        {"another user's link in a sticky folder", true,
         [&](const Scratch& s) {
             const std::string shared = folder(s, "shared", 01777);
             s.Put("root-only", MakeDirectory(2));
             EXPECT_EQ(::symlink(s.Path("root-only").c_str(), (shared + "/link").c_str()), 0);
             return owned(shared + "/link", kOther);
         },
         70, "shared/link is another user's link in a shared folder"},
        {"the caller's link in another's sticky folder", true,
         [&](const Scratch& s) {
             owned(folder(s, "shared", 01777), kOther);
             s.Put("f", MakeDirectory(2));
             EXPECT_EQ(::symlink(s.Path("f").c_str(), s.Path("shared/link").c_str()), 0);
             return s.Path("shared/link");
         },
         70, "shared/link does not belong to the owner of"},
        {"a link in another user's folder to a root file", true,
         [&](const Scratch& s) {
             owned(folder(s, "theirs", 0755), kOther);
             s.Put("root-only", MakeDirectory(2));
             EXPECT_EQ(::symlink("../root-only", s.Path("theirs/link").c_str()), 0);
             return owned(s.Path("theirs/link"), kOther);
         },
         70, "theirs/.. does not belong to the owner of"},
        {"a user's own file in the user's folder", true,
         [&](const Scratch& s) {
             owned(folder(s, "theirs", 0755), kOther);
             return owned(s.Put("theirs/f", MakeDirectory(2)), kOther);
         },
         0},
        {"a root file in another user's folder", true,
         [&](const Scratch& s) {
             owned(folder(s, "theirs", 0755), kOther);
             return s.Put("theirs/f", MakeDirectory(2));
         },
         70, "theirs/f does not belong to the owner of"},
    };
    const bool root = ::geteuid() == 0;
    for (const Case& c : cases) {
        if (c.needsRoot && !root) continue;
        if (c.needsNamespaces && !OwnNamespaces()) continue;
        Scratch scratch;
        const std::string path = c.layout(scratch);
        Directory file;
        file.typedName = path;
        std::string why;
        int code = 0;
        try {
            directory::Open(file);
        } catch (const base::ProgramError& error) {
            code = error.code;
            why = error.why;
        }
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
        if (c.code == 0) {
            EXPECT_EQ(file.fileLength, 64 + 86 * 2) << c.name;
        } else {
            EXPECT_EQ(why.empty(), c.code != 70) << c.name;
        }
    }
    if (!root) GTEST_SKIP() << "the rows with another user's parts need root";
    if (!OwnNamespaces()) GTEST_SKIP() << "unshare(CLONE_NEWNS) is not permitted here";
}

// A folder swapped for a link between two parts of the walk leads nowhere:
// the walk goes on from the folder it holds, and the link it then meets is
// another user's way into root's folder.
TEST(FileWalk, FolderFlippedDuringTheWalkIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the folder to another user";
    Scratch scratch;
    flipFolder = scratch.Root();
    ASSERT_EQ(::mkdir(scratch.Path("secret").c_str(), 0700), 0);
    const std::string secret = scratch.Put("secret/VORNA.FON", MakeDirectory(4));
    ASSERT_EQ(::mkdir(scratch.Path("atk").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(scratch.Path("atk/sub").c_str(), 0755), 0);
    const std::string decoy = scratch.Put("atk/sub/VORNA.FON", MakeDirectory(2));
    for (const char* part : {"atk", "atk/sub", "atk/sub/VORNA.FON"}) {
        ASSERT_EQ(::chown(scratch.Path(part).c_str(), kOther, kOther), 0);
    }
    directory::TestHooks calls = directory::CurrentHooks();
    calls.enteredFolder = FlipSub;
    const directory::HooksOverride flip(calls);
    Directory file;
    file.typedName = decoy;
    EXPECT_EQ(CodeOf([&] { directory::Open(file); }), 70);
    EXPECT_EQ(file.fileLength, 0);
    EXPECT_FALSE(file.held.folder.IsOpen());
}

// A file the user may not read fails the first open: " File not found!",
// as for a file that is not there, never an error of the load.
TEST(FileOpen, UnreadableFileFailsTheFirstOpen) {
    Scratch scratch;
    // 0200 lets the owner write but not read, so the right to write alone must not get the file
    // past the first open.
    for (const mode_t mode : {0000, 0200}) {
        const std::string path = scratch.Put("f" + std::to_string(mode), MakeDirectory(2));
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        // Root can read a file whatever its mode, so the session runs as an ordinary user and its
        // verdict comes back as a number.
        const int status = testing_support::RunAsNobody([&] {
            Session session;
            session.Run(path);
            return session.result.report == " File not found!\n Use:  MALDREX [(path)filename] \n"
                       ? 0
                       : 1;
        });
        EXPECT_EQ(status, 0) << mode;
    }
}

TEST(FileLoad, ChangedLengthSinceMeasuringIsRefused) {
    Scratch scratch;
    Directory file;
    file.typedName = scratch.Put("f", MakeDirectory(3));
    directory::Open(file);
    scratch.Put("f", MakeDirectory(2));
    EXPECT_EQ(CodeOf([&] { directory::Load(file); }), 57);
    directory::CloseAll(file);
}

TEST(FileLoad, ReadOnlyFileLoadsAndRefusesTheWrite) {
    Scratch scratch;
    const std::string path = scratch.Put("ro.fon", MakeDirectory(3));
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const int status = testing_support::RunAsNobody([&] {
        Directory file;
        file.typedName = path;
        directory::Open(file);
        directory::Load(file);
        if (!file.held.writeRefused || file.usedCount != 3) return 1;
        return CodeOf([&] { directory::Save(file.held, file.image, file.image); }) == 75 ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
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
            // Byte 6 is the used count, which an 'x' would make 120. Files of 6 bytes or fewer do
            // not have that byte, hence their error 5.
            if (c.length > 6) bytes[6] = 2;
            scratch.Put("vorna.fon", bytes);
        }
        Session session;
        // The key is typed before Run, so it is already waiting if the program gets as far as the
        // full screen.
        session.device.Type("q");
        session.Run(scratch.Path("vorna.fon"));
        EXPECT_EQ(session.device.lineText, c.text) << c.name;
        EXPECT_EQ(session.device.fullScreen, c.fullScreen) << c.name;
        // -1 marks the files that reach the full screen. For them only the exit code 0 is checked,
        // not whether the session has ended.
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
    // The names below are relative, so they are looked up in the scratch folder. The working
    // directory belongs to the whole process, which is why the test moves to / at its end.
    ASSERT_EQ(::chdir(scratch.Root().c_str()), 0);
    {
        Session session;
        // The blank before the name is not part of it, and the screen shows the name in capitals
        // though the file is in lower case.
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
        // my.fon is still in the folder but has 2 records, so the 3 proves which file was opened.
        EXPECT_NE(session.Row(24).find(" 3 Records"), std::string::npos);
    }
    {
        Session session;
        session.Run("no*such");
        EXPECT_EQ(session.result.report, " File not found!\n Use:  MALDREX [(path)filename] \n");
    }
    ASSERT_EQ(::chdir("/"), 0);
}
}  // namespace
