#include "virtual_device.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace virtual_correlator_test {
namespace {

void* openLibrary(const char* path) {
#if defined(_WIN32)
    return reinterpret_cast<void*>(LoadLibraryA(path));
#else
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
#endif
}

void* entryPoint(void* library, const char* name) {
#if defined(_WIN32)
    void* p = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
#else
    void* p = dlsym(library, name);
#endif
    if (p == nullptr) {
        throw std::runtime_error(std::string("missing entry point ") + name);
    }
    return p;
}

// The library's message file of this process alone, named before it loads.
std::string ownMessageFile() {
#if defined(_WIN32)
    const auto id = GetCurrentProcessId();
#else
    const auto id = getpid();
#endif
    const std::string path =
        (std::filesystem::temp_directory_path() / ("virtual-correlator-test-" + std::to_string(id) + "-messages.txt"))
            .string();
#if defined(_WIN32)
    _putenv_s("VIRTUAL_CORRELATOR_MESSAGE_FILE", path.c_str());
#else
    setenv("VIRTUAL_CORRELATOR_MESSAGE_FILE", path.c_str(), 1);
#endif
    return path;
}

template <class F>
void bind(F& target, void* library, const char* name) {
    target = reinterpret_cast<F>(entryPoint(library, name));
}

}  // namespace

VirtualDevice& VirtualDevice::instance() {
    static VirtualDevice device;
    return device;
}

VirtualDevice::VirtualDevice() : messageFile_(ownMessageFile()) {
    void* library = openLibrary(VIRTUAL_CORRELATOR_LIBRARY);
    if (library == nullptr) {
        throw std::runtime_error("cannot load " VIRTUAL_CORRELATOR_LIBRARY);
    }
    bind(init_, library, kUsbInitializeName);
    bind(start_, library, kUsbStartName);
    bind(update_, library, kUsbUpdateRawdataName);
    bind(stop_, library, kUsbStopName);
    bind(free_, library, kUsbFreeName);
}

VirtualDevice::~VirtualDevice() {
    std::error_code ignored;
    std::filesystem::remove(messageFile_, ignored);
}

DeviceReadout VirtualDevice::read() {
    DeviceReadout r;
    r.ok = update_(&r.scalar, &r.traceLength, r.numerator.data(), r.lagWeight.data(), r.denomFirst.data(),
                   r.denomSecond.data(), r.traceFirst.data(), r.traceSecond.data(), r.histogram.data(),
                   r.histogram.data() + kHistogramBins) != 0;
    return r;
}

}  // namespace virtual_correlator_test
