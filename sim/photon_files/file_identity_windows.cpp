#include <windows.h>

#include <vector>

#include "file_identity.h"

namespace virtual_correlator {
namespace {

std::int64_t nanoseconds(LARGE_INTEGER ticks) { return static_cast<std::int64_t>(ticks.QuadPart) * 100; }

}  // namespace

bool fileStatusIdentity(const std::string& path, FileIdentity& identity) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    if (length <= 0) {
        return false;
    }
    std::vector<wchar_t> wide(static_cast<std::size_t>(length));
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), length);
    const HANDLE file =
        CreateFileW(wide.data(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION about;
    FILE_BASIC_INFO times;
    const bool known = GetFileInformationByHandle(file, &about) != 0 &&
                       GetFileInformationByHandleEx(file, FileBasicInfo, &times, sizeof times) != 0;
    CloseHandle(file);
    if (!known) {
        return false;
    }
    identity.device = about.dwVolumeSerialNumber;
    identity.number = (static_cast<std::uint64_t>(about.nFileIndexHigh) << 32) | about.nFileIndexLow;
    identity.size = (static_cast<std::uint64_t>(about.nFileSizeHigh) << 32) | about.nFileSizeLow;
    identity.modified = nanoseconds(times.LastWriteTime);
    identity.changed = nanoseconds(times.ChangeTime);
    return true;
}

}  // namespace virtual_correlator
