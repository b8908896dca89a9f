// What the module needs from the operating system: its own file's path and
// the system's loader. One implementation per platform: platform_posix.cpp,
// platform_windows.cpp.
#pragma once

// Writes the module's own file path into scratch (at most capacity bytes,
// terminated when it fits) and returns the number of characters reported.
// A result equal to capacity means the path was cut short.
int readOwnModulePath(void* moduleHandle, char* scratch, int capacity);

// The character that ends a folder name in a module path.
bool isFolderSeparator(char character);

// Loads the library at path into this process (a bare file name leaves the
// search to the system); null when it does not load.
void* openLibrary(const char* path);

// The address of the named export, or null.
void* resolveEntry(void* library, const char* name);

void closeLibrary(void* library);
