/* A program in C that loads libcorvexapi.so at run time, as interpreters of
 * other languages do (dlopen, never dlclose), starts the library's trace
 * server, opens handles to a CAN gateway port and ends with all of them
 * open: the library's unload entry closes them while the process exits, or
 * when the program unloads the library itself.
 *
 * Usage: flatunload <library> <gateway address> <handle count> [option...]
 *   dlclose  unloads the library before the program ends
 *   exit     ends with exit(EXIT_BY_CALL) instead of returning from main
 *   wait     before ending, waits for a line on the standard input (a
 *            monitor client logs in meanwhile)
 *   block    a data callback on every handle that never returns; the
 *            program ends once a frame has reached each of them
 *   quit     as block, but the callback ends its thread (pthread_exit), as
 *            an interpreter that is shutting down ends threads entering it
 *   exitcb   a data callback on the first handle only, which ends the
 *            program with exit(EXIT_BY_CALL) at its first frame: the unload
 *            entry runs in that handle's read thread
 * Each step it reaches is printed (and flushed, for whoever watches the
 * output); the last line before the end gives the monotonic clock in
 * milliseconds. Exit code 0 (EXIT_BY_CALL with exit) when all went as
 * expected; otherwise the failed step is printed and the code is its number.
 */
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum
{
    TIMEOUT_MS = 5000,
    WAIT_SECONDS = 20,
    EXIT_BY_CALL = 20
};

typedef void (*FTraceStart)(void);
typedef int32_t (*FOpenDevice)(int32_t*, int32_t, int32_t, int32_t, const char*, int32_t);
typedef int32_t (*FGetConnectState)(int32_t);
typedef void (*FDataCallback)(uint32_t, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t);
typedef int32_t (*FSetCallback)(int32_t, FDataCallback);

static pthread_mutex_t g_oMutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_oChanged = PTHREAD_COND_INITIALIZER;
static int g_nEntered = 0;
static int g_bQuitThread = 0;
static int g_bExitInCallback = 0;

/* Stands for a callback that does not come back: it reports that it was
 * entered, then waits for something that never happens or ends its thread. */
static void OnFrame(uint32_t nIdentifier, const uint8_t* pData, int32_t nLength, int32_t nFlags, int32_t nHandle,
                    int32_t nSeconds, int32_t nMicroseconds)
{
    (void)nIdentifier;
    (void)pData;
    (void)nLength;
    (void)nFlags;
    (void)nHandle;
    (void)nSeconds;
    (void)nMicroseconds;
    if (g_bExitInCallback)
    {
        struct timespec oNow;
        /* Through the lock the main thread waits with: what it did with the
         * handles comes before the end the callback makes. */
        pthread_mutex_lock(&g_oMutex);
        ++g_nEntered;
        pthread_mutex_unlock(&g_oMutex);
        clock_gettime(CLOCK_MONOTONIC, &oNow);
        printf("flatunload: ending in a callback at %lld ms\n",
               (long long)oNow.tv_sec * 1000 + oNow.tv_nsec / 1000000);
        fflush(stdout);
        exit(EXIT_BY_CALL);
    }
    pthread_mutex_lock(&g_oMutex);
    ++g_nEntered;
    pthread_cond_broadcast(&g_oChanged);
    if (g_bQuitThread)
    {
        pthread_mutex_unlock(&g_oMutex);
        pthread_exit(NULL);
    }
    for (;;)
    {
        pthread_cond_wait(&g_oChanged, &g_oMutex);
    }
}

/* 1 once nCount callbacks were entered, 0 when they were not within the wait. */
static int WaitForCallbacks(int nCount)
{
    struct timespec oDeadline;
    int nEntered;
    clock_gettime(CLOCK_REALTIME, &oDeadline);
    oDeadline.tv_sec += WAIT_SECONDS;
    pthread_mutex_lock(&g_oMutex);
    while (g_nEntered < nCount && pthread_cond_timedwait(&g_oChanged, &g_oMutex, &oDeadline) == 0)
    {
    }
    nEntered = g_nEntered;
    pthread_mutex_unlock(&g_oMutex);
    return nEntered >= nCount;
}

static int HasOption(int argc, char** argv, const char* pszOption)
{
    int i;
    for (i = 4; i < argc; ++i)
    {
        if (strcmp(argv[i], pszOption) == 0)
        {
            return 1;
        }
    }
    return 0;
}

int main(int argc, char** argv)
{
    void* poLibrary;
    FTraceStart pfnTraceStart;
    FOpenDevice pfnOpenDevice;
    FGetConnectState pfnGetConnectState;
    FSetCallback pfnSetCallback;
    int bCallbacks;
    int nCount;
    int i;
    struct timespec oNow;

    if (argc < 4)
    {
        printf("usage: flatunload <library> <gateway address> <handle count> [dlclose] [exit] [wait] "
               "[block|quit|exitcb]\n");
        return 100;
    }
    nCount = atoi(argv[3]);
    g_bQuitThread = HasOption(argc, argv, "quit");
    g_bExitInCallback = HasOption(argc, argv, "exitcb");
    bCallbacks = g_bQuitThread || HasOption(argc, argv, "block");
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
    *(void**)(&pfnSetCallback) = dlsym(poLibrary, "CANSetCallback");
    if (pfnTraceStart == NULL || pfnOpenDevice == NULL || pfnGetConnectState == NULL || pfnSetCallback == NULL)
    {
        printf("flatunload: step 2 failed: a function is missing\n");
        return 2;
    }
    pfnTraceStart();
    for (i = 0; i < nCount; ++i)
    {
        int32_t nHandle = -1;
        int32_t nResult = pfnOpenDevice(&nHandle, 0, 1, 0, argv[2], TIMEOUT_MS);
        if (nResult == 0 && (bCallbacks || (g_bExitInCallback && i == 0)))
        {
            nResult = pfnSetCallback(nHandle, OnFrame);
        }
        if (nResult != 0 || pfnGetConnectState(nHandle) != 3)
        {
            printf("flatunload: step 3 failed: handle %d of %d, result 0x%X\n", i + 1, nCount, (unsigned)nResult);
            return 3;
        }
    }
    printf("flatunload: %d handles open\n", nCount);
    fflush(stdout);
    if (g_bExitInCallback)
    {
        /* The callback ends the program; this waits in vain. */
        WaitForCallbacks(nCount + 1);
        printf("flatunload: step 7 failed: the callback did not end the program\n");
        return 7;
    }
    if (bCallbacks)
    {
        if (!WaitForCallbacks(nCount))
        {
            printf("flatunload: step 5 failed: not every handle's callback was entered\n");
            return 5;
        }
        printf("flatunload: %d callbacks under way\n", nCount);
        fflush(stdout);
    }
    if (HasOption(argc, argv, "wait"))
    {
        char acLine[16];
        if (fgets(acLine, sizeof(acLine), stdin) == NULL)
        {
            printf("flatunload: step 6 failed: the standard input ended\n");
            return 6;
        }
    }
    if (HasOption(argc, argv, "dlclose") && dlclose(poLibrary) != 0)
    {
        printf("flatunload: step 4 failed: %s\n", dlerror());
        return 4;
    }
    clock_gettime(CLOCK_MONOTONIC, &oNow);
    printf("flatunload: ending at %lld ms\n", (long long)oNow.tv_sec * 1000 + oNow.tv_nsec / 1000000);
    fflush(stdout);
    if (HasOption(argc, argv, "exit"))
    {
        exit(EXIT_BY_CALL);
    }
    return 0;
}
