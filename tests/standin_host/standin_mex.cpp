// libmex of the stand-in host: the call, its error path and the exit handler.
//
// mexErrMsgTxt leaves by longjmp to the rig's call site, as the strictest
// host may: no destructor in the module runs.
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "rig_module_loader.h"
#include "standin_internal.h"

namespace {

std::jmp_buf callSite;
bool inCall = false;
std::string lastError;
std::string printed;
std::string modulePath;
void* module = nullptr;
GatewayEntry gateway = nullptr;
void (*exitHandler)(void) = nullptr;
int exitRegistrations = 0;
int callOutcome = 0;

constexpr int kSlots = 8;

[[noreturn]] void leaveCall(const char* message, int outcome) {
    lastError = message;
    if (!inCall) {
        std::fprintf(stderr, "stand-in host: error outside a call: %s\n", message);
        std::abort();
    }
    callOutcome = outcome;
    std::longjmp(callSite, 1);
}

void hostFault(const char* what) { leaveCall(what, 2); }

}  // namespace

extern "C" {

int mexPrintf(const char* format, ...) {
    char buffer[4096];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    printed += buffer;
    return length;
}

void mexErrMsgTxt(const char* message) { leaveCall(message, 1); }

int mexAtExit(void (*handler)(void)) {
    exitHandler = handler;  // the latest registration wins
    ++exitRegistrations;
    return 0;
}

int rigLoadModule(const char* path) {
    if (module != nullptr) {
        return 1;
    }
    module = rigOpenModule(path);
    if (module == nullptr) {
        return 1;
    }
    gateway = rigGatewayOf(module);
    if (gateway == nullptr) {
        rigCloseModule(module);
        module = nullptr;
        return 1;
    }
    modulePath = path;
    exitHandler = nullptr;
    exitRegistrations = 0;
    standinSetFaultHandler(hostFault);
    return 0;
}

int rigCall(int nlhs, mxArray** plhs, int nrhs, const mxArray** prhs) {
    if (gateway == nullptr) {
        lastError = "stand-in host: no module loaded";
        return 2;
    }
    for (int i = 0; i < kSlots; ++i) {
        plhs[i] = nullptr;
    }
    lastError.clear();
    callOutcome = 0;
    standinBeginCall();
    inCall = true;
    if (setjmp(callSite) == 0) {
        gateway(nlhs, plhs, nrhs, prhs);
        inCall = false;
        // A host hands back at least one slot and reads only the requested ones.
        const int requested = nlhs < 1 ? 1 : nlhs;
        for (int i = requested; i < kSlots; ++i) {
            if (plhs[i] != nullptr) {
                standinEndCall(1);
                lastError = "stand-in host: output slot beyond the requested count written";
                return 2;
            }
        }
        for (int i = 0; i < nlhs; ++i) {
            if (plhs[i] == nullptr || !standinMadeInCall(plhs[i])) {
                standinEndCall(1);
                lastError = "stand-in host: requested output not assigned";
                return 2;
            }
        }
        for (int i = 0; i < requested; ++i) {
            if (plhs[i] != nullptr) {
                standinKeepOutput(plhs[i]);
            }
        }
        standinEndCall(0);
        return 0;
    }
    inCall = false;
    for (int i = 0; i < kSlots; ++i) {
        plhs[i] = nullptr;
    }
    standinEndCall(1);
    return callOutcome;
}

const char* rigLastError(void) { return lastError.c_str(); }
const char* rigPrinted(void) { return printed.c_str(); }
void rigClearPrinted(void) { printed.clear(); }
void* rigExitHandler(void) { return reinterpret_cast<void*>(exitHandler); }
int rigExitRegistrations(void) { return exitRegistrations; }
int rigModuleLoaded(void) { return module != nullptr && rigStillMapped(modulePath.c_str()) ? 1 : 0; }

int rigClearModule(void) {
    if (module == nullptr) {
        return 1;
    }
    if (exitHandler != nullptr) {
        void (*handler)(void) = exitHandler;
        exitHandler = nullptr;
        handler();
    }
    rigCloseModule(module);
    module = nullptr;
    gateway = nullptr;
    return rigStillMapped(modulePath.c_str()) ? 1 : 0;
}

}  // extern "C"
