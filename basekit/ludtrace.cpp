// Trace channel: registration with the trace server, mask test and posting.
#include "ludtrace.h"

#include "ludneverdestroyed.h"
#include "ludnew.h"
#include "ludtraceserver.h"
#include "ludtraceserveraccess.h"

// Unregister posts this text through PostSpecial, which skips the mask test, so it is sent
// whatever the channel's mask is.
const char* const CLudTrace::SPECIAL_DELETE_REQ = "SPECIAL: DELETE REQ";

namespace
{
// Built with a null class name, so SetClassName stores "-", and with no parent, so JoinName leaves
// the name as just "Global".
ULudNeverDestroyed<CLudTrace> s_uGlobalTrace(nullptr, "Global", nullptr);
}

CLudTrace& g_oGlobalTrace = s_uGlobalTrace.m_oObject;

CLudTrace::CLudTrace(const char* pszClassName, const char* pszName, const CLudTrace* poParent)
{
    SetClassName(pszClassName);
    SetName(pszName, poParent);
}

// Takes nothing from the source. Every member keeps its default (id -1, mask ERROR | WARNING,
// empty names, stamp 0), so the copy registers on its own at its first GetServer.
CLudTrace::CLudTrace(const CLudTrace&)
{
}

CLudTrace& CLudTrace::operator=(const CLudTrace& oOther)
{
    if (this != &oOther)
    {
        // Unregister runs first so that the id this channel held is withdrawn at the server while
        // it is still known. Afterwards the object matches a fresh copy, not oOther.
        Unregister();
        std::lock_guard<std::mutex> oGuard(m_oNameMutex);
        m_nId.store(-1);
        m_nMask.store(ERROR | WARNING);
        m_strName.clear();
        m_strClassName.clear();
        m_bRegistered.store(false);
        m_nServerGeneration.store(0);
        m_nServerSerial.store(0);
        // A stamp of 0 never matches the server stamp, so the next call takes the full way through
        // GetServer.
        m_nStamp.store(0);
    }
    return *this;
}

CLudTrace::~CLudTrace()
{
    Unregister();
}

void CLudTrace::SetClassName(const char* pszClassName)
{
    // A null class name is stored as "-".
    const char* pszNew = pszClassName != nullptr ? pszClassName : "-";
    std::lock_guard<std::mutex> oGuard(m_oNameMutex);
    // Comparing first keeps a repeated set of the same name from forcing a new registration.
    if (m_strClassName != pszNew)
    {
        m_strClassName = pszNew;
        ForgetRegistration();
    }
}

void CLudTrace::SetName(const char* pszName, const CLudTrace* poParent)
{
    // Joined before taking the lock. GetName locks the parent's mutex, and with poParent == this,
    // doing it under this lock would lock the same std::mutex twice.
    const std::string strNew = JoinName(pszName, poParent);
    std::lock_guard<std::mutex> oGuard(m_oNameMutex);
    if (m_strName != strNew)
    {
        m_strName = strNew;
        ForgetRegistration();
    }
}

void CLudTrace::ForgetRegistration()
{
    // The flag first: a call that stores its stamp after this sees the flag
    // cleared and takes the stamp back (GetServer).
    m_bRegistered.store(false);
    m_nStamp.store(0);
}

// For example, name "Conn" under a parent named "Server" gives "Server:Conn", a null name under
// that parent gives "Server:", and no parent with a null name gives the empty string.
std::string CLudTrace::JoinName(const char* pszName, const CLudTrace* poParent)
{
    std::string strResult;
    if (poParent != nullptr)
    {
        strResult = poParent->GetName() + ":";
    }
    if (pszName != nullptr)
    {
        strResult += pszName;
    }
    return strResult;
}

std::string CLudTrace::GetName() const
{
    std::lock_guard<std::mutex> oGuard(m_oNameMutex);
    return m_strName;
}

std::string CLudTrace::GetClassName() const
{
    std::lock_guard<std::mutex> oGuard(m_oNameMutex);
    return m_strClassName;
}

CLudTraceServer* CLudTrace::GetServer()
{
    // Read before the server: a change after this point leaves the channel
    // with an older stamp, so the next call looks again.
    const uint64_t nStamp = g_nTraceServerStamp.load();
    // Fast exit: the stamp is unchanged and no server was published under it, so there is nothing
    // to fetch and no reference is taken.
    if (nStamp == m_nStamp.load() && !IsTraceServerStampPublished(nStamp))
    {
        return nullptr;
    }
    // The reference taken here goes to the caller, who releases it.
    CLudTraceServer* poServer = GetTraceServer();
    if (poServer == nullptr)
    {
        // No server: the id is dropped and the stamp is kept, so later calls under the same stamp
        // leave at the fast exit.
        m_nId.store(-1);
        m_bRegistered.store(false);
        m_nStamp.store(nStamp);
        return nullptr;
    }
    if (m_nServerSerial.load() != poServer->GetSerial())
    {
        // The id was handed out by an earlier server.
        m_nId.store(-1);
        m_bRegistered.store(false);
        m_nServerSerial.store(poServer->GetSerial());
        m_nServerGeneration.store(poServer->GetGeneration());
    }
    if (!m_bRegistered.load())
    {
        // The flag is set before Register, so a ForgetRegistration during the call clears it again
        // and the check below notices.
        m_bRegistered.store(true);
        poServer->Register(*this);
    }
    const int32_t nGeneration = poServer->GetGeneration();
    // The mask for the id is fetched only when the server's generation differs from the one last
    // seen.
    if (nGeneration != m_nServerGeneration.load())
    {
        m_nServerGeneration.store(nGeneration);
        m_nMask.store(poServer->GetChannelMask(m_nId.load()));
    }
    m_nStamp.store(nStamp);
    if (!m_bRegistered.load())
    {
        // Renamed meanwhile: the stamp must not spare the next registration.
        m_nStamp.store(0);
    }
    return poServer;
}

CLudTraceServer* CLudTrace::FetchServerForLevel(int32_t nLevel)
{
    CLudTraceServer* poServer = GetServer();
    // When the level is off, the reference is handed back, so the caller holds none.
    if (poServer != nullptr && (nLevel & m_nMask.load()) != 0)
    {
        return poServer;
    }
    if (poServer != nullptr)
    {
        poServer->Release();
    }
    return nullptr;
}

void CLudTrace::Post(int32_t nLevel, const char* pszText, CLudTraceServer* poServer)
{
    // Takes over the reference in poServer, or fetches one. Every path that got a server releases
    // it, even when the text is null.
    if (poServer == nullptr)
    {
        poServer = GetServer();
    }
    if (poServer == nullptr)
    {
        return;
    }
    if (pszText != nullptr)
    {
        // Uses the id as it is after GetServer, which may have renewed it.
        CLudTraceMessage* poEntry = LUD_NEW CLudTraceMessage(nLevel, m_nId.load(), pszText);
        poServer->Post(poEntry);
    }
    poServer->Release();
}

void CLudTrace::Trace(int32_t nLevel, const char* pszText, CLudTraceServer* poServer)
{
    if (poServer == nullptr)
    {
        // IsSilent is asked only when no server was passed. A server that is passed in is used as
        // is, and only the mask is checked.
        if (IsSilent(nLevel))
        {
            return;
        }
        poServer = GetServer();
        if (poServer == nullptr)
        {
            return;
        }
    }
    // The mask is read after GetServer, which may have just refreshed it.
    if ((nLevel & m_nMask.load()) == 0)
    {
        poServer->Release();
        return;
    }
    Post(nLevel, pszText, poServer);
}

void CLudTrace::Trace(int32_t nLevel, const std::string& strText, CLudTraceServer* poServer)
{
    Trace(nLevel, strText.c_str(), poServer);
}

void CLudTrace::Trace(int32_t nLevel, const std::ostringstream& oText, CLudTraceServer* poServer)
{
    // The copy is kept in a local, so the pointer from c_str stays valid through the call.
    const std::string strText = oText.str();
    Trace(nLevel, strText.c_str(), poServer);
}

void CLudTrace::PostSpecial(const char* pszText, CLudTraceServer* poServer)
{
    Post(DEBUG, pszText, poServer);
}

void CLudTrace::Unregister()
{
    // An id of -1 means no registration the server knows of, so nothing is posted.
    if (m_nId.load() != -1)
    {
        // The entry carries the id that the server knows; GetServer may renew it.
        CLudTraceServer* poServer = GetServer();
        if (poServer != nullptr)
        {
            PostSpecial(SPECIAL_DELETE_REQ, poServer);
        }
        m_nId.store(-1);
    }
}

bool CLudTrace::IsOptionSet(const char* pszKey)
{
    // Asks the server directly. It neither registers the channel nor touches its stamp, and it
    // releases the reference it takes.
    CLudTraceServer* poServer = GetTraceServer();
    if (poServer == nullptr)
    {
        return false;
    }
    const std::string strClassName = GetClassName();
    const bool bSet = poServer->IsClassOptionSet(pszKey, strClassName.c_str());
    poServer->Release();
    return bSet;
}
