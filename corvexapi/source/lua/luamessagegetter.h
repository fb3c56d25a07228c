// The getters' way to take a received message: the oldest queued one for the
// handle, or else the first that arrives within the time-out.
#pragma once

#include <cstdint>

#include <climits>

#include "luamessagelist.h"
#include "luascriptcall.h"
#include "luascriptcontext.h"

// The last count made (see CLuaMessageList::TakeMessage): when it is greater
// than 0, oRecord holds the oldest message. The event is shared by all
// handles: one for another handle ends the wait with nothing taken. The event
// is reset in every case.
// The caller holds oLock; named callbacks run without it.
template <class TRecord>
int32_t TakeOrWait(lua_State* L, CLuaMessageList<TRecord>& oList, CLudEvent& oEvent, int32_t nHandle,
                   int32_t nTimeout, TRecord& oRecord, CLuaScriptLock& oLock)
{
    int32_t nCount = oList.TakeMessage(nHandle, oRecord);
    if (nCount <= 0 && CLuaScriptContext::Of(L).Wait(L, &oEvent, nTimeout, &oLock))
    {
        nCount = oList.TakeMessage(nHandle, oRecord);
    }
    oEvent.Reset();
    return nCount;
}

// The getters' shape: Handle and Timeout (-1: no limit), the take or the wait
// under the lock, then fnPush(last count, record) pushes the results onto
// the cleared stack and returns their count.
template <class TRecord, class FPush>
int CallGetter(lua_State* L, const char* pszSyntax, CLuaScriptMutex& oMutex, CLuaMessageList<TRecord>& oList,
               CLudEvent& oEvent, FPush fnPush)
{
    int32_t nHandle = 0;
    int32_t nTimeout = 0;
    CLuaScriptCall oCall(L, pszSyntax);
    if (!(oCall.Count(2, 2) && oCall.Int(nHandle) && oCall.IntRange(nTimeout, SCRIPT_WAIT_FOREVER, INT32_MAX)))
    {
        return oCall.SyntaxError();
    }
    TRecord oRecord;
    int32_t nCount = -1;
    {
        CLuaScriptLock oLock(oMutex, oCall.Context());
        if (!oLock.IsHeld())
        {
            return SCRIPT_STOPPED;
        }
        nCount = TakeOrWait(L, oList, oEvent, nHandle, nTimeout, oRecord, oLock);
    }
    lua_settop(L, 0);
    return fnPush(nCount, oRecord);
}
