// libmx of the stand-in host: arrays and host memory, checked strictly.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "standin_internal.h"

struct mxArray_tag {
    int rigClass;
    int rows;
    int columns;
    double* real;                 // numeric and logical values (also for integer classes), or output data
    double* imag;                 // complex part, or null
    std::vector<uint16_t> units;  // characters, column-major
    bool madeByModule;
    bool keptAsOutput;
    unsigned callNumber;
};

namespace {

struct Block {
    size_t size;
    unsigned callNumber;
};

std::map<void*, Block> liveBlocks;
std::set<mxArray*> moduleArrays;
unsigned currentCall = 0;
bool inCall = false;
int emptyDataStyle = 1;
void (*faultHandler)(const char*) = nullptr;

[[noreturn]] void fault(const std::string& what) {
    static std::string message;
    message = "stand-in host: " + what;
    if (faultHandler != nullptr) {
        faultHandler(message.c_str());
    }
    std::abort();
}

void* allocate(size_t size) {
    // Never zero-filled, as a host may hand back memory as it finds it.
    void* block = std::malloc(size == 0 ? 1 : size);
    std::memset(block, 0xA5, size == 0 ? 1 : size);
    liveBlocks[block] = Block{size, currentCall};
    return block;
}

void release(void* block) {
    if (block == nullptr) {
        return;
    }
    auto found = liveBlocks.find(block);
    if (found == liveBlocks.end()) {
        fault("mxFree of memory that mxMalloc did not hand out");
    }
    liveBlocks.erase(found);
    std::free(block);
}

bool isNumericClass(int rigClass) {
    return rigClass == kRigDouble || rigClass == kRigSingle || (rigClass >= kRigInt8 && rigClass <= kRigUint64) ||
           rigClass == kRigSparse;
}

void destroy(mxArray* array) {
    if (array->real != nullptr && liveBlocks.count(array->real) != 0) {
        release(array->real);
    }
    if (array->imag != nullptr && liveBlocks.count(array->imag) != 0) {
        release(array->imag);
    }
    moduleArrays.erase(array);
    delete array;
}

mxArray* newArray(int rigClass, int rows, int columns) {
    mxArray* array = new mxArray_tag{rigClass, rows, columns, nullptr, nullptr, {}, inCall, false, currentCall};
    if (inCall) {
        moduleArrays.insert(array);
    }
    return array;
}

const char* className(int rigClass) {
    switch (rigClass) {
        case kRigCell: return "a cell array";
        case kRigStruct: return "a struct";
        case kRigFunctionHandle: return "a function handle";
        default: return "an array";
    }
}

// A size as the rig holds it; -1 for what no array of the rig can have (a
// negative int, or a 64-bit size that came from one).
int dimensionOf(mwSize size) {
    const long long value = static_cast<long long>(size);
    return value < 0 || value > 0x7FFFFFFF ? -1 : static_cast<int>(value);
}

}  // namespace

extern "C" {

// ---- the MEX interface ------------------------------------------------------

void* mxMalloc(size_t size) { return allocate(size); }

void mxFree(void* block) { release(block); }

mwSize mxGetNumberOfElements(const mxArray* array) { return static_cast<mwSize>(array->rows * array->columns); }

bool mxIsChar(const mxArray* array) { return array->rigClass == kRigChar; }

bool mxIsNumeric(const mxArray* array) { return isNumericClass(array->rigClass); }

bool mxIsLogical(const mxArray* array) { return array->rigClass == kRigLogical; }

double mxGetScalar(const mxArray* array) {
    if (!mxIsChar(array) && !mxIsNumeric(array) && !mxIsLogical(array)) {
        fault(std::string("mxGetScalar on ") + className(array->rigClass));
    }
    if (mxGetNumberOfElements(array) == 0) {
        fault("mxGetScalar on an empty array");
    }
    if (array->rigClass == kRigChar) {
        return array->units[0];
    }
    if (array->rigClass == kRigSparse) {
        // A sparse matrix reads as its first nonzero element, 0 when it has none.
        const int count = mxGetNumberOfElements(array);
        for (int i = 0; i < count; ++i) {
            if (array->real[i] != 0.0) {
                return array->real[i];
            }
        }
        return 0.0;
    }
    return array->real[0];
}

int mxGetString(const mxArray* array, char* buffer, mwSize bufferLength) {
    const long long length = static_cast<long long>(bufferLength);
    if (array->rigClass != kRigChar) {
        return 1;
    }
    // Code units above 255 take two bytes, as in a multi-byte code page.
    std::string bytes;
    for (uint16_t unit : array->units) {
        if (unit > 255) {
            bytes.push_back(static_cast<char>(0xC0 | (unit >> 8)));
        }
        bytes.push_back(static_cast<char>(unit & 0xFF));
    }
    // Too small a buffer gets nothing at all, not even a terminator: the
    // strictest behaviour a host shows.
    if (length <= 0 || bytes.size() + 1 > static_cast<size_t>(length)) {
        return 1;
    }
    std::memcpy(buffer, bytes.c_str(), bytes.size() + 1);
    return 0;
}

mxArray* mxCreateDoubleMatrix(mwSize rowCount, mwSize columnCount, mxComplexity complexity) {
    const int rows = dimensionOf(rowCount);
    const int columns = dimensionOf(columnCount);
    if (rows < 0 || columns < 0 || complexity != mxREAL) {
        fault("mxCreateDoubleMatrix with negative size or complex data");
    }
    mxArray* array = newArray(kRigDouble, rows, columns);
    const size_t count = static_cast<size_t>(rows) * static_cast<size_t>(columns);
    if (count == 0) {
        array->real = emptyDataStyle == 1 ? static_cast<double*>(allocate(0)) : nullptr;
    } else {
        array->real = static_cast<double*>(allocate(count * sizeof(double)));
        std::memset(array->real, 0, count * sizeof(double));
    }
    return array;
}

void mxSetPr(mxArray* array, double* data) {
    if (data != nullptr && liveBlocks.count(data) == 0) {
        fault("mxSetPr with memory that mxMalloc did not hand out");
    }
    // The old data is not freed: a host need not, and whatever it held stays
    // allocated for the rig to see.
    array->real = data;
}

void mxSetM(mxArray* array, mwSize rowCount) {
    const int rows = dimensionOf(rowCount);
    const size_t needed = static_cast<size_t>(rows) * static_cast<size_t>(array->columns) * sizeof(double);
    const auto block = liveBlocks.find(array->real);
    const size_t held = block == liveBlocks.end() ? 0 : block->second.size;
    if (rows < 0 || needed > held) {
        fault("mxSetM beyond the data attached to the matrix");
    }
    array->rows = rows;
}

double* mxGetPr(const mxArray* array) { return array->real; }

// ---- the rig ------------------------------------------------------------------

mxArray* rigCreateNumeric(int rigClass, int rows, int columns, const double* values, const double* complexPart) {
    mxArray* array = newArray(rigClass, rows, columns);
    const size_t count = static_cast<size_t>(rows) * static_cast<size_t>(columns);
    array->real = new double[count + 1]();
    if (values != nullptr) {
        std::memcpy(array->real, values, count * sizeof(double));
    }
    if (complexPart != nullptr) {
        array->imag = new double[count + 1]();
        std::memcpy(array->imag, complexPart, count * sizeof(double));
    }
    return array;
}

mxArray* rigCreateChars(int rows, int columns, const uint16_t* units) {
    mxArray* array = newArray(kRigChar, rows, columns);
    array->units.assign(units, units + static_cast<size_t>(rows) * static_cast<size_t>(columns));
    return array;
}

mxArray* rigCreateText(const char* text) {
    std::vector<uint16_t> units;
    for (const char* c = text; *c != 0; ++c) {
        units.push_back(static_cast<unsigned char>(*c));
    }
    return rigCreateChars(1, static_cast<int>(units.size()), units.data());
}

mxArray* rigCreateOpaque(int rigClass, int rows, int columns) { return newArray(rigClass, rows, columns); }

void rigDestroyArray(mxArray* array) {
    if (array == nullptr) {
        return;
    }
    if (!array->madeByModule) {
        // Rig-made inputs own plain memory.
        delete[] array->real;
        delete[] array->imag;
        array->real = nullptr;
        array->imag = nullptr;
    }
    destroy(array);
}

int rigRows(const mxArray* array) { return array->rows; }
int rigColumns(const mxArray* array) { return array->columns; }
int rigIsDouble(const mxArray* array) { return array->rigClass == kRigDouble && array->imag == nullptr; }

size_t rigDataBytes(const mxArray* array) {
    const auto block = liveBlocks.find(array->real);
    return block == liveBlocks.end() ? 0 : block->second.size;
}

size_t rigHeldBlocks(void) { return liveBlocks.size(); }

size_t rigHeldBytes(void) {
    size_t bytes = 0;
    for (const auto& entry : liveBlocks) {
        bytes += entry.second.size;
    }
    return bytes;
}

size_t rigHeldModuleArrays(void) { return moduleArrays.size(); }

void rigSetEmptyDataStyle(int style) { emptyDataStyle = style; }

// ---- shared with libmex -----------------------------------------------------------

void standinBeginCall(void) {
    ++currentCall;
    inCall = true;
}

void standinEndCall(int failed) {
    inCall = false;
    if (!failed) {
        return;
    }
    // A failed call leaves nothing behind: its arrays and its memory go.
    std::vector<mxArray*> arrays;
    for (mxArray* array : moduleArrays) {
        if (array->callNumber == currentCall && !array->keptAsOutput) {
            arrays.push_back(array);
        }
    }
    for (mxArray* array : arrays) {
        destroy(array);
    }
    std::vector<void*> blocks;
    for (const auto& entry : liveBlocks) {
        if (entry.second.callNumber == currentCall) {
            blocks.push_back(entry.first);
        }
    }
    for (void* block : blocks) {
        release(block);
    }
}

void standinSetFaultHandler(void (*handler)(const char* what)) { faultHandler = handler; }

int standinMadeInCall(const mxArray* array) {
    return moduleArrays.count(const_cast<mxArray*>(array)) != 0 && array->callNumber == currentCall;
}

void standinKeepOutput(mxArray* array) { array->keptAsOutput = true; }

}  // extern "C"
