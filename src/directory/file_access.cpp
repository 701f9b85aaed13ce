#include "directory/file_access.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/error.hpp"
#include "base/text.hpp"

namespace directory {
namespace {

using base::ProgramError;
namespace code = base::code;

constexpr std::size_t kLongestPath = 129;

WriteCalls writeCalls{::pwrite, ::fdatasync};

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
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) sigaddset(&held, signal);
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

int OpenForInput(const std::string& path) {
    if (const int error = NameError(path)) throw ProgramError{error};
    // A FIFO or a device must never hold the program up.
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) FailToOpen(path, errno);
    if (!S_ISREG(info.st_mode)) throw ProgramError{code::kPathFileAccessError};
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) FailToOpen(path, errno);
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        throw ProgramError{code::kPathFileAccessError};
    }
    return descriptor;
}

long LengthOf(int descriptor) {
    struct stat info;
    if (::fstat(descriptor, &info) != 0) Fail(errno);
    return static_cast<long>(info.st_size);
}

void CloseDescriptor(int& descriptor) {
    if (descriptor >= 0) ::close(descriptor);
    descriptor = -1;
}

long Measure(const std::string& path) {
    int descriptor = OpenForInput(path);
    long length = 0;
    try {
        length = LengthOf(descriptor);
    } catch (...) {
        CloseDescriptor(descriptor);
        throw;
    }
    CloseDescriptor(descriptor);
    return length;
}

void Load(Directory& directory) {
    const long length = directory.fileLength;
    if (length < 1) throw ProgramError{code::kIllegalFunctionCall};
    const char* path = directory.path.c_str();
    const int flags = O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int descriptor = ::open(path, O_RDWR | flags);
    directory.readOnly = false;
    if (descriptor < 0 &&
        (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY)) {
        descriptor = ::open(path, O_RDONLY | flags);
        directory.readOnly = true;
    }
    if (descriptor < 0) FailToOpen(directory.path, errno);
    directory.descriptor = descriptor;
    struct stat info;
    if (::fstat(descriptor, &info) != 0) Fail(errno);
    if (!S_ISREG(info.st_mode)) throw ProgramError{code::kPathFileAccessError};
    // The file changed under us since it was measured: writing the image
    // back would change its length, so refuse it.
    if (info.st_size != length) throw ProgramError{code::kDeviceIoError};

    directory.image.assign(static_cast<std::size_t>(length), '\0');
    std::size_t done = 0;
    while (done < directory.image.size()) {
        const ssize_t count = ::pread(descriptor, directory.image.data() + done,
                                      directory.image.size() - done, static_cast<off_t>(done));
        if (count < 0) {
            if (errno == EINTR) continue;
            Fail(errno);
        }
        if (count == 0) throw ProgramError{code::kDeviceIoError};
        done += static_cast<std::size_t>(count);
    }
    directory.recordCount = RecordCount(length);
    if (length <= kUsedCountOffset) throw ProgramError{code::kIllegalFunctionCall};
    directory.usedCount = static_cast<unsigned char>(directory.image[kUsedCountOffset]);
    if (directory.entries.size() < kTableEntries + 1) directory.entries.resize(kTableEntries + 1);
}

void Save(Directory& directory, std::string_view previous) {
    if (directory.readOnly) throw ProgramError{code::kPathFileAccessError};
    SignalsHeld held;
    std::size_t written = 0;
    int error = WriteWhole(directory.descriptor, directory.image, written);
    if (error != 0 && written > 0 && previous.size() == directory.image.size()) {
        // Put back what the failed write had already changed.
        std::size_t restored = 0;
        WriteWhole(directory.descriptor, previous.substr(0, written), restored);
    }
    if (error == 0 && writeCalls.fdatasync(directory.descriptor) != 0) error = errno;
    if (error != 0) Fail(error);
}

void CloseAll(Directory& directory) {
    CloseDescriptor(directory.descriptor);
}

WriteCalls SetWriteCalls(WriteCalls calls) {
    const WriteCalls old = writeCalls;
    writeCalls = calls;
    return old;
}

}  // namespace directory
