// Message channel over a pipe.
#include "fxmessagechannel.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "ludtracesite.h"

using namespace FX;

FXDEFMAP(FXMessageChannel) FXMessageChannelMap[] = {
    FXMAPFUNC(SEL_IO_READ, FXMessageChannel::ID_IO_READ, FXMessageChannel::onMessage),
};

FXIMPLEMENT(FXMessageChannel, FXObject, FXMessageChannelMap, ARRAYNUMBER(FXMessageChannelMap))

FXMessageChannel::FXMessageChannel(FXApp* poApp) : m_poApp(poApp)
{
    // O_NONBLOCK stops Wake from blocking on a full pipe and stops the drain from blocking on an
    // empty one. O_CLOEXEC keeps both ends out of child processes.
    if (pipe2(m_anPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        LUD_TRACE(g_oGlobalTrace, CLudTrace::ERROR,
                  "FXMessageChannel: pipe fehlgeschlagen, errno=" << errno << LUD_FILE_LINE);
        // Both ends become -1, so message refuses every post and IsOpen reports false.
        m_anPipe[0] = m_anPipe[1] = -1;
        return;
    }
    if (m_poApp != nullptr)
    {
        // Data in the read end makes FOX send ID_IO_READ to onMessage on the GUI thread.
        m_poApp->addInput(m_anPipe[0], INPUT_READ, this, ID_IO_READ);
    }
}

FXMessageChannel::~FXMessageChannel()
{
    if (m_anPipe[0] >= 0)
    {
        if (m_poApp != nullptr)
        {
            m_poApp->removeInput(m_anPipe[0], INPUT_READ);
        }
        close(m_anPipe[0]);
        close(m_anPipe[1]);
    }
}

void FXMessageChannel::Wake()
{
    const unsigned char cWake = 1;
    // A full pipe (EAGAIN) is as good as the byte: the toolkit calls again anyway.
    while (write(m_anPipe[1], &cWake, 1) < 0 && errno == EINTR)
    {
    }
}

FXbool FXMessageChannel::message(FXObject* poTarget, FXSelector nSelector, const void* pData, FXint nSize)
{
    // Refuses a post on a closed pipe, a negative size, or a nonzero size without data.
    if (m_anPipe[1] < 0 || nSize < 0 || (nSize > 0 && pData == nullptr))
    {
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> oLock(m_oQueueMutex);
        const unsigned char* pBytes = static_cast<const unsigned char*>(pData);
        // The data is copied under the lock, so the caller may free its buffer as soon as message
        // returns.
        m_oQueue.push_back(SPost{poTarget, nSelector, std::vector<unsigned char>(pBytes, pBytes + nSize)});
    }
    Wake();
    return TRUE;
}

long FXMessageChannel::onMessage(FXObject*, FXSelector, void*)
{
    unsigned char acDrain[256];
    // Drains every byte, so that one input event delivers exactly one post.
    while (read(m_anPipe[0], acDrain, sizeof(acDrain)) > 0)
    {
    }
    SPost oPost;
    {
        std::lock_guard<std::mutex> oLock(m_oQueueMutex);
        if (m_oQueue.empty())
        {
            return 1;
        }
        oPost = std::move(m_oQueue.front());
        m_oQueue.pop_front();
        // With posts still queued, a fresh byte is written, so the toolkit calls onMessage again
        // for the next one.
        if (!m_oQueue.empty())
        {
            Wake();
        }
    }
    // The post was already moved out of the queue, so after tryHandle nothing of the channel is
    // touched; the target may delete it.
    if (oPost.m_poTarget != nullptr)
    {
        oPost.m_poTarget->tryHandle(this, oPost.m_nSelector, oPost.m_oData.empty() ? nullptr : oPost.m_oData.data());
    }
    return 1;
}
