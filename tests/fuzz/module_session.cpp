#include "module_session.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "interface/device_constants.h"
#include "standin_host.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void sessionFailure(const std::string& what) {
    std::fprintf(stderr, "module session: %s\n", what.c_str());
    std::abort();
}

struct SectionImage {
    volatile unsigned char* address;
    std::vector<unsigned char> bytes;
};

std::vector<SectionImage> freshImage;
void* pinnedModule = nullptr;

// Through volatile pointers: neither turned into a memcpy call nor checked by
// AddressSanitizer, which guards the redzones between the module's own
// variables; and no coverage feedback, as this is the rig, not the module.
#if defined(__clang__)
#define KORVANE_RIG_COPY __attribute__((no_sanitize("address", "coverage")))
#else
#define KORVANE_RIG_COPY __attribute__((no_sanitize_address))
#endif

KORVANE_RIG_COPY void copyIn(volatile unsigned char* to, const unsigned char* from, std::size_t count) {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, from + i, sizeof word);
        *reinterpret_cast<volatile std::uint64_t*>(to + i) = word;
    }
    for (; i < count; ++i) {
        to[i] = from[i];
    }
}

KORVANE_RIG_COPY void copyOut(unsigned char* to, const volatile unsigned char* from, std::size_t count) {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const std::uint64_t word = *reinterpret_cast<const volatile std::uint64_t*>(from + i);
        std::memcpy(to + i, &word, sizeof word);
    }
    for (; i < count; ++i) {
        to[i] = from[i];
    }
}

// The module's .data and .bss, from the section headers of its file.
std::vector<ElfW(Shdr)> writableSections(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() < sizeof(ElfW(Ehdr))) {
        sessionFailure("not an ELF file: " + path);
    }
    ElfW(Ehdr) header;
    std::memcpy(&header, bytes.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_shentsize != sizeof(ElfW(Shdr)) ||
        header.e_shoff + static_cast<std::size_t>(header.e_shnum) * sizeof(ElfW(Shdr)) > bytes.size() ||
        header.e_shstrndx >= header.e_shnum) {
        sessionFailure("unexpected ELF layout: " + path);
    }
    std::vector<ElfW(Shdr)> sections(header.e_shnum);
    std::memcpy(sections.data(), bytes.data() + header.e_shoff, sections.size() * sizeof(ElfW(Shdr)));
    const ElfW(Shdr)& names = sections[header.e_shstrndx];
    std::vector<ElfW(Shdr)> wanted;
    for (const ElfW(Shdr) & section : sections) {
        if (names.sh_offset + section.sh_name >= bytes.size()) {
            continue;
        }
        const std::string name(bytes.data() + names.sh_offset + section.sh_name);
        if ((name == ".data" || name == ".bss") && (section.sh_flags & SHF_WRITE) != 0 && section.sh_size > 0) {
            wanted.push_back(section);
        }
    }
    if (wanted.empty()) {
        sessionFailure("no data sections in " + path);
    }
    return wanted;
}

const char* libraryFolderOf(LibraryFile file) {
    switch (file) {
        case LibraryFile::complete: return "complete";
        case LibraryFile::noInitialize: return "no_USBInitialize";
        case LibraryFile::noStart: return "no_USBStart";
        case LibraryFile::noUpdateRawdata: return "no_USBUpdateRawdata";
        case LibraryFile::noStop: return "no_USBStop";
        case LibraryFile::noFree: return "no_USBFree";
        case LibraryFile::missing: break;
    }
    return nullptr;
}

}  // namespace

ModuleSession& ModuleSession::instance() {
    // Never destroyed: the exit hook below still needs the folder's name.
    static ModuleSession* const session = new ModuleSession();
    return *session;
}

ModuleSession::ModuleSession() {
    std::random_device seed;
    folder_ = (fs::temp_directory_path() / ("korvane-fuzz-" + std::to_string(getpid()) + "-" + std::to_string(seed())))
                  .string();
    fs::create_directories(folder_);
    modulePath_ = folder_ + "/" + fs::path(KORVANE_FUZZ_MODULE).filename().string();
    fakesDir_ = KORVANE_FUZZ_FAKES;
    fs::copy_file(KORVANE_FUZZ_MODULE, modulePath_, fs::copy_options::overwrite_existing);
    placeLibrary(LibraryFile::complete);
    if (rigLoadModule(modulePath_.c_str()) != 0) {
        sessionFailure("cannot load " + modulePath_);
    }
    // A second reference keeps the module mapped when the host unloads it.
    pinnedModule = dlopen(modulePath_.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (pinnedModule == nullptr) {
        sessionFailure("cannot pin " + modulePath_);
    }
    takeFreshImage();
    // The folder goes when the process ends; the mapped module needs no file.
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(ModuleSession::instance().folder(), ignored);
    });
}

void ModuleSession::placeLibrary(LibraryFile file) {
    const fs::path placed = fs::path(folder_) / kInterfaceFileName;
    std::error_code ignored;
    fs::remove(placed, ignored);
    const char* variant = libraryFolderOf(file);
    if (variant != nullptr) {
        fs::create_symlink(fs::path(fakesDir_) / variant / kInterfaceFileName, placed);
    }
}

void ModuleSession::takeFreshImage() {
    link_map* map = nullptr;
    if (dlinfo(pinnedModule, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
        sessionFailure("no link map for " + modulePath_);
    }
    for (const ElfW(Shdr) & section : writableSections(modulePath_)) {
        SectionImage image;
        image.address = reinterpret_cast<volatile unsigned char*>(map->l_addr + section.sh_addr);
        image.bytes.resize(section.sh_size);
        copyOut(image.bytes.data(), image.address, image.bytes.size());
        freshImage.push_back(std::move(image));
    }
}

void ModuleSession::restoreFreshImage() {
    for (const SectionImage& image : freshImage) {
        copyIn(image.address, image.bytes.data(), image.bytes.size());
    }
}

void ModuleSession::clearModule() {
    // The host's discard: the exit handler runs, the host lets go of the
    // module; the pin keeps it mapped, so its state is put back by hand.
    rigClearModule();
    restoreFreshImage();
    if (rigLoadModule(modulePath_.c_str()) != 0) {
        sessionFailure("cannot load " + modulePath_ + " again");
    }
}
