// What the loader needs from the operating system. One implementation per
// platform: platform_posix.cpp; on Windows platform_windows.cpp with, for
// loading, platform_windows_library.cpp (32-bit) or
// platform_windows64_bridge.cpp (64-bit).
#pragma once

// Writes the module's own file path into scratch (at most capacity bytes,
// terminated when it fits) and returns the number of characters reported.
// A result equal to capacity means the path was cut short.
int readOwnModulePath(void* moduleHandle, char* scratch, int capacity);

// The character that ends a folder name in a module path.
bool isFolderSeparator(char character);

// Loads the library at path (a bare file name leaves the search to the
// system); null when it does not load.
void* openLibrary(const char* path);

// The address of the named export, or null.
void* resolveEntry(void* library, const char* name);

void closeLibrary(void* library);
