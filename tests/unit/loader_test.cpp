// Loading the library from the module's folder, binding it, and releasing it.
#include <filesystem>

#include "interface/device_constants.h"
#include "module_rig.h"

namespace {

namespace fs = std::filesystem;
using LoaderTest = ModuleTest;
using Calls = std::vector<std::string>;

TEST_F(LoaderTest, TheLibraryIsLoadedFromTheModulesFolderOnce) {
    expectReturns(0, {text("s")});
    expectReturns(0, {text("E")});
    EXPECT_EQ(1, fake().libraryLoads);
    EXPECT_EQ(2, rigExitRegistrations()) << "every call past the banner registers the exit handler";
    EXPECT_NE(nullptr, rigExitHandler());
}

TEST_F(LoaderTest, AMissingLibraryIsReportedAndTheNextCallTriesAgain) {
    fs::remove(folder_ / kInterfaceFileName);
    expectRaises("Could not load the Flex02-01D/C USB interface.", 0, {text("a")});
    expectRaises("Could not load the Flex02-01D/C USB interface.", 1);
    EXPECT_EQ(2, rigExitRegistrations());
    fs::copy_file(artifactsDir() / "fakes" / "complete" / kInterfaceFileName, folder_ / kInterfaceFileName);
    expectReturns(0, {text("a")});
    EXPECT_EQ((Calls{"Initialize(65)", "Stop", "Start(0,80,1,-)"}), log());
}

TEST_F(LoaderTest, ALibraryMissingAnEntryPointIsUnloadedAndRetried) {
    const char* const variants[] = {"no_USBInitialize", "no_USBStart", "no_USBUpdateRawdata", "no_USBStop",
                                    "no_USBFree"};
    for (const char* variant : variants) {
        SCOPED_TRACE(variant);
        installModule(folder_, variant);
        fakeReset();
        const int loadsBefore = fake().libraryLoads;
        const int unloadsBefore = fake().libraryUnloads;
        expectRaises("Could not load all USB interface functions.", 0, {text("a")});
        EXPECT_EQ(loadsBefore + 1, fake().libraryLoads);
        EXPECT_EQ(unloadsBefore + 1, fake().libraryUnloads);
        EXPECT_TRUE(log().empty()) << "a partial binding calls nothing, not even _USBFree";
        // Each later call loads the library afresh.
        expectRaises("Could not load all USB interface functions.", 1);
        EXPECT_EQ(loadsBefore + 2, fake().libraryLoads);
    }
}

TEST_F(LoaderTest, AnEntryPointAddedLaterBindsOnTheNextCall) {
    installModule(folder_, "no_USBFree");
    expectRaises("Could not load all USB interface functions.", 0, {text("a")});
    fs::copy_file(artifactsDir() / "fakes" / "complete" / kInterfaceFileName, folder_ / kInterfaceFileName,
                  fs::copy_options::overwrite_existing);
    expectReturns(0, {text("a")});
    EXPECT_EQ((Calls{"Initialize(65)", "Stop", "Start(0,80,1,-)"}), log());
}

TEST_F(LoaderTest, ClearingWithAModeSetFreesTheCorrelatorThenUnloads) {
    expectReturns(0, {text("a")});
    clearLog();
    const int unloadsBefore = fake().libraryUnloads;
    EXPECT_EQ(0, rigClearModule());
    EXPECT_EQ(Calls{"Free"}, log()) << "_USBFree, and no _USBStop before it";
    EXPECT_EQ(unloadsBefore + 1, fake().libraryUnloads);
    EXPECT_FALSE(rigModuleLoaded());
}

TEST_F(LoaderTest, ClearingWithoutAModeCallsNothing) {
    fake().initializeResult = 0;
    expectRaises("Could not initialize the correlator.", 0, {text("d")});
    clearLog();
    EXPECT_EQ(0, rigClearModule());
    EXPECT_TRUE(log().empty());
}

TEST_F(LoaderTest, ClearingAfterABareCallNeedsNoHandler) {
    expectReturns(0);
    EXPECT_EQ(nullptr, rigExitHandler());
    EXPECT_EQ(0, rigClearModule());
    EXPECT_EQ(0, fake().libraryLoads);
}

TEST_F(LoaderTest, AReloadedModuleStartsFresh) {
    expectReturns(0, {text("q"), number(2e-6)});
    rigClearModule();
    ASSERT_EQ(0, rigLoadModule((folder_ / KORVANE_MODULE_FILE).string().c_str()));
    expectRaises("The correlator is not initialized.", 1);
    expectReturns(0, {text("a")});
    EXPECT_EQ("Start(0,80,1,-)", log().back()) << "the bin time is back to 1 us";
}

// A module whose path fills the loader's scratch must not load a library from
// the folder the cut-short path would name.
TEST_F(LoaderTest, AModulePathTooLongForTheScratchFailsToLoad) {
    struct PathCase {
        size_t pathLength;
        bool loads;
    };
    // The scratch holds 516 characters; a path of 515 still fits with its
    // terminator.
    const PathCase cases[] = {{515, true}, {516, false}, {600, false}};
    for (const PathCase& entry : cases) {
        SCOPED_TRACE(entry.pathLength);
        const fs::path folder = folder_ / "deep";
        const fs::path nested = folderForModulePath(folder, entry.pathLength);
        ASSERT_EQ(entry.pathLength, (nested / KORVANE_MODULE_FILE).string().size());
        fs::create_directories(nested);
        // A library in the folder of the cut-short path as well, to show it is not used.
        const fs::path cut = fs::path((nested / KORVANE_MODULE_FILE).string().substr(0, 516)).parent_path();
        fs::copy_file(artifactsDir() / "fakes" / "complete" / kInterfaceFileName, cut / kInterfaceFileName,
                      fs::copy_options::overwrite_existing);
        installModule(nested, "complete");
        if (entry.loads) {
            expectReturns(0, {text("a")});
        } else {
            expectRaises("Could not load the Flex02-01D/C USB interface.", 0, {text("a")});
        }
        fs::remove_all(folder);
    }
}

}  // namespace
