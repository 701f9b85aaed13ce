#include "directory/file_access.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/error.hpp"
#include "base/ending_signals.hpp"
#include "base/text.hpp"

namespace directory {
namespace {

using base::ProgramError;
namespace code = base::code;

constexpr std::size_t kLongestPath = 129;

WriteCalls writeCalls{::pwrite, ::fdatasync, true};

[[noreturn]] void Fail(int error) {
    throw ProgramError{CodeForErrno(error)};
}

// A name that is not there: the file, or the folder it should be in.
[[noreturn]] void FailToOpen(const std::string& path, int error) {
    if (error == ENOENT) {
        const auto slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        struct stat info;
        if (::stat(folder.c_str(), &info) != 0) throw ProgramError{code::kPathNotFound};
    }
    Fail(error);
}

bool Exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

std::string JoinPath(const std::string& base, const std::string& name) {
    if (base.empty()) return name;
    if (base.back() == '/') return base + name;
    return base + "/" + name;
}

// The entry of folder whose upper-cased name is wanted; the first in byte
// order when several differ only in case.
std::string MatchIgnoringCase(const std::string& folder, const std::string& wanted) {
    DIR* stream = ::opendir(folder.empty() ? "." : folder.c_str());
    if (stream == nullptr) return wanted;
    std::vector<std::string> matches;
    while (const dirent* entry = ::readdir(stream)) {
        if (base::UpperCase(entry->d_name) == wanted) matches.emplace_back(entry->d_name);
    }
    ::closedir(stream);
    if (matches.empty()) return wanted;
    return *std::min_element(matches.begin(), matches.end());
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
        const ssize_t count =
            writeCalls.pwrite(descriptor, bytes.data() + written, bytes.size() - written,
                              static_cast<off_t>(written));
        if (count < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (count == 0) return ENOSPC;
        written += static_cast<std::size_t>(count);
    }
    return 0;
}

// Reads all of bytes from offset 0; returns 0 or the errno of the failure.
int ReadWhole(int descriptor, std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::pread(descriptor, bytes.data() + done, bytes.size() - done,
                                      static_cast<off_t>(done));
        if (count < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (count == 0) return EIO;  // shorter than it said
        done += static_cast<std::size_t>(count);
    }
    return 0;
}

// The file at the name is the one held open since it was loaded or last
// written, as long and with the same bytes: no other program has touched it.
bool StillTheLoadedFile(const Directory& directory, std::string_view previous) {
    struct stat atName;
    struct stat held;
    if (::stat(directory.path.c_str(), &atName) != 0) return false;
    if (::fstat(directory.descriptor.Get(), &held) != 0) return false;
    if (atName.st_dev != held.st_dev || atName.st_ino != held.st_ino) return false;
    if (static_cast<std::size_t>(held.st_size) != previous.size()) return false;
    std::string now(previous.size(), '\0');
    return ReadWhole(directory.descriptor.Get(), now) == 0 && now == previous;
}

// Errors that say the new-file way cannot be taken here, so that the file
// is written in place instead; that needs no descriptor of its own.
bool NotHere(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == ENOTSUP ||
           error == EXDEV || error == EISDIR || error == EINVAL ||
           error == EMFILE || error == ENFILE;
}

// Gives the new file the old one's owner, group, mode and extended
// attributes; returns 0 or the errno of what could not be copied.
int CopyWhatTheFileIs(int from, int to, const struct stat& info) {
    if (::fchown(to, info.st_uid, info.st_gid) != 0) return errno;
    if (::fchmod(to, info.st_mode & 07777) != 0) return errno;
    const ssize_t listed = ::flistxattr(from, nullptr, 0);
    if (listed < 0) return errno == ENOTSUP ? 0 : errno;
    std::string names(static_cast<std::size_t>(listed), '\0');
    const ssize_t length = ::flistxattr(from, names.data(), names.size());
    if (length < 0) return errno;
    names.resize(static_cast<std::size_t>(length));
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        const char* name = names.c_str() + at;
        const ssize_t size = ::fgetxattr(from, name, nullptr, 0);
        if (size < 0) return errno;
        std::string value(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::fgetxattr(from, name, value.data(), value.size());
        if (got < 0) return errno;
        if (::fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0) != 0) return errno;
    }
    return 0;
}

// A new, unnamed file in folder; named (and so left behind by a kill) only
// where the file system cannot make one without a name.
struct NewFile {
    base::UniqueFd descriptor;
    std::string name;  // empty while it has none
};

// The name a new file has beside the file it replaces: hidden, and telling
// which program and process made it.
std::string NewFileName(const std::string& folder, const std::string& base,
                        const std::string& suffix) {
    return JoinPath(folder, "." + base + ".maldrex-" + std::to_string(::getpid()) + suffix);
}

NewFile MakeNewFile(const std::string& folder, const std::string& base) {
    NewFile file;
    errno = ENOTSUP;
    if (writeCalls.unnamedFiles) {
        file.descriptor.Reset(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    }
    if (file.descriptor.IsOpen()) return file;
    if (errno != EISDIR && errno != EINVAL && errno != ENOTSUP) {
        if (NotHere(errno)) return file;
        Fail(errno);
    }
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string name = NewFileName(folder, base, "-" + std::to_string(attempt));
        file.descriptor.Reset(::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (file.descriptor.IsOpen()) {
            file.name = name;
            return file;
        }
        if (errno != EEXIST) {
            if (NotHere(errno)) return file;
            Fail(errno);
        }
    }
    Fail(EEXIST);
}

// Removes a named new file that did not take the old one's place.
class NewFileGuard {
  public:
    explicit NewFileGuard(NewFile& file) : file_(file) {}
    ~NewFileGuard() {
        if (!file_.name.empty()) ::unlink(file_.name.c_str());
    }
    NewFileGuard(const NewFileGuard&) = delete;
    NewFileGuard& operator=(const NewFileGuard&) = delete;

  private:
    NewFile& file_;
};

// The new-file way: true when the new image has taken the old file's place,
// false when it cannot be taken here and the file is still untouched.
bool ReplaceWhole(Directory& directory) {
    struct stat info;
    if (::fstat(directory.descriptor.Get(), &info) != 0) Fail(errno);
    if (info.st_nlink != 1) return false;
    // Through a symlink, its target is replaced and the link stays.
    char* real = ::realpath(directory.path.c_str(), nullptr);
    if (real == nullptr) Fail(errno);
    const std::string target = real;
    std::free(real);
    const auto slash = target.rfind('/');
    const std::string folder = target.substr(0, slash == 0 ? 1 : slash);
    const std::string base = target.substr(slash + 1);

    NewFile file = MakeNewFile(folder, base);
    if (!file.descriptor.IsOpen()) return false;
    NewFileGuard guard(file);
    const int to = file.descriptor.Get();
    std::size_t written = 0;
    if (const int error = WriteWhole(to, directory.image, written)) Fail(error);
    if (const int error = CopyWhatTheFileIs(directory.descriptor.Get(), to, info)) {
        if (NotHere(error)) return false;
        Fail(error);
    }
    if (writeCalls.fdatasync(to) != 0) Fail(errno);
    if (file.name.empty()) {
        // Named only now, just before it replaces the old one.
        const std::string name = NewFileName(folder, base, "");
        ::unlink(name.c_str());
        const std::string self = "/proc/self/fd/" + std::to_string(to);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (NotHere(errno) || errno == ENOENT) return false;
            Fail(errno);
        }
        file.name = name;
    }
    if (::rename(file.name.c_str(), target.c_str()) != 0) Fail(errno);
    file.name.clear();
    // The rename itself must reach the disk.
    const base::UniqueFd folderDescriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderDescriptor.IsOpen() || ::fsync(folderDescriptor.Get()) != 0) {
        if (errno != EINVAL && errno != EROFS) Fail(errno);
    }
    directory.descriptor = std::move(file.descriptor);
    return true;
}

// The in-place way: all the bytes at offset 0 and a sync, the old bytes put
// back if the write fails part way.
void WriteInPlace(Directory& directory, std::string_view previous) {
    const int descriptor = directory.descriptor.Get();
    std::size_t written = 0;
    int error = WriteWhole(descriptor, directory.image, written);
    if (error != 0 && written > 0 && previous.size() == directory.image.size()) {
        std::size_t restored = 0;
        WriteWhole(descriptor, previous.substr(0, written), restored);
    }
    if (error == 0 && writeCalls.fdatasync(descriptor) != 0) error = errno;
    if (error != 0) Fail(error);
}

}  // namespace

int CodeForErrno(int error) {
    switch (error) {
        case ENOENT:
            return code::kFileNotFound;
        case ENOTDIR:
            return code::kPathNotFound;
        case EACCES:
        case EPERM:
            return code::kPermissionDenied;
        case EROFS:
        case EBADF:
            return code::kPathFileAccessError;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return code::kDiskFull;
        case ENAMETOOLONG:
            return code::kBadFileName;
        case ENOMEM:
            return code::kOutOfMemory;
        default:
            return code::kDeviceIoError;
    }
}

int NameError(std::string_view name) {
    if (name.empty()) return code::kBadFileNumber;
    if (name.size() > kLongestPath) return code::kBadFileName;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x20 || std::strchr("*?\"+,;<=>[]|", byte) != nullptr) return code::kBadFileName;
        if (byte == ':' && i != 1) return code::kBadFileName;
    }
    return 0;
}

std::string ResolvePath(const std::string& typed, const std::string& upper) {
    if (typed.empty() || upper.empty() || Exists(typed)) return typed;
    std::string resolved = upper.front() == '/' ? "/" : "";
    std::size_t start = 0;
    while (start <= upper.size()) {
        std::size_t end = upper.find('/', start);
        if (end == std::string::npos) end = upper.size();
        const std::string part = upper.substr(start, end - start);
        if (!part.empty()) {
            const std::string exact = JoinPath(resolved, part);
            if (part == "." || part == ".." || Exists(exact)) {
                resolved = exact;
            } else {
                resolved = JoinPath(resolved, MatchIgnoringCase(resolved, part));
            }
        }
        start = end + 1;
    }
    return resolved;
}

base::UniqueFd OpenForInput(const std::string& path) {
    if (const int error = NameError(path)) throw ProgramError{error};
    // A FIFO or a device must never hold the program up.
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) FailToOpen(path, errno);
    if (!S_ISREG(info.st_mode)) throw ProgramError{code::kPathFileAccessError};
    base::UniqueFd descriptor(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!descriptor.IsOpen()) FailToOpen(path, errno);
    if (::fstat(descriptor.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        throw ProgramError{code::kPathFileAccessError};
    }
    return descriptor;
}

long LengthOf(int descriptor) {
    struct stat info;
    if (::fstat(descriptor, &info) != 0) Fail(errno);
    return static_cast<long>(info.st_size);
}

long Measure(const std::string& path) {
    const base::UniqueFd descriptor = OpenForInput(path);
    return LengthOf(descriptor.Get());
}

void Load(Directory& directory) {
    const long length = directory.fileLength;
    if (length < 1) throw ProgramError{code::kIllegalFunctionCall};
    const char* path = directory.path.c_str();
    const int flags = O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    base::UniqueFd descriptor(::open(path, O_RDWR | flags));
    directory.readOnly = false;
    if (!descriptor.IsOpen() &&
        (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY)) {
        descriptor.Reset(::open(path, O_RDONLY | flags));
        directory.readOnly = true;
    }
    if (!descriptor.IsOpen()) FailToOpen(directory.path, errno);
    struct stat info;
    if (::fstat(descriptor.Get(), &info) != 0) Fail(errno);
    if (!S_ISREG(info.st_mode)) throw ProgramError{code::kPathFileAccessError};
    // The file changed under us since it was measured: writing the image
    // back would change its length, so refuse it.
    if (info.st_size != length) throw ProgramError{code::kDeviceIoError};
    std::string image(static_cast<std::size_t>(length), '\0');
    if (const int error = ReadWhole(descriptor.Get(), image)) Fail(error);
    directory.descriptor = std::move(descriptor);
    Adopt(directory, std::move(image));
}

void Save(Directory& directory, std::string_view previous) {
    if (directory.readOnly) throw ProgramError{code::kPathFileAccessError};
    SignalsHeld held;
    if (!StillTheLoadedFile(directory, previous)) throw ProgramError{code::kPathFileAccessError};
    if (ReplaceWhole(directory)) return;
    WriteInPlace(directory, previous);
}

void CloseAll(Directory& directory) {
    directory.descriptor.Reset();
}

WriteCallsOverride::WriteCallsOverride(WriteCalls calls) : saved_(writeCalls) {
    writeCalls = calls;
}

WriteCallsOverride::~WriteCallsOverride() {
    writeCalls = saved_;
}

WriteCalls SetWriteCalls(WriteCalls calls) {
    const WriteCalls old = writeCalls;
    writeCalls = calls;
    return old;
}

}  // namespace directory
