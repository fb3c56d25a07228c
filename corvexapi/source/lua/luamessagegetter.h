// The getters' way to take a received message: the oldest queued one for the
// handle, or else the first that arrives within the time-out.
#pragma once

#include <cstdint>

#include "luamessagelist.h"
#include "luascriptcontext.h"

// The last count made (see CLuaMessageList::TakeMessage): when it is greater
// than 0, oRecord holds the oldest message. The event is shared by all
// handles: one for another handle ends the wait with nothing taken. The event
// is reset in every case.
template <class TRecord>
int32_t TakeOrWait(lua_State* L, CLuaMessageList<TRecord>& oList, CLudEvent& oEvent, int32_t nHandle,
                   int32_t nTimeout, TRecord& oRecord)
{
    int32_t nCount = oList.TakeMessage(nHandle, oRecord);
    if (nCount <= 0 && CLuaScriptContext::Of(L).Wait(L, &oEvent, nTimeout))
    {
        nCount = oList.TakeMessage(nHandle, oRecord);
    }
    oEvent.Reset();
    return nCount;
}
