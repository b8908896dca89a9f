// POSIX: the module finds itself with dladdr and loads the library with dlopen.
#include <dlfcn.h>

#include <cstring>

#include "interface/platform.h"
#include "interface/vendor_library.h"

namespace {

// The loader's own code serves as the module's handle: dladdr maps any address
// inside the module to the module's file.
__attribute__((constructor)) void attachModule() { moduleAttach(reinterpret_cast<void*>(&attachModule), true); }

}  // namespace

int readOwnModulePath(void* moduleHandle, char* scratch, int capacity) {
    Dl_info info;
    if (moduleHandle == nullptr || dladdr(moduleHandle, &info) == 0 || info.dli_fname == nullptr) {
        return 0;
    }
    const std::size_t length = std::strlen(info.dli_fname);
    if (length >= static_cast<std::size_t>(capacity)) {
        std::memcpy(scratch, info.dli_fname, static_cast<std::size_t>(capacity));
        return capacity;
    }
    std::memcpy(scratch, info.dli_fname, length + 1);
    return static_cast<int>(length);
}

bool isFolderSeparator(char character) { return character == '/'; }

void* openLibrary(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }

void* resolveEntry(void* library, const char* name) { return dlsym(library, name); }

void closeLibrary(void* library) { dlclose(library); }
