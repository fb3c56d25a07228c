/* A program in C that drives a CAN gateway port through libcorvexapi.so, as
 * users load it: opens a handle, switches the port to loop back, writes a
 * frame, receives it through its callback, reads an error text and closes.
 * It starts the library's trace server (configured by a Trace.ini beside
 * the program) and leaves it running, and a second handle stays open: the
 * library's unload entry closes both.
 *
 * Usage: flatclient <gateway address>. Exit code 0 when all went as
 * expected; otherwise the failed step is printed and the code is its number.
 */
#define _POSIX_C_SOURCE 200809L

#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "corvexapi.h"

enum
{
    WAIT_SECONDS = 20,
    TIMEOUT_MS = 5000
};

static pthread_mutex_t g_oMutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_oReceived = PTHREAD_COND_INITIALIZER;
static int g_nFrames = 0;
static uint32_t g_nIdentifier = 0;
static int32_t g_nLength = 0;
static int32_t g_nHandle = 0;
static uint8_t g_acData[8];

static void OnFrame(uint32_t nIdentifier, const uint8_t* pData, int32_t nLength, int32_t nFlags, int32_t nHandle,
                    int32_t nSeconds, int32_t nMicroseconds)
{
    (void)nFlags;
    (void)nSeconds;
    (void)nMicroseconds;
    pthread_mutex_lock(&g_oMutex);
    if (g_nFrames == 0)
    {
        g_nIdentifier = nIdentifier;
        g_nLength = nLength;
        g_nHandle = nHandle;
        memcpy(g_acData, pData, nLength > 0 && nLength <= 8 ? (size_t)nLength : 0);
    }
    ++g_nFrames;
    pthread_cond_broadcast(&g_oReceived);
    pthread_mutex_unlock(&g_oMutex);
}

/* 1 once a frame came, 0 when none came within the wait. */
static int WaitForFrame(void)
{
    struct timespec oDeadline;
    int nFrames;
    clock_gettime(CLOCK_REALTIME, &oDeadline);
    oDeadline.tv_sec += WAIT_SECONDS;
    pthread_mutex_lock(&g_oMutex);
    while (g_nFrames == 0 && pthread_cond_timedwait(&g_oReceived, &g_oMutex, &oDeadline) == 0)
    {
    }
    nFrames = g_nFrames;
    pthread_mutex_unlock(&g_oMutex);
    return nFrames > 0;
}

static int Fail(int nStep, const char* pszWhat, int32_t nResult)
{
    char szText[100];
    CANErrorMessage(nResult, szText, (int32_t)sizeof(szText));
    printf("flatclient: step %d failed: %s (0x%X %s)\n", nStep, pszWhat, (unsigned)nResult, szText);
    return nStep;
}

int main(int argc, char** argv)
{
    static const uint8_t acSent[3] = {0x11, 0x22, 0x33};
    int32_t nHandle = -1;
    int32_t nOpenHandle = -1;
    int32_t nResult;
    char szText[8];

    if (argc != 2)
    {
        printf("usage: flatclient <gateway address>\n");
        return 100;
    }
    CANTraceStart();
    nResult = CANOpenDevice(&nHandle, 1, 1, 0, argv[1], TIMEOUT_MS);
    if (nResult != 0 || nHandle <= 0)
    {
        return Fail(1, "CANOpenDevice", nResult);
    }
    nResult = CANSetCallbackEx(nHandle, OnFrame);
    if (nResult != 0)
    {
        return Fail(2, "CANSetCallbackEx", nResult);
    }
    /* Mode 1, loop back: the gateway's bus hands written frames back. */
    nResult = CANSetGlobals(nHandle, 250000, 1, 0, 0, 0);
    if (nResult != 0)
    {
        return Fail(3, "CANSetGlobals", nResult);
    }
    nResult = CANWrite(nHandle, 0x123, acSent, 3, 0);
    if (nResult != 0)
    {
        return Fail(4, "CANWrite", nResult);
    }
    if (!WaitForFrame())
    {
        return Fail(5, "no frame received", 0);
    }
    if (g_nIdentifier != 0x123 || g_nLength != 3 || memcmp(g_acData, acSent, 3) != 0 || g_nHandle != nHandle)
    {
        return Fail(6, "the frame received differs from the one written", 0);
    }
    if (CANErrorMessage(0x224, szText, (int32_t)sizeof(szText)) != 8 || strcmp(szText, "CAN no ") != 0)
    {
        return Fail(7, "CANErrorMessage", 0);
    }
    if (CANWrite(0x7FFFFFF0, 0x1, acSent, 1, 0) != 0x900000)
    {
        return Fail(8, "an unknown handle", 0);
    }
    nResult = CANCloseDevice(nHandle);
    if (nResult != 0 || CANCloseDevice(nHandle) != 0x900000)
    {
        return Fail(9, "CANCloseDevice", nResult);
    }
    /* Left open: the library closes it when it leaves the process. */
    nResult = CANOpenDevice(&nOpenHandle, 0, 0, 0, argv[1], TIMEOUT_MS);
    if (nResult != 0 || CANGetConnectState(nOpenHandle) != 3)
    {
        return Fail(10, "second CANOpenDevice", nResult);
    }
    printf("flatclient: ok\n");
    return 0;
}
