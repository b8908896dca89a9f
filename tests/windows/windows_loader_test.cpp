// The Windows loader paths for real: GetModuleFileNameA, LoadLibraryA and
// FreeLibrary under the Windows loader, with module folders on a drive.
#include <windows.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "interface/device_constants.h"
#include "module_rig.h"

namespace {

namespace fs = std::filesystem;

// The stand-in host reads paths as ANSI strings, as MATLAB hands them over.
std::string lowerCase(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The file a loaded module came from, or "" when no module of that path is loaded.
std::string loadedFileOf(const fs::path& file) {
    HMODULE module = GetModuleHandleA(file.string().c_str());
    if (module == nullptr) {
        return "";
    }
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    return std::string(path, length);
}

// Removes folder and the folders above it up to root, with the module and
// library files in it. A tree this deep needs the long-path prefix, which
// libstdc++'s remove_all does not add.
void removeDeepFolder(const fs::path& root, fs::path folder) {
    const auto longPath = [](const fs::path& path) { return L"\\\\?\\" + path.wstring(); };
    DeleteFileW(longPath(folder / KORVANE_MODULE_FILE).c_str());
    DeleteFileW(longPath(folder / kInterfaceFileName).c_str());
    for (; folder != root.parent_path(); folder = folder.parent_path()) {
        RemoveDirectoryW(longPath(folder).c_str());
    }
}

class WindowsLoaderTest : public ModuleTest {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        // A complete library in the DLL search path: a module that fell back
        // to the bare name would find this one instead of failing.
        decoy_ = folder_ / "decoy";
        fs::create_directories(decoy_);
        fs::copy_file(artifactsDir() / "fakes" / "complete" / kInterfaceFileName, decoy_ / kInterfaceFileName);
        ASSERT_TRUE(SetDllDirectoryA(decoy_.string().c_str()));
    }
    void TearDown() override {
        SetDllDirectoryA(nullptr);
        ModuleTest::TearDown();
    }

    fs::path decoy_;
};

TEST_F(WindowsLoaderTest, TheLibraryIsLoadedFromTheModulesFolder) {
    struct FolderCase {
        const char* name;
        bool forwardSlashes;  // how the host names the module's file
    };
    // Windows hands the module its path with backslashes either way.
    const FolderCase cases[] = {{"plain", false}, {"with space.and dots", false}, {"forward", true}};
    for (const FolderCase& entry : cases) {
        SCOPED_TRACE(entry.name);
        const fs::path folder = folder_ / entry.name;
        fs::create_directories(folder);
        installModule(folder, "complete");
        if (entry.forwardSlashes) {
            rigClearModule();
            ASSERT_EQ(0, rigLoadModule((folder / KORVANE_MODULE_FILE).generic_string().c_str()));
        }
        fakeReset();
        expectReturns(0, {text("a")});
        EXPECT_EQ((std::vector<std::string>{"Initialize(65)", "Stop", "Start(0,80,1,-)"}), log());
        const std::string expected = (folder / kInterfaceFileName).string();
        ASSERT_EQ(1u, expected.find(":\\")) << "a path on a drive: " << expected;
        EXPECT_EQ(lowerCase(expected), lowerCase(loadedFileOf(folder / kInterfaceFileName)));
        EXPECT_EQ("", loadedFileOf(decoy_ / kInterfaceFileName));
        rigClearModule();
    }
}

TEST_F(WindowsLoaderTest, WithNoLibraryInTheModulesFolderTheSearchPathIsNotTried) {
    fs::remove(folder_ / kInterfaceFileName);
    expectRaises("Could not load the Flex02-01D/C USB interface.", 0, {text("a")});
    EXPECT_EQ("", loadedFileOf(decoy_ / kInterfaceFileName));
    EXPECT_EQ(0, fake().libraryLoads);
}

TEST_F(WindowsLoaderTest, ClearingTheModuleFreesTheLibrary) {
    const fs::path library = folder_ / kInterfaceFileName;
    const fs::path module = folder_ / KORVANE_MODULE_FILE;
    expectReturns(0, {text("d")});
    ASSERT_NE("", loadedFileOf(library));
    EXPECT_EQ(0, rigClearModule());
    EXPECT_EQ("", loadedFileOf(library));
    EXPECT_EQ("", loadedFileOf(module));
    // The files are free to be replaced, as after a driver update.
    EXPECT_TRUE(fs::remove(library));
    EXPECT_TRUE(fs::remove(module));
}

// GetModuleFileNameA cuts the path at the size it is given and reports that
// size. The module must then refuse: no library from a cut-short folder, no
// read past its scratch, and the same answer on the next call.
TEST_F(WindowsLoaderTest, AModuleFolderTooDeepForTheScratchFailsCleanly) {
    struct DepthCase {
        size_t modulePathLength;
        bool loads;
    };
    // 516 characters fill the module's scratch. Short of that, the
    // library's full path must still fit LoadLibraryA's MAX_PATH.
    const DepthCase cases[] = {{240, true}, {516, false}, {517, false}, {900, false}};
    for (const DepthCase& entry : cases) {
        SCOPED_TRACE(entry.modulePathLength);
        const fs::path root = folder_ / "deep";
        const fs::path folder = folderForModulePath(root, entry.modulePathLength);
        const fs::path module = folder / KORVANE_MODULE_FILE;
        ASSERT_EQ(entry.modulePathLength, module.string().size());
        fs::create_directories(folder);
        installModule(folder, "complete");
        fakeReset();
        fake().libraryLoads = 0;
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (entry.loads) {
                expectReturns(0, {text("a")});
            } else {
                expectRaises("Could not load the Flex02-01D/C USB interface.", 0, {text("a")});
            }
        }
        // The module's own view of its path, through the handler it registered.
        HMODULE self = nullptr;
        ASSERT_TRUE(
            GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<LPCSTR>(rigExitHandler()), &self));
        char scratch[516];
        EXPECT_EQ(entry.loads ? entry.modulePathLength : 516u, GetModuleFileNameA(self, scratch, 516));
        EXPECT_EQ(entry.loads ? 1 : 0, fake().libraryLoads);
        // A loaded module's file cannot be removed on Windows.
        EXPECT_EQ(0, rigClearModule());
        removeDeepFolder(root, folder);
        EXPECT_FALSE(fs::exists(root));
    }
}

}  // namespace
