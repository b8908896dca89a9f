// Stands in for a korvane_helper32.exe that is slow to connect to its pipe,
// so that a test can connect first. It needs no DLL beside it.
#include <windows.h>

int main() {
    Sleep(30000);
    return 0;
}
