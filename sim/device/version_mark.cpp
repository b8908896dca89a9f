// The release this virtual correlator belongs to, as a marker string that
// korvane_version finds by reading the library's file: nothing is loaded,
// called or exported for it, and the vendor's library holds no such text.
#ifndef KORVANE_VERSION
#error "KORVANE_VERSION names the release; the build sets it from the file VERSION"
#endif

namespace {

// Kept in the library by the compiler although nothing refers to it.
[[gnu::used]] constexpr char kVersionMark[] = "korvane-virtual-correlator-version=" KORVANE_VERSION;

}  // namespace
