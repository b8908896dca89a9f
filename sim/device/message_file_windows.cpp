#include <windows.h>

#include <string>

#include "message_file.h"

namespace virtual_correlator {
namespace {

// The process's own environment block, not the C library's copy of it: the
// host (MATLAB's setenv) may set the variable after this library was loaded.
std::wstring environmentValue(const wchar_t* name) {
    std::wstring value(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetEnvironmentVariableW(name, &value[0], static_cast<DWORD>(value.size()));
        if (n == 0) {
            return {};
        }
        if (n < value.size()) {
            value.resize(n);
            return value;
        }
        value.resize(n);
    }
}

std::wstring messagePath() { return environmentValue(L"VIRTUAL_CORRELATOR_MESSAGE_FILE"); }

// The file open for writing, or INVALID_HANDLE_VALUE: a link (reparse point)
// is opened as itself and refused, and so is anything but a file on a disk
// (a pipe, a device).
HANDLE openOwnFile(const std::wstring& path, DWORD access, DWORD disposition) {
    if (path.empty()) {
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE file =
        CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return file;
    }
    BY_HANDLE_FILE_INFORMATION about;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &about) ||
        (about.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

}  // namespace

void appendRecord(const MessageRecord& record) {
    const HANDLE file = openOwnFile(messagePath(), FILE_APPEND_DATA, OPEN_ALWAYS);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    // One process writes the file, so an empty file is a new one: its first
    // line says the format's version.
    std::string text = formatRecord(record) + "\r\n";
    LARGE_INTEGER size;
    if (GetFileSizeEx(file, &size) && size.QuadPart == 0) {
        text = messageFormatLine() + "\r\n" + text;
    }
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

void clearMessages() {
    const HANDLE file = openOwnFile(messagePath(), GENERIC_WRITE, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    SetEndOfFile(file);  // at the start of the file: emptied
    CloseHandle(file);
}

}  // namespace virtual_correlator
