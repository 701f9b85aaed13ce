// SPDX-License-Identifier: MIT
#include "directory/save.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "base/ending_signals.hpp"
#include "base/error.hpp"
#include "directory/file_access.hpp"
#include "directory/test_hooks.hpp"

namespace directory {
namespace {

using base::ProgramError;

// The calls of this write: the program's own unless a test has put others.
const TestHooks& hooks = CurrentHooks();

constexpr const char* kChanged = "changed by another program since it was read";
constexpr const char* kLocked = "locked by another program";

int Errno(bool done) {
    return done ? 0 : errno;
}

// Blocks the signals that would end the program, so that a write and its
// sync are never cut short; they are delivered when the guard goes.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : base::kAsynchronousEndingSignals) sigaddset(&held, signal);
        sigaddset(&held, SIGTSTP);
        ::sigprocmask(SIG_BLOCK, &held, &previous_);
    }
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t previous_;
};

// Writes all of bytes at offset 0; returns 0 or the errno of the failure,
// with written telling how far it got.
int WriteWhole(int descriptor, std::string_view bytes, std::size_t& written) {
    written = 0;
    while (written < bytes.size()) {
        const ssize_t count = hooks.pwrite(descriptor, bytes.data() + written,
                                           bytes.size() - written, static_cast<off_t>(written));
        if (count < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (count == 0) return ENOSPC;
        written += static_cast<std::size_t>(count);
    }
    return 0;
}

// A write lock on the whole file, held by the open file description of
// descriptor, so that two programs that take it never write one after the
// other from the same old file; released through the same descriptor,
// which the caller keeps open while the lock lives. Where the file system
// has no such locks, the check by bytes alone stands guard, as it does
// against programs that take none.
class WriteLock {
  public:
    explicit WriteLock(int descriptor) : descriptor_(descriptor) {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(hooks.lockPatienceMs);
        for (;;) {
            struct flock lock = Whole(F_WRLCK);
            if (::fcntl(descriptor_, F_OFD_SETLK, &lock) == 0) {
                held_ = true;
                return;
            }
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EACCES) return;
            if (Clock::now() >= deadline) {
                throw ProgramError{base::code::kPathFileAccessError, 0, kLocked};
            }
            const timespec pause{0, 20'000'000};
            ::nanosleep(&pause, nullptr);
        }
    }
    ~WriteLock() {
        if (!held_) return;
        struct flock lock = Whole(F_UNLCK);
        ::fcntl(descriptor_, F_OFD_SETLK, &lock);
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

  private:
    static struct flock Whole(short type) {
        struct flock lock {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        return lock;
    }
    const int descriptor_;
    bool held_ = false;
};

// The name in the held folder is still the file held open since it was
// loaded or last written, as long and with the same bytes: no other
// program has touched it. Error 75 where one has; a failed read is the
// error it is.
void CheckStillTheLoadedFile(const HeldFile& file, std::string_view previous) {
    struct stat atName;
    struct stat held;
    if (::fstat(file.descriptor.Get(), &held) != 0) ThrowErrno(errno);
    const int how = file.nameInFolder.empty() ? AT_EMPTY_PATH : AT_SYMLINK_NOFOLLOW;
    if (::fstatat(file.folder.Get(), file.nameInFolder.c_str(), &atName, how) != 0) {
        if (errno != ENOENT) ThrowErrno(errno);
        throw ProgramError{base::code::kPathFileAccessError, 0, kChanged};
    }
    if (atName.st_dev != held.st_dev || atName.st_ino != held.st_ino ||
        static_cast<std::size_t>(held.st_size) != previous.size()) {
        throw ProgramError{base::code::kPathFileAccessError, 0, kChanged};
    }
    std::string now(previous.size(), '\0');
    const int error = AtFaultPoint(FaultPoint::kReadBack, file.descriptor.Get(),
                                   [&] { return ReadWhole(file.descriptor.Get(), now); });
    if (error != 0) ThrowErrno(error);
    if (now != previous) throw ProgramError{base::code::kPathFileAccessError, 0, kChanged};
}

// The inode flags a user sets with chattr and a new file can take; not the
// immutable and append-only ones, which forbid the write itself.
constexpr int kCopiedFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL |
                             FS_NOATIME_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL | FS_NOCOW_FL |
                             FS_NOCOMP_FL | FS_PROJINHERIT_FL;

// Flags of a file or folder; 0 where the file system keeps none.
int FlagsOf(int descriptor) {
    int flags = 0;
    if (::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) != 0) return 0;
    return flags;
}

// A folder that keeps every name (append-only or immutable) would keep the
// new file's too. Asked of statx, which answers for a folder held only to
// find names in (O_PATH), where the flags' ioctl cannot.
bool KeepsEveryName(int folder) {
    constexpr auto kKeeping = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
    struct statx info {};
    if (::statx(folder, "", AT_EMPTY_PATH, 0, &info) == 0 &&
        (info.stx_attributes_mask & kKeeping) == kKeeping) {
        return (info.stx_attributes & kKeeping) != 0;
    }
    return (FlagsOf(folder) & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

// Gives the new file the old one's inode flags; 0 or the errno of the failure.
int CopyFlags(int from, int to) {
    const int have = FlagsOf(to);
    const int wanted = (have & ~kCopiedFlags) | (FlagsOf(from) & kCopiedFlags);
    if (wanted == have) return 0;
    return AtFaultPoint(FaultPoint::kCopyFlags, to, [&] {
        int set = wanted;
        if (::ioctl(to, FS_IOC_SETFLAGS, &set) != 0) return errno;
        return FlagsOf(to) == wanted ? 0 : EPERM;
    });
}

constexpr const char* kAccessAcl = "system.posix_acl_access";

// Gives the new file the old one's extended attributes, its access ACL among
// them; an ACL the new file took from its folder's default goes where the
// old file had none. 0 or the errno of what could not be copied.
int CopyAttributes(int from, int to) {
    const ssize_t listed = ::flistxattr(from, nullptr, 0);
    if (listed < 0 && errno != ENOTSUP) return errno;
    std::string names(static_cast<std::size_t>(std::max<ssize_t>(listed, 0)), '\0');
    const ssize_t length = listed > 0 ? ::flistxattr(from, names.data(), names.size()) : 0;
    if (length < 0) return errno;
    names.resize(static_cast<std::size_t>(length));
    bool acl = false;
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        const char* name = names.c_str() + at;
        acl = acl || std::string_view(name) == kAccessAcl;
        const ssize_t size = ::fgetxattr(from, name, nullptr, 0);
        if (size < 0) return errno;
        std::string value(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::fgetxattr(from, name, value.data(), value.size());
        if (got < 0) return errno;
        if (::fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0) != 0) {
            return errno;
        }
    }
    if (!acl && ::fremovexattr(to, kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP) {
        return errno;
    }
    return 0;
}

// Gives the new file the old one's owner, group, attributes and mode;
// returns 0 or the errno of what could not be copied.
int CopyOwnerAndMode(int from, int to, const struct stat& info) {
    // The owner first: a change of owner clears the set-user-ID bits. The
    // mode last: it sets an ACL's mask to the old file's group bits.
    if (const int error = AtFaultPoint(FaultPoint::kCopyOwnerAndMode, to, [&] {
            return Errno(::fchown(to, info.st_uid, info.st_gid) == 0);
        })) {
        return error;
    }
    if (const int error = CopyAttributes(from, to)) return error;
    if (::fchmod(to, info.st_mode & 07777) != 0) return errno;
    return 0;
}

// A hidden name with ten random letters and digits, which another user of
// a shared folder cannot guess in advance.
std::string RandomName() {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[10];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy yet so early in boot: the clock, the process and a count.
        static unsigned long count = 0;
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        unsigned long mix = static_cast<unsigned long>(now.tv_nsec) ^
                            (static_cast<unsigned long>(::getpid()) << 20) ^ (++count << 40);
        for (unsigned char& byte : bytes) {
            mix = mix * 6364136223846793005UL + 1442695040888963407UL;
            byte = static_cast<unsigned char>(mix >> 56);
        }
    }
    std::string name = ".maldrex-";
    for (unsigned char byte : bytes) name += kLetters[byte % (sizeof kLetters - 1)];
    return name;
}

// Makes a new name for what name(candidate) does, trying other random
// names while one is taken; 0 or the errno of the failure.
template <typename Make>
int MakeUnderRandomName(FaultPoint point, int folder, std::string& name, Make make) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = RandomName();
        const int error = AtFaultPoint(point, folder, [&] { return Errno(make(candidate)); });
        if (error == 0) {
            name = candidate;
            return 0;
        }
        if (error != EEXIST) return error;
    }
    return EEXIST;
}

// A new file in the folder, removed again unless it takes the old one's
// place.
class NewFile {
  public:
    explicit NewFile(int folder) : folder_(folder) {}
    ~NewFile() {
        if (!name_.empty()) ::unlinkat(folder_, name_.c_str(), 0);
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Unnamed where the file system can make one so, named otherwise.
    int Make() {
        const int error = AtFaultPoint(FaultPoint::kMakeUnnamed, folder_, [&] {
            descriptor_.Reset(::openat(folder_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
            return Errno(descriptor_.IsOpen());
        });
        if (error == 0) return 0;
        if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL) return error;
        // O_EXCL never follows a link planted at the name.
        return MakeUnderRandomName(
            FaultPoint::kMakeNamed, folder_, name_, [&](const std::string& n) {
                descriptor_.Reset(::openat(
                    folder_, n.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
                return descriptor_.IsOpen();
            });
    }

    // Gives an unnamed file its name, just before it replaces the old one.
    int Link() {
        if (!name_.empty()) return 0;
        const std::string self = "/proc/self/fd/" + std::to_string(descriptor_.Get());
        return MakeUnderRandomName(FaultPoint::kLink, folder_, name_, [&](const std::string& n) {
            return ::linkat(AT_FDCWD, self.c_str(), folder_, n.c_str(), AT_SYMLINK_FOLLOW) == 0;
        });
    }

    int RenameOver(const std::string& target) {
        const int error = AtFaultPoint(FaultPoint::kRename, folder_, [&] {
            return Errno(::renameat(folder_, name_.c_str(), folder_, target.c_str()) == 0);
        });
        if (error == 0) name_.clear();
        return error;
    }

    int Get() const { return descriptor_.Get(); }
    base::UniqueFd Take() { return std::move(descriptor_); }

  private:
    int folder_;
    base::UniqueFd descriptor_;
    std::string name_;  // empty while it has none, and once it has replaced the old file
};

// The new-file way: the new file, once it has taken the old one's place;
// none when that cannot be done here and the file is still untouched.
base::UniqueFd ReplaceWhole(HeldFile& held, std::string_view image) {
    const int old = held.descriptor.Get();
    struct stat info;
    // A file no folder names (reached through /dev/fd) has no name to take.
    if (held.nameInFolder.empty()) return {};
    if (::fstat(old, &info) != 0 || info.st_nlink != 1) return {};
    const int folder = held.folder.Get();
    if (KeepsEveryName(folder)) return {};

    NewFile file(folder);
    const auto write = [&] {
        std::size_t written = 0;
        return WriteWhole(file.Get(), image, written);
    };
    const auto sync = [&] { return Errno(hooks.sync(file.Get()) == 0); };
    if (file.Make() != 0 || CopyFlags(old, file.Get()) != 0 ||
        AtFaultPoint(FaultPoint::kWriteNew, file.Get(), write) != 0 ||
        CopyOwnerAndMode(old, file.Get(), info) != 0 ||
        AtFaultPoint(FaultPoint::kSyncNew, file.Get(), sync) != 0 || file.Link() != 0 ||
        file.RenameOver(held.nameInFolder) != 0) {
        return {};
    }
    // From here the new file is in place: the write has happened. The
    // rename reaches the disk with the folder's sync, or with the file
    // system's next commit where the folder cannot be synced (one held
    // only to find names in).
    AtFaultPoint(FaultPoint::kSyncFolder, folder,
                 [&] { return Errno(hooks.syncFolder(folder) == 0); });
    return file.Take();
}

constexpr const char* kCapabilities = "security.capability";

// A file's capabilities, or nothing where it has none.
std::string CapabilitiesOf(int descriptor) {
    std::string value(64, '\0');
    const ssize_t length = ::fgetxattr(descriptor, kCapabilities, value.data(), value.size());
    value.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return value;
}

// The in-place way: all the bytes at offset 0 and a sync, the old bytes put
// back if either fails; where they could not be, mixed, and the image is
// what the file holds. The kernel takes a file's capabilities away when it
// is written, root's write too: they are given back after it.
void WriteInPlace(HeldFile& held, std::string& image, std::string_view previous, bool& mixed) {
    const int descriptor = held.descriptor.Get();
    const std::string capabilities = CapabilitiesOf(descriptor);
    const auto giveBack = [&] {
        if (!capabilities.empty() && CapabilitiesOf(descriptor).empty()) {
            ::fsetxattr(descriptor, kCapabilities, capabilities.data(), capabilities.size(), 0);
        }
    };
    std::size_t written = 0;
    int error = AtFaultPoint(FaultPoint::kWriteInPlace, descriptor,
                             [&] { return WriteWhole(descriptor, image, written); });
    if (error == 0) {
        error = AtFaultPoint(FaultPoint::kSyncInPlace, descriptor,
                             [&] { return Errno(hooks.sync(descriptor) == 0); });
    }
    if (error == 0) return giveBack();
    int restoreError = 0;
    std::size_t restoredTo = 0;
    if (written > 0 && previous.size() == image.size()) {
        restoreError = WriteWhole(descriptor, previous.substr(0, written), restoredTo);
        // Back in the file as far as it can be read, even where this sync
        // fails as the one before did.
        hooks.sync(descriptor);
    }
    giveBack();
    if (restoreError == 0) ThrowErrno(error);
    // The file now holds the new bytes from where the putting back stopped
    // to where the write did, the old ones elsewhere: the image says so, so
    // that the next check compares with what is there, and both are told.
    image.replace(0, restoredTo, previous.substr(0, restoredTo));
    image.replace(written, image.size() - written, previous.substr(written));
    mixed = true;
    throw ProgramError{CodeForErrno(error), 0,
                       std::string(std::strerror(error)) + "; its bytes " +
                           std::to_string(restoredTo + 1) + "-" + std::to_string(written) +
                           " are new (not put back: " + std::strerror(restoreError) + ")"};
}

}  // namespace

void Save(HeldFile& file, std::string& image, std::string_view previous) {
    base::UniqueFd replaced;
    bool mixed = false;
    try {
        if (file.writeRefused != 0 && !ReopenForWriting(file)) {
            throw ProgramError{base::code::kPathFileAccessError, file.writeRefused};
        }
        SignalsHeld held;
        // The lock is released through the descriptor it was taken on,
        // which stays the program's until then.
        const WriteLock lock(file.descriptor.Get());
        CheckStillTheLoadedFile(file, previous);
        replaced = ReplaceWhole(file, image);
        if (!replaced.IsOpen()) WriteInPlace(file, image, previous, mixed);
    } catch (...) {
        // The file is as it was, and so is the image (of the same length:
        // no allocation, also when memory ran out); but where the write in
        // place could not be undone, the image already says what it holds.
        if (!mixed) image.assign(previous);
        throw;
    }
    if (!replaced.IsOpen()) return;
    // The new file is the one at the name from now on.
    file.descriptor = std::move(replaced);
    ::fstat(file.descriptor.Get(), &file.found);
}

void CheckWritable(const HeldFile& file, std::string_view previous) {
    if (file.writeRefused != 0) {
        throw ProgramError{base::code::kPathFileAccessError, file.writeRefused};
    }
    const WriteLock lock(file.descriptor.Get());
    CheckStillTheLoadedFile(file, previous);
}

}  // namespace directory
