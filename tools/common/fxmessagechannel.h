// Message channel: worker threads post {target, selector, copied data} and
// the GUI thread delivers each post once, in order, also while a modal
// dialog runs. Stands in for the channel class that FOX 1.6 lacks.
//
// Notes: built over a pipe watched by FXApp::addInput and a locked queue.
// FXGUISignal is no substitute: it merges posts and carries no data. Each
// input event delivers one post; while more are queued a byte stays in the
// pipe, so the toolkit calls again. After a delivery the handler touches
// nothing of the channel, because the target may delete the channel (its
// owner window) in the handler. Posts still queued when the channel is
// deleted are dropped.
#pragma once

#include <fx.h>
#include <fxver.h>

#include <deque>
#include <mutex>
#include <vector>

#if FOX_MAJOR > 1 || (FOX_MAJOR == 1 && FOX_MINOR >= 7)
#error "FOX 1.7 and later bring their own FXMessageChannel; drop this adapter"
#endif

class FXMessageChannel : public FX::FXObject
{
    FXDECLARE(FXMessageChannel)

protected:
    FXMessageChannel() = default;

public:
    enum
    {
        ID_IO_READ = 1,
        ID_LAST
    };

    explicit FXMessageChannel(FX::FXApp* poApp);
    ~FXMessageChannel() override;
    FXMessageChannel(const FXMessageChannel&) = delete;
    FXMessageChannel& operator=(const FXMessageChannel&) = delete;

    // Any thread. The data (size bytes, may be null) is copied; the target
    // receives a pointer to the copy, or null when size is 0.
    FX::FXbool message(FX::FXObject* poTarget, FX::FXSelector nSelector, const void* pData = nullptr,
                       FX::FXint nSize = 0);

    FX::FXApp* getApp() const { return m_poApp; }
    bool IsOpen() const { return m_anPipe[0] >= 0; }

    long onMessage(FX::FXObject*, FX::FXSelector, void*);

private:
    struct SPost
    {
        FX::FXObject* m_poTarget;
        FX::FXSelector m_nSelector;
        std::vector<unsigned char> m_oData;
    };

    void Wake();

    FX::FXApp* m_poApp = nullptr;
    int m_anPipe[2] = {-1, -1};
    std::mutex m_oQueueMutex;
    std::deque<SPost> m_oQueue;
};
