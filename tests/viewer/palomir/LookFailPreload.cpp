// Loaded into a program under test (LD_PRELOAD): the look at one path (its
// lstat) fails with a chosen errno, as at a mount point whose disk went away.
// LR_TEST_LOOK_FAIL="errno:/absolute/path"; every other call is the system's.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

int Failure(const char* path) {
    const char* spec = std::getenv("LR_TEST_LOOK_FAIL");
    if (!spec || !path) return 0;
    char* end = nullptr;
    const long error = std::strtol(spec, &end, 10);
    return end && *end == ':' && std::strcmp(end + 1, path) == 0 ? static_cast<int>(error) : 0;
}

template <typename Fn>
Fn Real(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int lstat(const char* path, struct stat* st) {
    if (const int error = Failure(path)) {
        errno = error;
        return -1;
    }
    static const auto real = Real<int (*)(const char*, struct stat*)>("lstat");
    return real(path, st);
}

extern "C" int lstat64(const char* path, struct stat64* st) {
    if (const int error = Failure(path)) {
        errno = error;
        return -1;
    }
    static const auto real = Real<int (*)(const char*, struct stat64*)>("lstat64");
    return real(path, st);
}
