// The module loaded into the stand-in host from a folder of its own, beside a
// vendor library file that can be swapped or removed between calls.
//
// Clearing the module must leave it as a fresh load would: static state back
// to its initial values. A real unload would do that, but a module built for
// coverage-guided fuzzing must stay mapped (the fuzzer keeps reading its
// coverage counters), so the session keeps the module mapped and instead
// puts back the image of its data and zero-initialised sections as they stood
// right after the first load, before any call.
#pragma once

#include <string>

enum class LibraryFile {
    complete,
    noInitialize,
    noStart,
    noUpdateRawdata,
    noStop,
    noFree,
    missing,
};
constexpr int kLibraryFileCount = 7;

class ModuleSession {
  public:
    // One per process: the folder, the module copy and its first load.
    static ModuleSession& instance();

    // Places the given library file beside the module (missing: none at all).
    // A library the module has already loaded stays loaded.
    void placeLibrary(LibraryFile file);

    // Discards the module as a host does (its exit handler, then the unload)
    // and loads it afresh.
    void clearModule();

    const std::string& folder() const { return folder_; }

  private:
    ModuleSession();
    void takeFreshImage();
    void restoreFreshImage();

    std::string folder_;
    std::string modulePath_;
    std::string fakesDir_;
};
