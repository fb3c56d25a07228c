/* A program in C that loads libcorvexapi.so at run time, as interpreters of
 * other languages do (dlopen, never dlclose), starts the library's trace
 * server, opens handles to a CAN gateway port and returns from main with all
 * of them open: the library's unload entry closes them while the process
 * exits, or when the program unloads the library itself.
 *
 * Usage: flatunload <library> <gateway address> <handle count> [dlclose].
 * Exit code 0 when all went as expected; otherwise the failed step is
 * printed and the code is its number.
 */
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum
{
    TIMEOUT_MS = 5000
};

typedef void (*FTraceStart)(void);
typedef int32_t (*FOpenDevice)(int32_t*, int32_t, int32_t, int32_t, const char*, int32_t);
typedef int32_t (*FGetConnectState)(int32_t);

int main(int argc, char** argv)
{
    void* poLibrary;
    FTraceStart pfnTraceStart;
    FOpenDevice pfnOpenDevice;
    FGetConnectState pfnGetConnectState;
    int nCount;
    int i;

    if (argc != 4 && !(argc == 5 && strcmp(argv[4], "dlclose") == 0))
    {
        printf("usage: flatunload <library> <gateway address> <handle count> [dlclose]\n");
        return 100;
    }
    nCount = atoi(argv[3]);
    poLibrary = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (poLibrary == NULL)
    {
        printf("flatunload: step 1 failed: %s\n", dlerror());
        return 1;
    }
    /* POSIX: a function pointer travels through a void pointer. */
    *(void**)(&pfnTraceStart) = dlsym(poLibrary, "CANTraceStart");
    *(void**)(&pfnOpenDevice) = dlsym(poLibrary, "CANOpenDevice");
    *(void**)(&pfnGetConnectState) = dlsym(poLibrary, "CANGetConnectState");
    if (pfnTraceStart == NULL || pfnOpenDevice == NULL || pfnGetConnectState == NULL)
    {
        printf("flatunload: step 2 failed: a function is missing\n");
        return 2;
    }
    pfnTraceStart();
    for (i = 0; i < nCount; ++i)
    {
        int32_t nHandle = -1;
        int32_t nResult = pfnOpenDevice(&nHandle, 0, 0, 0, argv[2], TIMEOUT_MS);
        if (nResult != 0 || pfnGetConnectState(nHandle) != 3)
        {
            printf("flatunload: step 3 failed: handle %d of %d, result 0x%X\n", i + 1, nCount, (unsigned)nResult);
            return 3;
        }
    }
    printf("flatunload: %d handles open\n", nCount);
    if (argc == 5 && dlclose(poLibrary) != 0)
    {
        printf("flatunload: step 4 failed: %s\n", dlerror());
        return 4;
    }
    return 0;
}
