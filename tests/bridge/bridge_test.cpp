// The 64-bit module with the vendor's 32-bit library: served by
// korvane_helper32.exe, a process of its own, and with a 64-bit library: in
// process. How the helper fails, and that it never outlives its client.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "interface/bridge_protocol.h"
#include "interface/device_constants.h"
#include "module_rig.h"

namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;

constexpr uint32_t kX87PowerOn = 0x037F;
constexpr uint32_t kMxcsrPowerOn = 0x1F80;

bool processRuns(uint32_t processId) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    if (process == nullptr) {
        return false;
    }
    const bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return runs;
}

// Waits up to timeoutMs for the process to end; true when it did.
bool processEndsWithin(uint32_t processId, DWORD timeoutMs) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    if (process == nullptr) {
        return true;
    }
    const bool ended = WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

// Raw data with every kind of double: ordinary, negative zero, subnormal,
// infinite, quiet and signalling NaNs with payloads.
void fillAwkwardRaw(ReadoutRecord& data, unsigned seed) {
    const uint64_t specials[] = {0x8000000000000000ull, 0x0000000000000001ull, 0x000FFFFFFFFFFFFFull,
                                 0x7FF0000000000000ull, 0xFFF0000000000000ull, 0x7FF8000000000123ull,
                                 0x7FF0000000000456ull, 0x3FF0000000000001ull};
    uint64_t state = 0x9E3779B97F4A7C15ull * (seed + 1);
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    auto fill = [&](double* values, int count) {
        for (int i = 0; i < count; ++i) {
            const uint64_t pick = next();
            uint64_t bits =
                pick % 11 == 0 ? specials[pick % 8] : (pick & 0x000FFFFFFFFFFFFFull) | 0x4000000000000000ull;
            std::memcpy(&values[i], &bits, sizeof bits);
        }
    };
    fill(data.numerator, 1248);
    fill(data.lagWeight, 1120);
    fill(data.denomFirst, 1248);
    fill(data.denomSecond, 1248);
    fill(data.histogram[0], 2048);
    fill(data.histogram[1], 2048);
    for (int i = 0; i < 512; ++i) {
        data.trace[0][i] = static_cast<float>(next() % 100000);
        data.trace[1][i] = static_cast<float>(next() % 100000) + 0.5f;
    }
    data.traceLength = static_cast<uint16_t>(1 + seed % 512);
    data.scalar = 0.1f * static_cast<float>(seed);
}

class BridgeTest : public ModuleTest {
  protected:
    // The module beside the 64-bit build of the fake, which loads in process.
    void installWith64BitFake(const fs::path& folder) {
        installModule(folder, "");
        fs::copy_file(artifactsDir() / "fakes64" / "complete" / kInterfaceFileName, folder / kInterfaceFileName,
                      fs::copy_options::overwrite_existing);
    }

    // The process that loaded the fake library last: the helper, or this one.
    uint32_t libraryProcess() { return fake().libraryProcessId; }

    // Every output of one readout, bit for bit, in every mode and after
    // both kinds of start.
    std::vector<uint64_t> readEverything() {
        std::vector<uint64_t> bits;
        unsigned seed = 0;
        for (const char* command : {"s", "a", "d", "c", "q", "A", "C"}) {
            fillAwkwardRaw(fake().readout, ++seed);
            fake().writeScalar = 1;
            expectReturns(0, {text(command)});
            for (const mxArray* output : expectReturns(5)) {
                const int count = rigRows(output) * rigColumns(output);
                for (int i = 0; i < count; ++i) {
                    bits.push_back(bitsOf(mxGetPr(output)[i]));
                }
            }
        }
        return bits;
    }
};

TEST_F(BridgeTest, TheVendorsLibraryIsServedByAHelperProcess) {
    expectReturns(0, {text("a")});
    const uint32_t helper = libraryProcess();
    EXPECT_NE(GetCurrentProcessId(), helper);
    EXPECT_TRUE(processRuns(helper));
    expectReturns(5);
    expectReturns(0, {text("e")});
    EXPECT_EQ(helper, libraryProcess()) << "one helper serves every call";
    EXPECT_EQ((Calls{"Initialize(65)", "Stop", "Start(0,80,1,-)", "Update", "Stop"}), log());
    // Clearing the module ends the helper; the next load starts a new one.
    EXPECT_EQ(0, rigClearModule());
    EXPECT_TRUE(processEndsWithin(helper, 0)) << "the helper is gone when the clear returns";
    EXPECT_EQ(1, fake().libraryUnloads);
    ASSERT_EQ(0, rigLoadModule((folder_ / KORVANE_MODULE_FILE).string().c_str()));
    expectReturns(0, {text("a")});
    EXPECT_NE(helper, libraryProcess());
}

TEST_F(BridgeTest, A64BitLibraryBesideTheModuleLoadsInProcess) {
    installWith64BitFake(folder_);
    fs::remove(folder_ / "korvane_helper32.exe");
    expectReturns(0, {text("a")});
    EXPECT_EQ(GetCurrentProcessId(), libraryProcess());
    expectReturns(5);
    EXPECT_EQ(0, rigClearModule());
    EXPECT_EQ(1, fake().libraryUnloads);
}

TEST_F(BridgeTest, ReadoutsThroughTheHelperEqualThoseInProcessBitForBit) {
    const std::vector<uint64_t> throughHelper = readEverything();
    EXPECT_NE(GetCurrentProcessId(), libraryProcess());
    const fs::path inProcess = folder_ / "in-process";
    fs::create_directories(inProcess);
    installWith64BitFake(inProcess);
    fakeReset();
    const std::vector<uint64_t> direct = readEverything();
    EXPECT_EQ(GetCurrentProcessId(), libraryProcess());
    ASSERT_EQ(direct.size(), throughHelper.size());
    const auto differs = std::mismatch(direct.begin(), direct.end(), throughHelper.begin());
    EXPECT_TRUE(differs.first == direct.end())
        << "first difference at output value " << (differs.first - direct.begin());
}

// Each failure of the helper ends the call with a message that names it; the
// helper is gone, and the next call starts a fresh one that initialises anew.
TEST_F(BridgeTest, AFailingHelperIsEndedAndTheNextCallStartsAnother) {
    struct FailureCase {
        const char* name;
        int entry;
        int misbehaviour;
        const char* command;
        int nlhs;
        const char* message;  // the start of the message
    };
    const FailureCase cases[] = {
        {"crash in a readout", kFakeUpdateRawdata, kFakeCrashes, "", 1,
         "korvane_helper32.exe crashed during _USBUpdateRawdata (exception 0xC0000005 at 0x"},
        {"crash in the initialisation", kFakeInitialize, kFakeCrashes, "d", 0,
         "korvane_helper32.exe crashed during _USBInitialize (exception 0xC0000005 at 0x"},
        {"exit in a start", kFakeStart, kFakeExits, "c", 0,
         "korvane_helper32.exe ended during _USBStart (exit code 0x00000003). The next call starts it again."},
        {"hang in a stop", kFakeStop, kFakeHangs, "e", 0,
         "korvane_helper32.exe did not return from _USBStop within 5 s and was ended. The next call starts it "
         "again."},
    };
    for (const FailureCase& entry : cases) {
        SCOPED_TRACE(entry.name);
        fakeReset();
        expectReturns(0, {text("a")});
        const uint32_t helper = libraryProcess();
        fake().misbehavingEntry = entry.entry;
        fake().misbehaviour = entry.misbehaviour;
        const CallOutcome outcome =
            call(entry.nlhs,
                 entry.command[0] != '\0' ? std::vector<mxArray*>{text(entry.command)} : std::vector<mxArray*>{});
        EXPECT_EQ(1, outcome.status);
        EXPECT_EQ(0u, outcome.message.find(entry.message)) << outcome.message;
        EXPECT_TRUE(processEndsWithin(helper, 0)) << "the failed helper was ended";
        fake().misbehaviour = kFakeBehaves;
        clearLog();
        // The binding went with the helper: no mode is left, so the next
        // command initialises again, in a new helper.
        expectRaises("The correlator is not initialized.", 1);
        expectReturns(0, {text("a")});
        EXPECT_NE(helper, libraryProcess());
        EXPECT_EQ((Calls{"Initialize(65)", "Stop", "Start(0,80,1,-)"}), log());
    }
}

// A library whose start-up code fails as the helper loads it. The loader
// catches a crash there and fails the load (as it would in process); an exit
// ends the helper.
TEST_F(BridgeTest, ALibraryFailingAsItLoadsIsReportedAndLoadedAfreshNextTime) {
    struct LoadCase {
        int misbehaviour;
        const char* message;
    };
    const LoadCase cases[] = {
        {kFakeCrashes, "Could not load the Flex02-01D/C USB interface."},
        {kFakeExits,
         "korvane_helper32.exe ended during its start-up (loading Flex02-01DC.dll) (exit code "
         "0x00000003). The next call starts it again."},
    };
    for (const LoadCase& entry : cases) {
        SCOPED_TRACE(entry.message);
        installModule(folder_, "complete");
        fakeReset();
        fake().misbehavingEntry = kFakeLoading;
        fake().misbehaviour = entry.misbehaviour;
        expectRaises(entry.message, 0, {text("a")});
        fake().misbehaviour = kFakeBehaves;
        expectReturns(0, {text("a")});
        EXPECT_EQ((Calls{"Initialize(65)", "Stop", "Start(0,80,1,-)"}), log());
    }
}

TEST_F(BridgeTest, AMissingOrBrokenHelperIsNamed) {
    const fs::path helperFile = folder_ / "korvane_helper32.exe";
    fs::remove(helperFile);
    const std::string missing =
        "korvane_helper32.exe is not in the folder of korvane.mexw64: copy it there from the korvane distribution "
        "(the 32-bit Flex02-01DC.dll needs it).";
    expectRaises(missing, 0, {text("a")});
    expectRaises(missing, 0, {text("a")});
    std::ofstream(helperFile) << "not a program\n";
    expectRaises(
        "korvane_helper32.exe in the folder of korvane.mexw64 is not a Windows program (error 193): copy it "
        "again from the korvane distribution.",
        0, {text("a")});
    EXPECT_EQ(0, fake().libraryLoads);
    fs::copy_file(artifactsDir() / "korvane_helper32.exe", helperFile, fs::copy_options::overwrite_existing);
    expectReturns(0, {text("a")});
    EXPECT_EQ((Calls{"Initialize(65)", "Stop", "Start(0,80,1,-)"}), log());
}

TEST_F(BridgeTest, TheLoadMessagesAreTheInProcessOnes) {
    fs::remove(folder_ / kInterfaceFileName);
    expectRaises("Could not load the Flex02-01D/C USB interface.", 0, {text("a")});
    installModule(folder_, "no_USBUpdateRawdata");
    expectRaises("Could not load all USB interface functions.", 0, {text("a")});
    EXPECT_TRUE(log().empty());
}

// The library leaves both units with exceptions unmasked; the helper must set
// them back after every call, or its next floating-point instruction (or the
// library's) would trap. The data reaches the module exactly.
TEST_F(BridgeTest, TheHelperResetsTheFloatingPointUnitsAfterEveryCall) {
    const std::vector<uint64_t> calm = readEverything();
    installModule(folder_, "complete");
    fakeReset();
    fake().disturbFpu = 1;
    const int loadsBefore = fake().libraryLoads;
    const std::vector<uint64_t> disturbed = readEverything();
    EXPECT_EQ(loadsBefore + 1, fake().libraryLoads) << "one helper served every call: it survived";
    ASSERT_EQ(calm.size(), disturbed.size());
    const auto differs = std::mismatch(calm.begin(), calm.end(), disturbed.begin());
    EXPECT_TRUE(differs.first == calm.end()) << "first difference at output value " << (differs.first - calm.begin());
    const FakeScript& script = fake();
    ASSERT_GT(script.callCount, 10);
    for (int i = 0; i < script.callCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kX87PowerOn, script.calls[i].x87ControlAtEntry);
        EXPECT_EQ(kMxcsrPowerOn, script.calls[i].mxcsrAtEntry);
    }
}

// The host hands the module's path over in the ANSI code page, as MATLAB
// does; the helper's path is found in wide characters.
TEST_F(BridgeTest, FoldersWithSpacesAndAccentsWork) {
    for (const wchar_t* name : {L"with spaces in it", L"accents \u00E9\u00FC\u00F1 here"}) {
        SCOPED_TRACE(fs::path(name).u8string());
        rigClearModule();
        const fs::path folder = folder_ / name;
        fs::create_directories(folder);
        const fs::path bin = artifactsDir();
        for (const fs::path& file : {bin / KORVANE_MODULE_FILE, bin / "korvane_helper32.exe",
                                     bin / "fakes" / "complete" / kInterfaceFileName}) {
            fs::copy_file(file, folder / file.filename());
        }
        const std::wstring module = (folder / KORVANE_MODULE_FILE).wstring();
        char ansi[MAX_PATH];
        BOOL lossy = FALSE;
        ASSERT_LT(0, WideCharToMultiByte(CP_ACP, 0, module.c_str(), -1, ansi, MAX_PATH, nullptr, &lossy));
        ASSERT_FALSE(lossy) << "the code page " << GetACP() << " holds the folder's name";
        ASSERT_EQ(0, rigLoadModule(ansi));
        fakeReset();
        expectReturns(0, {text("a")});
        EXPECT_NE(GetCurrentProcessId(), libraryProcess());
        expectReturns(5);
        EXPECT_EQ(0, rigClearModule());
    }
}

TEST_F(BridgeTest, TheHelperInheritsNoHandle) {
    // An inheritable write end: if the helper held a copy, the read end
    // would not see the pipe break when this process closes its own.
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inheritable, 0));
    expectReturns(0, {text("a")});
    CloseHandle(writeEnd);
    DWORD available = 0;
    EXPECT_FALSE(PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_BROKEN_PIPE), GetLastError());
    CloseHandle(readEnd);
}

TEST_F(BridgeTest, AnotherProcessCannotConnectToTheHelper) {
    expectReturns(0, {text("a")});
    wchar_t name[96];
    std::swprintf(name, 96, L"\\\\.\\pipe\\korvane-helper-%lu-1", static_cast<unsigned long>(GetCurrentProcessId()));
    HANDLE intruder = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    const DWORD error = GetLastError();
    EXPECT_EQ(INVALID_HANDLE_VALUE, intruder);
    EXPECT_EQ(static_cast<DWORD>(ERROR_PIPE_BUSY), error) << "the pipe exists, with its one client connected";
    if (intruder != INVALID_HANDLE_VALUE) {
        CloseHandle(intruder);
    }
    expectReturns(5);
}

// The virtual correlator follows the same rule as the vendor's library: its
// 32-bit build runs in the helper, its 64-bit build in process. Both measure
// the same simulated sample on a virtual clock.
TEST_F(BridgeTest, TheVirtualCorrelatorRunsInTheHelperOrInProcess) {
    struct VirtualCase {
        const char* name;
        fs::path library;
        bool inProcess;
    };
    const VirtualCase cases[] = {{"32-bit", artifactsDir() / "virtual32" / kInterfaceFileName, false},
                                 {"64-bit", fs::path(KORVANE_VIRTUAL64_LIBRARY), true}};
    std::vector<double> means;
    for (const VirtualCase& entry : cases) {
        SCOPED_TRACE(entry.name);
        const fs::path folder = folder_ / entry.name;
        fs::create_directories(folder);
        installModule(folder, "");
        fs::copy_file(entry.library, folder / kInterfaceFileName);
        expectReturns(0, {text("s")});
        expectReturns(0, {text("a"), number(2e-6), text("clock=virtual step=0.5 seed=11")});
        const std::vector<mxArray*> outputs = expectReturns(5);
        ASSERT_EQ(5u, outputs.size());
        ASSERT_EQ(1120, rigRows(outputs[0]));
        EXPECT_EQ(0.5, at(outputs[4], 0)) << "one step of the virtual clock";
        EXPECT_EQ(entry.inProcess, GetModuleHandleW((folder / kInterfaceFileName).wstring().c_str()) != nullptr);
        // The correlation tends to 1 at long lags: the mean over lags of 1 to
        // 10 ms.
        double sum = 0.0;
        int count = 0;
        for (int lag = 0; lag < 1120; ++lag) {
            const double tau = at(outputs[3], lag);
            if (tau > 1e-3 && tau < 1e-2) {
                sum += at(outputs[0], lag);
                ++count;
            }
        }
        ASSERT_GT(count, 0);
        means.push_back(sum / count);
        EXPECT_NEAR(1.0, means.back(), 0.05);
        EXPECT_EQ(0, rigClearModule());
    }
}

// A process that reaches the pipe before the helper does is not served: the
// module checks who connected. (This test's own process plays the intruder
// while a stand-in helper waits instead of connecting.)
TEST_F(BridgeTest, SomeoneElseOnTheHelpersPipeIsRefused) {
    fs::copy_file(artifactsDir() / "slow_helper.exe", folder_ / "korvane_helper32.exe",
                  fs::copy_options::overwrite_existing);
    wchar_t name[96];
    std::swprintf(name, 96, L"\\\\.\\pipe\\korvane-helper-%lu-1", static_cast<unsigned long>(GetCurrentProcessId()));
    std::atomic<bool> stop{false};
    HANDLE intruder = INVALID_HANDLE_VALUE;
    std::thread knocking([&] {
        while (!stop && intruder == INVALID_HANDLE_VALUE) {
            intruder = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            Sleep(1);
        }
    });
    expectRaises(
        "Another process connected to korvane_helper32.exe's pipe; the helper was ended. The next call "
        "starts it again.",
        0, {text("a")});
    stop = true;
    knocking.join();
    EXPECT_NE(INVALID_HANDLE_VALUE, intruder) << "the intruder got in first";
    if (intruder != INVALID_HANDLE_VALUE) {
        CloseHandle(intruder);
    }
    fs::copy_file(artifactsDir() / "korvane_helper32.exe", folder_ / "korvane_helper32.exe",
                  fs::copy_options::overwrite_existing);
    expectReturns(0, {text("a")});
    EXPECT_EQ((Calls{"Initialize(65)", "Stop", "Start(0,80,1,-)"}), log());
}

// ---- the helper on its own, driven over its pipe as the module drives it ----

class HelperProtocolTest : public BridgeTest {
  protected:
    // Starts the helper from folder_ on a pipe of this test's, naming
    // parentId as the process it must serve.
    void startHelper(DWORD parentId) {
        std::swprintf(pipeName_, 96, L"\\\\.\\pipe\\korvane-helper-test-%lu", GetCurrentProcessId());
        pipe_ = CreateNamedPipeW(pipeName_, PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE, PIPE_TYPE_BYTE, 1, 4096,
                                 4096, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, pipe_);
        std::wstring commandLine = L"\"" + (folder_ / "korvane_helper32.exe").wstring() + L"\" " + pipeName_ + L" " +
                                   std::to_wstring(parentId);
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        ASSERT_TRUE(CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                                   nullptr, &startup, &helper_));
        CloseHandle(helper_.hThread);
        ASSERT_TRUE(ConnectNamedPipe(pipe_, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED);
    }
    void TearDown() override {
        if (helper_.hProcess != nullptr) {
            TerminateProcess(helper_.hProcess, 1);
            WaitForSingleObject(helper_.hProcess, 5000);
            CloseHandle(helper_.hProcess);
        }
        if (pipe_ != INVALID_HANDLE_VALUE) {
            CloseHandle(pipe_);
        }
        if (section_ != nullptr) {
            CloseHandle(section_);
        }
        BridgeTest::TearDown();
    }

    void send(const BridgeMessage& message) {
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(pipe_, &message, sizeof message, &written, nullptr));
    }
    BridgeMessage receive() {
        BridgeMessage message = {};
        DWORD read = 0;
        EXPECT_TRUE(ReadFile(pipe_, &message, sizeof message, &read, nullptr));
        EXPECT_EQ(sizeof message, read);
        return message;
    }
    // Hello with a section of its own; returns the greeting.
    BridgeMessage greet() {
        section_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(BridgeSection), nullptr);
        HANDLE remote = nullptr;
        EXPECT_TRUE(
            DuplicateHandle(GetCurrentProcess(), section_, helper_.hProcess, &remote, 0, FALSE, DUPLICATE_SAME_ACCESS));
        BridgeMessage hello = {};
        hello.kind = kBridgeHello;
        hello.arguments[0] = static_cast<int32_t>(kBridgeProtocolVersion);
        hello.arguments[1] = static_cast<int32_t>(reinterpret_cast<uintptr_t>(remote));
        send(hello);
        return receive();
    }
    // The helper's exit code once it ends within timeoutMs, else -1.
    long exitCode(DWORD timeoutMs) {
        DWORD code = 0;
        if (WaitForSingleObject(helper_.hProcess, timeoutMs) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(helper_.hProcess, &code)) {
            return -1;
        }
        return static_cast<long>(code);
    }

    wchar_t pipeName_[96] = L"";
    HANDLE pipe_ = INVALID_HANDLE_VALUE;
    HANDLE section_ = nullptr;
    PROCESS_INFORMATION helper_ = {};
};

TEST_F(HelperProtocolTest, TheHelperStopsAndFreesTheCorrelatorWhenItsClientGoesAway) {
    startHelper(GetCurrentProcessId());
    const BridgeMessage greeting = greet();
    EXPECT_EQ(kBridgeGreeting, greeting.kind);
    EXPECT_EQ(static_cast<int32_t>(kBridgeProtocolVersion), greeting.arguments[0]);
    EXPECT_EQ(0, greeting.arguments[1]) << "the library loaded";
    EXPECT_EQ(0x1F, greeting.arguments[2]) << "all five entry points";
    BridgeMessage initialize = {};
    initialize.kind = kBridgeInitialize;
    initialize.arguments[0] = 'C';
    send(initialize);
    EXPECT_EQ(1, receive().arguments[0]);
    // The pipe breaks without a Quit, as when the module's process dies
    // where no job ends the helper first.
    CloseHandle(pipe_);
    pipe_ = INVALID_HANDLE_VALUE;
    EXPECT_EQ(0, exitCode(5000));
    EXPECT_EQ((Calls{"Initialize(67)", "Stop", "Free"}), log());
    EXPECT_EQ(1, fake().libraryUnloads);
}

TEST_F(HelperProtocolTest, TheHelperServesOnlyTheProcessItWasStartedFor) {
    startHelper(GetCurrentProcessId() + 4);
    EXPECT_EQ(static_cast<long>(kHelperExitWrongServer), exitCode(5000));
    EXPECT_EQ(0, fake().libraryLoads);
}

TEST_F(HelperProtocolTest, AHelperOfAnotherProtocolVersionSaysWhichAndLoadsNothing) {
    startHelper(GetCurrentProcessId());
    BridgeMessage hello = {};
    hello.kind = kBridgeHello;
    hello.arguments[0] = static_cast<int32_t>(kBridgeProtocolVersion + 1);
    send(hello);
    const BridgeMessage greeting = receive();
    EXPECT_EQ(kBridgeGreeting, greeting.kind);
    EXPECT_EQ(static_cast<int32_t>(kBridgeProtocolVersion), greeting.arguments[0]);
    EXPECT_EQ(static_cast<long>(kHelperExitProtocol), exitCode(5000));
    EXPECT_EQ(0, fake().libraryLoads);
}

// ---- other client processes -------------------------------------------------

// A bridge_client process, ended with the test whatever happens: it runs in a
// job that kills it when the test lets go, and inherits nothing but the
// pipe of its standard output and error.
class Client {
  public:
    // Starts bridge_client with arguments; its own fake script when
    // scriptName is given, else this process's.
    Client(const std::string& arguments, const wchar_t* scriptName) {
        job_ = CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
        HANDLE writeEnd = nullptr;
        if (!CreatePipe(&output_, &writeEnd, &inheritable, 0)) {
            return;
        }
        SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
        SIZE_T bytes = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &bytes);
        std::vector<char> attributes(bytes);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
        InitializeProcThreadAttributeList(list, 1, 0, &bytes);
        UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &writeEnd, sizeof writeEnd, nullptr,
                                  nullptr);
        STARTUPINFOEXA startup = {};
        startup.StartupInfo.cb = sizeof startup;
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdOutput = writeEnd;
        startup.StartupInfo.hStdError = writeEnd;
        startup.lpAttributeList = list;
        wchar_t ownScript[128] = L"";
        GetEnvironmentVariableW(L"KORVANE_FAKE_SCRIPT", ownScript, 128);
        if (scriptName != nullptr) {
            SetEnvironmentVariableW(L"KORVANE_FAKE_SCRIPT", scriptName);
        }
        std::string commandLine = "\"" + (artifactsDir() / "bridge_client.exe").string() + "\" " + arguments;
        if (CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE,
                           CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo,
                           &process_)) {
            AssignProcessToJobObject(job_, process_.hProcess);
            ResumeThread(process_.hThread);
        }
        SetEnvironmentVariableW(L"KORVANE_FAKE_SCRIPT", ownScript);
        DeleteProcThreadAttributeList(list);
        CloseHandle(writeEnd);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    ~Client() {
        if (process_.hProcess != nullptr) {
            CloseHandle(process_.hProcess);
            CloseHandle(process_.hThread);
        }
        if (output_ != nullptr) {
            CloseHandle(output_);
        }
        CloseHandle(job_);
    }

    bool started() const { return process_.hProcess != nullptr; }
    HANDLE process() const { return process_.hProcess; }
    uint32_t processId() const { return process_.dwProcessId; }

    // The next line the client wrote.
    std::string readLine() {
        std::string line;
        char character = 0;
        DWORD read = 0;
        while (ReadFile(output_, &character, 1, &read, nullptr) && read == 1 && character != '\n') {
            if (character != '\r') {  // the client's stdout is in text mode
                line.push_back(character);
            }
        }
        return line;
    }

    // Its exit status, once it ends within timeoutMs; -1 otherwise.
    long exitStatus(DWORD timeoutMs) {
        DWORD status = 0;
        if (WaitForSingleObject(process_.hProcess, timeoutMs) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(process_.hProcess, &status)) {
            return -1;
        }
        return static_cast<long>(status);
    }

  private:
    HANDLE job_ = nullptr;
    PROCESS_INFORMATION process_ = {};
    HANDLE output_ = nullptr;
};

TEST_F(BridgeTest, AHelperEndsWithinASecondOfItsClientBeingKilled) {
    rigClearModule();
    Client client("hold \"" + (folder_ / KORVANE_MODULE_FILE).string() + "\"", nullptr);
    ASSERT_TRUE(client.started());
    ASSERT_EQ("ready", client.readLine());
    const uint32_t helper = libraryProcess();
    ASSERT_NE(client.processId(), helper);
    ASSERT_TRUE(processRuns(helper));
    // The helper is inside a measurement, as after korvane('a').
    EXPECT_EQ("Start(0,80,1,-)", log().back());
    TerminateProcess(client.process(), 9);
    EXPECT_TRUE(processEndsWithin(helper, 1000));
}

TEST_F(BridgeTest, TwoClientsAtOnceEachHaveTheirOwnHelper) {
    rigClearModule();
    const std::string module = "\"" + (folder_ / KORVANE_MODULE_FILE).string() + "\"";
    wchar_t firstScript[96];
    wchar_t secondScript[96];
    std::swprintf(firstScript, 96, L"Local\\korvane-fake-first-%lu", static_cast<unsigned long>(GetCurrentProcessId()));
    std::swprintf(secondScript, 96, L"Local\\korvane-fake-second-%lu",
                  static_cast<unsigned long>(GetCurrentProcessId()));
    Client first("readouts " + module + " 200", firstScript);
    Client second("readouts " + module + " 200", secondScript);
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(second.started());
    const std::string firstSays = first.readLine();
    const std::string secondSays = second.readLine();
    EXPECT_EQ(0, first.exitStatus(30000)) << firstSays;
    EXPECT_EQ(0, second.exitStatus(30000)) << secondSays;
    EXPECT_EQ(0u, firstSays.find("ok ")) << firstSays;
    EXPECT_EQ(0u, secondSays.find("ok ")) << secondSays;
    EXPECT_NE(firstSays, secondSays) << "two helpers";
}

}  // namespace
