// How the script callbacks hand a received message on, in the receiving
// thread: to the script state that named a Lua function for the handle, or
// else to the handle's queue in the message list of its kind.
//
// Notes: the queue path takes nothing while 2048 KB or less of physical
// memory is free (looked at again at most every 100 ms, so that a full bus
// costs no system call per frame); a message that finds no room is dropped
// with its kind's "No Memory left" line. A full queue prints the line for
// the first message it drops, and again only after it had room in between.
#pragma once

#include <cstddef>
#include <memory>

#include "luascriptcontext.h"
#include "luascriptoutput.h"

// Free physical memory that the queues leave to the rest of the computer.
constexpr uint64_t SCRIPT_QUEUE_MEMORY_RESERVE_KB = 2048;

// True while more than the reserve is free.
bool IsMemoryLeftForScripts();

// Adds the record to its handle's queue and signals the kind's event.
template <class TRecord>
ELuaAddResult QueueMessage(CLuaMessageList<TRecord>& oList, CLudEvent& oEvent, const TRecord& oRecord)
{
    const ELuaAddResult eResult = oList.AddMessage(oRecord.m_nHandle, oRecord);
    if (eResult == LUA_ADDED)
    {
        oEvent.Signal();
    }
    return eResult;
}

// With names, the record goes to the state that named function nName (and is
// dropped when that state is gone); without, fnQueue queues it.
template <class TNames, class TRecord, class FQueue>
void DeliverMessage(const std::shared_ptr<const TNames>& poNames, size_t nName, const TRecord& oRecord, FQueue fnQueue,
                    const char* pszNoMemory)
{
    bool bReport = false;
    if (poNames == nullptr)
    {
        bReport = !IsMemoryLeftForScripts() || fnQueue(oRecord) == LUA_FULL;
    }
    else if (const std::shared_ptr<CLuaScriptContext> poContext = poNames->m_poContext.lock())
    {
        bReport = poContext->Queue(poNames->m_apoNames[nName], oRecord) == CLuaScriptContext::FULL;
    }
    if (bReport)
    {
        ScriptPrint("%s", pszNoMemory);
    }
}
