// SPDX-License-Identifier: MIT
#include "directory/directory.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "base/error.hpp"
#include "directory/file_access.hpp"
#include "directory/save.hpp"
#include "harness.hpp"

namespace {

using directory::Directory;
using testing_support::CodeOf;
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

// The length Open measures for path.
long Measure(const std::string& path) {
    Directory file;
    file.path = path;
    directory::Open(file);
    return file.fileLength;
}

// Every name Linux can open opens: brackets, commas, colons, control
// bytes, invalid UTF-8, long paths. Only the empty name is refused before it
// is tried, and a name Linux finds too long is error 64.
TEST(FileNames, EveryNameLinuxOpensOpens) {
    Scratch scratch;
    std::string deep = scratch.Root();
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
    const std::string longPath =
        scratch.Put(deep.substr(scratch.Root().size() + 1) + "/V.FON", MakeDirectory(2));
    EXPECT_GT(longPath.size(), 200u);
    EXPECT_EQ(Measure(longPath), 64 + 86 * 2);
    EXPECT_EQ(CodeOf([&] { Measure(scratch.Path(std::string(300, 'n'))); }), 64);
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
    ASSERT_EQ(::mkdir(scratch.Path("Sub").c_str(), 0755), 0);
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
    ASSERT_EQ(::mkfifo(scratch.Path("fifo").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir(scratch.Path("folder").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("nowhere", scratch.Path("dangling").c_str()), 0);
    ASSERT_EQ(::symlink("loop", scratch.Path("loop").c_str()), 0);
    for (const std::string& path :
         {scratch.Path("fifo"), scratch.Path("folder"), std::string("/dev/null"),
          scratch.Path("dangling"), scratch.Path("loop"), scratch.Path("missing"),
          scratch.Path("missing/deeper")}) {
        EXPECT_NE(CodeOf([&] { Measure(path); }), 0) << path;
    }
    EXPECT_EQ(CodeOf([&] { Measure(scratch.Path("missing")); }), 53);
    EXPECT_EQ(CodeOf([&] { Measure(scratch.Path("no-folder/file")); }), 76);
    EXPECT_EQ(CodeOf([&] { Measure(scratch.Path("fifo")); }), 75);
    const std::string good = scratch.Put("good", MakeDirectory(2));
    EXPECT_EQ(Measure(good), 64 + 86 * 2);
}

TEST(FileLoad, ChangedLengthSinceMeasuringIsRefused) {
    Scratch scratch;
    Directory file;
    file.path = scratch.Put("f", MakeDirectory(3));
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
        file.path = path;
        directory::Open(file);
        directory::Load(file);
        if (!file.writeRefused || file.usedCount != 3) return 1;
        return CodeOf([&] { directory::Save(file, file.image); }) == 75 ? 0 : 2;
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
}  // namespace
