#include <windows.h>

#include <string>

#include "new_file.h"

namespace virtual_correlator {

std::unique_ptr<NewFile> NewFile::create(const std::string& path, std::string& reason) {
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, nullptr, 0);
    if (length <= 0) {
        reason = "cannot create " + path + ": the path is not UTF-8";
        return nullptr;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, &wide[0], length);
    // CREATE_NEW fails on anything at the path; a link is not followed.
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        reason = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS
                     ? "something exists at " + path + " already: a recording never overwrites"
                     : "cannot create " + path + " (Windows error " + std::to_string(error) + ")";
        return nullptr;
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        reason = "cannot create " + path + ": not a file on a disk";
        return nullptr;
    }
    return std::unique_ptr<NewFile>(new NewFile(reinterpret_cast<std::intptr_t>(file)));
}

NewFile::~NewFile() { CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

bool NewFile::append(const void* bytes, std::size_t n) {
    if (!writeAt(size_, bytes, n)) {
        return false;
    }
    size_ += n;
    return true;
}

bool NewFile::writeAt(std::uint64_t offset, const void* bytes, std::size_t n) {
    const char* from = static_cast<const char*>(bytes);
    while (n > 0) {
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD chunk = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
        DWORD done = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(handle_), from, chunk, &done, &at) || done == 0) {
            return false;
        }
        from += done;
        offset += done;
        n -= done;
    }
    return true;
}

}  // namespace virtual_correlator
