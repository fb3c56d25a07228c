// Named trace channel: every tracing class owns one (through its nested
// CClassTrace) and writes its diagnostics through it to the trace server.
//
// Notes:
// - id, mask, registered flag and generation are atomics, and the two names
//   sit behind a small lock of their own, so that one owner's threads may
//   trace and rename concurrently.
// - The channel keeps the server stamp (ludtraceserveraccess.h) under which
//   it last registered and fetched its mask. While that stamp is current, a
//   call without a server or at a level that is off is decided from the
//   stamp and the mask alone: two atomic loads, no lock, no reference. Any
//   publication, level change or rename makes the next call take the full
//   way, which registers and fetches the mask as before.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <sstream>
#include <string>

#include "ludtraceserveraccess.h"

class CLudTraceServer;

class CLudTrace
{
public:
    enum ELevel : int32_t
    {
        NONE = 0,
        ERROR = 0x01,
        WARNING = 0x02,
        INFO = 0x04,
        DEBUG = 0x08,
        DEBUG2 = 0x10,
        DEBUG3 = 0x20,
    };

    // Text of the request that a channel's destruction posts to the server.
    static const char* const SPECIAL_DELETE_REQ;

    explicit CLudTrace(const char* pszClassName = nullptr, const char* pszName = nullptr,
                       const CLudTrace* poParent = nullptr);
    // A copy shares nothing with its source: a registration id never has two owners.
    CLudTrace(const CLudTrace& oOther);
    CLudTrace& operator=(const CLudTrace& oOther);
    virtual ~CLudTrace();

    void SetClassName(const char* pszClassName);
    void SetName(const char* pszName, const CLudTrace* poParent = nullptr);
    static std::string JoinName(const char* pszName, const CLudTrace* poParent);

    int32_t GetId() const { return m_nId.load(); }
    void SetId(int32_t nId) { m_nId.store(nId); }
    std::string GetName() const;
    std::string GetClassName() const;
    int32_t GetMask() const { return m_nMask.load(); }
    void SetMask(int32_t nMask) { m_nMask.store(nMask); }
    bool IsRegistered() const { return m_bRegistered.load(); }

    // The server with one reference taken, or null; registers the channel and
    // refreshes its mask when the server's generation moved.
    CLudTraceServer* GetServer();
    // GetServer, but null (and no reference) when nLevel does not pass the mask.
    CLudTraceServer* GetServerForLevel(int32_t nLevel)
    {
        if (IsSilent(nLevel))
        {
            return nullptr;
        }
        return FetchServerForLevel(nLevel);
    }
    // True when a text at nLevel would be dropped, known without a lock: no
    // server or the level off, and nothing changed since the channel last looked.
    bool IsSilent(int32_t nLevel) const
    {
        const uint64_t nStamp = g_nTraceServerStamp.load(std::memory_order_acquire);
        return nStamp == m_nStamp.load(std::memory_order_acquire) &&
               (!IsTraceServerStampPublished(nStamp) || (nLevel & m_nMask.load(std::memory_order_relaxed)) == 0);
    }
    // Post the text when it passes; always releases the server reference.
    void Trace(int32_t nLevel, const char* pszText, CLudTraceServer* poServer = nullptr);
    void Trace(int32_t nLevel, const std::string& strText, CLudTraceServer* poServer = nullptr);
    void Trace(int32_t nLevel, const std::ostringstream& oText, CLudTraceServer* poServer = nullptr);
    // Post at DEBUG without the mask test (the unregister request only).
    void PostSpecial(const char* pszText, CLudTraceServer* poServer = nullptr);
    void Unregister();

    // True when key pszKey in section "Trace-<class name>" of Trace.ini reads 1.
    bool IsOptionSet(const char* pszKey);

private:
    CLudTraceServer* FetchServerForLevel(int32_t nLevel);
    void Post(int32_t nLevel, const char* pszText, CLudTraceServer* poServer);
    // Names changed: the next call registers again, whatever the stamp.
    void ForgetRegistration();

    std::atomic<int32_t> m_nId{-1};
    std::atomic<int32_t> m_nMask{ERROR | WARNING};
    mutable std::mutex m_oNameMutex;
    std::string m_strName;
    std::string m_strClassName;
    std::atomic<bool> m_bRegistered{false};
    std::atomic<int32_t> m_nServerGeneration{0};
    // Serial of the server the id belongs to: a new server means a new registration.
    std::atomic<uint32_t> m_nServerSerial{0};
    // Server stamp under which id and mask were last made right; 0: never.
    std::atomic<uint64_t> m_nStamp{0};
};

// Default channel of code that has no owning object. Never destroyed: the
// unload entry of a library that a program loaded at run time traces
// through it after the process's static objects are gone.
extern CLudTrace& g_oGlobalTrace;
