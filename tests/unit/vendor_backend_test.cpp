// vendor_library.cpp over scripted back-ends: which back-end binds, what each
// way of failing to open raises, and that a back-end lost during a call is
// closed and unbound, so that the next call binds afresh. The module's own
// vendor_library.cpp is compiled in; this file stands in for the host's error
// exit, the platform and the build's list of back-ends.
#include <fenv.h>
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/messages.h"
#include "interface/platform.h"
#include "interface/vendor_backend.h"
#include "interface/vendor_library.h"

namespace {

// The module's path as the platform reports it.
std::string modulePath = "/modules/korvane.mex";

// What one scripted back-end does, and what was done to it.
struct Script {
    VendorOpening opening = VendorOpening::kNotLoaded;
    const char* failure = nullptr;  // the message of a failed open
    bool loseOnCall = false;        // every call reports the back-end lost
    const char* lossMessage = nullptr;
    std::vector<std::string> paths;  // given to open
    int closes = 0;
    std::vector<std::string> calls;
};

Script scripts[2];

// Like a vendor library, each call leaves the rounding mode changed.
VendorCallResult answer(int backend, const char* entry, std::uint8_t result) {
    scripts[backend].calls.push_back(entry);
    fesetround(FE_TOWARDZERO);
    if (scripts[backend].loseOnCall) {
        return {0, true, scripts[backend].lossMessage};
    }
    return {result, false, nullptr};
}

template <int N>
VendorOpenResult open(const char* path) {
    scripts[N].paths.push_back(path);
    return {scripts[N].opening, scripts[N].failure};
}
template <int N>
void close() {
    ++scripts[N].closes;
}
template <int N>
VendorCallResult usbInitialize(int code) {
    return answer(N, code == kInitializeSingle ? "Initialize(A)" : "Initialize", 1);
}
template <int N>
VendorCallResult usbStart(int, int, int, const char*) {
    return answer(N, "Start", 1);
}
template <int N>
VendorCallResult usbUpdateRawdata(ReadoutRecord* record) {
    record->traceLength = static_cast<std::uint16_t>(10 + N);
    return answer(N, "Update", 7);
}
template <int N>
VendorCallResult usbStop() {
    return answer(N, "Stop", 1);
}
template <int N>
VendorCallResult usbFree() {
    return answer(N, "Free", 1);
}

template <int N>
constexpr VendorBackend scripted() {
    return {open<N>, close<N>, usbInitialize<N>, usbStart<N>, usbUpdateRawdata<N>, usbStop<N>, usbFree<N>};
}

const VendorBackend kFirstBackend = scripted<0>();
const VendorBackend kSecondBackend = scripted<1>();

struct Raised : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Runs what may raise; the message it raised, or "" when it returned.
template <typename Call>
std::string raisedBy(Call call) {
    try {
        call();
    } catch (const Raised& raised) {
        return raised.what();
    }
    return "";
}

class VendorBackendTest : public testing::Test {
  protected:
    void SetUp() override {
        unbindVendorLibrary();
        scripts[0] = Script{};
        scripts[1] = Script{};
        modulePath = "/modules/korvane.mex";
        moduleAttach(&modulePath, true);
    }
    void TearDown() override {
        unbindVendorLibrary();
        fesetround(FE_TONEAREST);
    }
};

TEST_F(VendorBackendTest, TheFirstBackEndThatOpensTheLibraryServesItsCalls) {
    struct Case {
        const char* name;
        VendorOpening first, second;
        int serving;  // the back-end that serves
    };
    const Case cases[] = {
        {"the first opens", VendorOpening::kOpened, VendorOpening::kOpened, 0},
        {"the first loads nothing", VendorOpening::kNotLoaded, VendorOpening::kOpened, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        scripts[0].opening = c.first;
        scripts[1].opening = c.second;
        bindVendorLibrary();
        ASSERT_TRUE(vendorLibraryBound());
        EXPECT_EQ(c.serving == 1 ? 1u : 0u, scripts[1].paths.size()) << "a later back-end only when one loads nothing";
        EXPECT_EQ(1, callUsbInitialize(kInitializeSingle));
        callUsbStart(0, 80, 1, "");
        ReadoutRecord record = {};
        EXPECT_EQ(7, callUsbUpdateRawdata(&record));
        EXPECT_EQ(10 + c.serving, record.traceLength);
        callUsbStop();
        callUsbFree();
        EXPECT_EQ((std::vector<std::string>{"Initialize(A)", "Start", "Update", "Stop", "Free"}),
                  scripts[c.serving].calls);
        EXPECT_TRUE(scripts[1 - c.serving].calls.empty());
        bindVendorLibrary();
        EXPECT_EQ(1u, scripts[c.serving].paths.size()) << "a bound library is not opened again";
        unbindVendorLibrary();
        EXPECT_EQ(1, scripts[c.serving].closes);
        EXPECT_FALSE(vendorLibraryBound());
    }
}

TEST_F(VendorBackendTest, EachWayOfNotOpeningRaisesItsMessageAndBindsNothing) {
    struct Case {
        const char* name;
        VendorOpening first, second;
        const char* message;
        int closesOfFirst;  // a library loaded without its entry points is let go
        size_t opensOfSecond;
    };
    const Case cases[] = {
        {"neither loads", VendorOpening::kNotLoaded, VendorOpening::kNotLoaded, kMessageInterfaceNotLoaded, 0, 1},
        {"entry points missing", VendorOpening::kEntriesMissing, VendorOpening::kOpened, kMessageFunctionsMissing, 1,
         0},
        {"the second fails", VendorOpening::kNotLoaded, VendorOpening::kFailed, "the helper could not start", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        scripts[0].opening = c.first;
        scripts[1].opening = c.second;
        scripts[1].failure = "the helper could not start";
        fesetround(FE_TOWARDZERO);
        EXPECT_EQ(c.message, raisedBy([] { bindVendorLibrary(); }));
        EXPECT_EQ(FE_TONEAREST, fegetround()) << "the unit is reset after loading, also before a message";
        EXPECT_FALSE(vendorLibraryBound());
        EXPECT_EQ(c.closesOfFirst, scripts[0].closes);
        EXPECT_EQ(c.opensOfSecond, scripts[1].paths.size());
    }
}

TEST_F(VendorBackendTest, TheLibraryIsLookedForBesideTheModule) {
    struct Case {
        const char* modulePath;
        const char* libraryPath;  // null: not looked for at all
    };
    const std::string tooLong = "/" + std::string(515, 'x');
    const Case cases[] = {
        {"/modules/korvane.mex", "/modules/Flex02-01DC.dll"},
        {"korvane.mex", "Flex02-01DC.dll"},  // no folder: the system searches
        {tooLong.c_str(), nullptr},          // cut short: its folder is not trusted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modulePath);
        SetUp();
        modulePath = c.modulePath;
        scripts[0].opening = VendorOpening::kOpened;
        if (c.libraryPath == nullptr) {
            EXPECT_EQ(kMessageInterfaceNotLoaded, raisedBy([] { bindVendorLibrary(); }));
            EXPECT_TRUE(scripts[0].paths.empty());
        } else {
            bindVendorLibrary();
            EXPECT_EQ(std::vector<std::string>{c.libraryPath}, scripts[0].paths);
        }
    }
}

TEST_F(VendorBackendTest, ABackEndLostDuringACallIsUnboundAndTheNextBindOpensAgain) {
    struct Case {
        const char* entry;
        void (*call)();
    };
    const Case cases[] = {
        {"Initialize", [] { callUsbInitialize(kInitializeDual); }},
        {"Start", [] { callUsbStart(1, 160, 0, "x"); }},
        {"Update",
         [] {
             static ReadoutRecord record;
             callUsbUpdateRawdata(&record);
         }},
        {"Stop", [] { callUsbStop(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        SetUp();
        scripts[0].opening = VendorOpening::kOpened;
        bindVendorLibrary();
        scripts[0].loseOnCall = true;
        scripts[0].lossMessage = "the helper crashed";
        EXPECT_EQ("the helper crashed", raisedBy(c.call));
        EXPECT_EQ(FE_TONEAREST, fegetround());
        EXPECT_FALSE(vendorLibraryBound());
        EXPECT_EQ(1, scripts[0].closes);
        scripts[0].loseOnCall = false;
        bindVendorLibrary();
        EXPECT_EQ(2u, scripts[0].paths.size());
        EXPECT_TRUE(vendorLibraryBound());
    }
}

TEST_F(VendorBackendTest, ABackEndLostDuringFreeIsUnboundWithoutAMessage) {
    scripts[0].opening = VendorOpening::kOpened;
    bindVendorLibrary();
    scripts[0].loseOnCall = true;
    EXPECT_EQ("", raisedBy([] { callUsbFree(); })) << "the exit handler frees: nothing may be raised there";
    EXPECT_EQ(FE_TONEAREST, fegetround());
    EXPECT_FALSE(vendorLibraryBound());
    EXPECT_EQ(1, scripts[0].closes);
}

TEST_F(VendorBackendTest, EveryCallLeavesTheUnitReset) {
    scripts[0].opening = VendorOpening::kOpened;
    bindVendorLibrary();
    ReadoutRecord record = {};
    const std::vector<void (*)()> calls = {[] { callUsbInitialize(kInitializeQuad); },
                                           [] { callUsbStart(0, 80, 1, nullptr); }, [] { callUsbStop(); },
                                           [] { callUsbFree(); }};
    for (void (*call)() : calls) {
        call();
        EXPECT_EQ(FE_TONEAREST, fegetround());
    }
    callUsbUpdateRawdata(&record);
    EXPECT_EQ(FE_TONEAREST, fegetround());
}

}  // namespace

// What vendor_library.cpp needs from the rest of the module and the platform.

[[noreturn]] void raiseError(const char* message) { throw Raised(message); }

int readOwnModulePath(void* moduleHandle, char* scratch, int capacity) {
    const std::string& path = *static_cast<const std::string*>(moduleHandle);
    const int length = static_cast<int>(path.size());
    const int copied = length < capacity ? length + 1 : capacity;
    std::memcpy(scratch, path.c_str(), static_cast<size_t>(copied));
    return length < capacity ? length : capacity;
}

bool isFolderSeparator(char character) { return character == '/'; }

const VendorBackend* const kVendorBackends[] = {&kFirstBackend, &kSecondBackend};
const int kVendorBackendCount = 2;
