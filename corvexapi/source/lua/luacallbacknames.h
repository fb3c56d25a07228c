// The Lua functions that scripts named per device handle for its received
// messages, with the script state that named them: one name for CAN frames,
// five for the CANopen indications (PDO, SYNC, EMCY, GUARD, undefined).
//
// Notes:
// - An entry exists only for a handle given non-empty names; without one,
//   the handle's messages go to the message lists.
// - Receiving threads look entries up once per message, script threads
//   replace and erase them; entries are shared and never changed, so a
//   lookup needs the map's lock only for the moment it copies the pointer.
// - The maps are made on first use and never destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class CLuaScriptContext;

template <size_t COUNT>
class CLuaCallbackNames
{
public:
    std::shared_ptr<const std::string> m_apoNames[COUNT];
    // The state whose thread calls the functions.
    std::weak_ptr<CLuaScriptContext> m_poContext;
};

// The CAN frame function of a handle.
using CCANCallbackNames = CLuaCallbackNames<1>;
// PDO, SYNC, EMCY, GUARD and undefined, in this order.
using CCANopenCallbackNames = CLuaCallbackNames<5>;

template <class TEntry>
class CLuaCallbackNameMap
{
public:
    void Set(int32_t nHandle, std::shared_ptr<const TEntry> poEntry)
    {
        std::lock_guard<std::mutex> oGuard(m_oMutex);
        m_oEntries[nHandle] = std::move(poEntry);
    }
    void Erase(int32_t nHandle)
    {
        std::lock_guard<std::mutex> oGuard(m_oMutex);
        m_oEntries.erase(nHandle);
    }
    // The handle's entry, or null.
    std::shared_ptr<const TEntry> Find(int32_t nHandle)
    {
        std::lock_guard<std::mutex> oGuard(m_oMutex);
        const auto it = m_oEntries.find(nHandle);
        return it != m_oEntries.end() ? it->second : nullptr;
    }

private:
    std::mutex m_oMutex;
    std::map<int32_t, std::shared_ptr<const TEntry>> m_oEntries;
};

CLuaCallbackNameMap<CCANCallbackNames>& GetCANCallbackNames();
CLuaCallbackNameMap<CCANopenCallbackNames>& GetCANopenCallbackNames();
