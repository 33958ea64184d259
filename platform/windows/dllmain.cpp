// The module entry point. The library has no initialisation or clean-up of
// its own, so every notification is accepted and nothing else is done.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    (void)module;
    (void)reason;
    (void)reserved;
    return TRUE;
}
