// The Lua functions named per device handle.
#include "luacallbacknames.h"

CLuaCallbackNameMap<CCANCallbackNames>& GetCANCallbackNames()
{
    static auto* poMap = new CLuaCallbackNameMap<CCANCallbackNames>;
    return *poMap;
}

CLuaCallbackNameMap<CCANopenCallbackNames>& GetCANopenCallbackNames()
{
    static auto* poMap = new CLuaCallbackNameMap<CCANopenCallbackNames>;
    return *poMap;
}
