// Argument checks and global-value getters of the script functions.
#include "luaargcheck.h"

#include <cmath>
#include <cstdint>

#include "luascriptoutput.h"

namespace
{
// Bounds of the signed 32-bit reads: the lowest int32 up to the highest uint32, so hex words above
// 0x7FFFFFFF pass and ToInt32 folds them. Both bounds are exact in a double.
constexpr double INT32_LOWEST = -2147483648.0;
constexpr double UINT32_HIGHEST = 4294967295.0;

// The integer part of the number at position n; false when the value is no
// number or not finite.
bool ReadIntegerPart(lua_State* L, int n, double& dValue)
{
    // lua_isnumber also accepts a numeric string, and lua_tonumber converts it, so "12" reads as
    // 12.
    if (!lua_isnumber(L, n))
    {
        return false;
    }
    const double d = lua_tonumber(L, n);
    if (!std::isfinite(d))
    {
        return false;
    }
    // Cut toward zero before any range test, so a fraction never fails a bound it truncates into:
    // 255.9 becomes 255 and passes 0..255, and -0.7 becomes -0 and passes a lower bound of 0.
    dValue = std::trunc(d);
    return true;
}

bool InRange(double d, double dMin, double dMax)
{
    // Both ends are inclusive. The bounds come in as doubles, in which every int32 and uint32
    // bound is exact.
    return d >= dMin && d <= dMax;
}

// d in INT32_LOWEST..UINT32_HIGHEST: values from 2^31 on as their two's complement.
int32_t ToInt32(double d)
{
    // Goes through int64 first, because a double above 2^31 cannot be cast straight to int32.
    // 4294967295 gives int64 4294967295, uint32 0xFFFFFFFF and int32 -1; 2147483648 gives
    // -2147483648; a negative value such as -5 comes through unchanged.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(d)));
}

// The check's code for the number at n within dMin..dMax.
int32_t CheckNumber(lua_State* L, int n, double dMin, double dMax, double& dValue)
{
    // Not-a-number is tested before the range, so a string such as "abc" gives -3, never -2.
    if (!ReadIntegerPart(L, n, dValue))
    {
        return LUA_ARG_NOT_NUMBER;
    }
    return InRange(dValue, dMin, dMax) ? LUA_ARG_OK : LUA_ARG_RANGE;
}

// An int argument within dMin..dMax, with the int messages on refusal.
int32_t CheckInt(lua_State* L, int n, double dMin, double dMax, double& dValue)
{
    const int32_t nCode = CheckNumber(L, n, dMin, dMax, dValue);
    // Only the not-a-number message leaves out the code; every other refusal prints it.
    if (nCode == LUA_ARG_NOT_NUMBER)
    {
        ScriptPrint("Wrong type: Param:%d should be int\n", n);
    }
    else if (nCode != LUA_ARG_OK)
    {
        ScriptPrint("Wrong type: Param:%d should be int (ERROR=%d)\n", n, nCode);
    }
    return nCode;
}

// Visits every pair of the table at n: fnStore(element index, value) for a
// key 1..nCount whose value fnFits accepts.
template <class FFits, class FStore>
int32_t ReadTable(lua_State* L, int n, uint32_t nCount, FFits fnFits, FStore fnStore)
{
    // n must be a positive position, as argument positions are, because pushing the key would
    // shift a negative index off the table. The nil key starts the traversal.
    lua_pushnil(L);
    while (lua_next(L, n) != 0)
    {
        double dKey = 0;
        double dValue = 0;
        // lua_isnumber and lua_tonumber leave the key as it is, so lua_next goes on.
        if (!ReadIntegerPart(L, -2, dKey) || !ReadIntegerPart(L, -1, dValue) || !fnFits(dValue))
        {
            // A pair whose key or value is not a finite number, or whose value fnFits refuses, is
            // only reported, and the element keeps its content.
            ScriptPrint("Wrong Table: Key and Value should be number\n");
        }
        else if (dKey >= 1 && dKey <= double(nCount))
        {
            // Key 1 fills element 0. A fractional key is cut first, so key 2.5 fills element 1.
            fnStore(static_cast<uint32_t>(dKey) - 1, dValue);
        }
        else
        {
            // Keys of 0 or less and keys above nCount land here, whatever the table's real length.
            ScriptPrint("Table Error: Table to long\n");
        }
        // Pops only the value, because the key must stay on top for the next lua_next.
        lua_pop(L, 1);
    }
    // Always OK once the argument was a table: reported pairs do not fail the call.
    return LUA_ARG_OK;
}

template <class T>
T Cast(double d)
{
    return static_cast<T>(d);
}

// The global's number within dMin..dMax into *pValue (left on the stack).
template <class T>
int32_t GlobalNumber(lua_State* L, const char* pszName, double dMin, double dMax, T* pValue,
                     T (*fnConvert)(double) = Cast<T>)
{
    // The global stays on the stack after every outcome, a refusal included, so the caller pops
    // it.
    lua_getfield(L, LUA_GLOBALSINDEX, pszName);
    double d = 0;
    // Index -1 is the value just pushed.
    const int32_t nCode = CheckNumber(L, -1, dMin, dMax, d);
    if (nCode == LUA_ARG_OK)
    {
        *pValue = fnConvert(d);
    }
    return nCode;
}
}  // namespace

int32_t CheckArgCount(int nActual, int nMin, int nMax)
{
    // Inclusive on both ends; nMin equal to nMax demands an exact count.
    if (nActual >= nMin && nActual <= nMax)
    {
        return LUA_ARG_OK;
    }
    ScriptPrint("Wrong count of parameter:Act=%u  Min=%u  Max=%u\n", unsigned(nActual), unsigned(nMin),
                unsigned(nMax));
    return LUA_ARG_COUNT;
}

int32_t GetArgUInt(lua_State* L, int n, uint32_t* pnValue)
{
    // The whole uint32 range, as GetArgUIntMax with UINT32_MAX.
    return GetArgUIntMax(L, n, UINT32_MAX, pnValue);
}

int32_t GetArgUIntMax(lua_State* L, int n, uint32_t nMax, uint32_t* pnValue)
{
    double d = 0;
    const int32_t nCode = CheckNumber(L, n, 0, nMax, d);
    if (nCode != LUA_ARG_OK)
    {
        ScriptPrint("Wrong type: Param:%d should be unsigned int (ERROR=%d)\n", n, nCode);
        // On refusal *pnValue is left as it was.
        return nCode;
    }
    *pnValue = static_cast<uint32_t>(d);
    return LUA_ARG_OK;
}

int32_t GetArgInt(lua_State* L, int n, int32_t* pnValue)
{
    double d = 0;
    // CheckInt prints the int messages, and the value is folded by ToInt32 only after it has
    // passed.
    const int32_t nCode = CheckInt(L, n, INT32_LOWEST, UINT32_HIGHEST, d);
    if (nCode == LUA_ARG_OK)
    {
        *pnValue = ToInt32(d);
    }
    return nCode;
}

int32_t GetArgIntRange(lua_State* L, int n, int32_t nMin, int32_t nMax, int32_t* pnValue)
{
    double d = 0;
    // nMin and nMax become doubles exactly, and an accepted value lies between them, so the plain
    // cast to int32 is defined.
    const int32_t nCode = CheckInt(L, n, nMin, nMax, d);
    if (nCode == LUA_ARG_OK)
    {
        *pnValue = static_cast<int32_t>(d);
    }
    return nCode;
}

int32_t GetArgUShort(lua_State* L, int n, uint16_t* pnValue)
{
    double d = 0;
    const int32_t nCode = CheckNumber(L, n, 0, 65535, d);
    if (nCode != LUA_ARG_OK)
    {
        ScriptPrint("Wrong type: Param:%d should be int (ERROR=%d)\n", n, nCode);
        return nCode;
    }
    *pnValue = static_cast<uint16_t>(d);
    return LUA_ARG_OK;
}

int32_t GetArgUChar(lua_State* L, int n, uint8_t* pnValue)
{
    return GetArgUCharMax(L, n, UINT8_MAX, pnValue);
}

int32_t GetArgUCharMax(lua_State* L, int n, uint8_t nMax, uint8_t* pnValue)
{
    double d = 0;
    const int32_t nCode = CheckNumber(L, n, 0, nMax, d);
    // A range refusal prints the truncated value first, then the common message. A not-a-number
    // refusal skips the value line, as d was never set.
    if (nCode == LUA_ARG_RANGE)
    {
        ScriptPrint("Value:%.0f\n", d);
    }
    if (nCode != LUA_ARG_OK)
    {
        ScriptPrint("Wrong type: Param:%d should be unsigned char (ERROR=%d)\n", n, nCode);
        return nCode;
    }
    *pnValue = static_cast<uint8_t>(d);
    return LUA_ARG_OK;
}

int32_t GetArgChar(lua_State* L, int n, int8_t* pnValue)
{
    double d = 0;
    const int32_t nCode = CheckNumber(L, n, -128, 127, d);
    if (nCode != LUA_ARG_OK)
    {
        ScriptPrint("Wrong type: Param:%d should be char (ERROR=%d)\n", n, nCode);
        return nCode;
    }
    *pnValue = static_cast<int8_t>(d);
    return LUA_ARG_OK;
}

int32_t GetArgString(lua_State* L, int n, const char** ppszValue)
{
    // lua_isstring is true for numbers too, and lua_tostring then turns the number on the stack
    // into a string in place.
    if (!lua_isstring(L, n))
    {
        ScriptPrint("Wrong type: Param:%d should be string (ERROR=%d)\n", n, LUA_ARG_NOT_STRING);
        return LUA_ARG_NOT_STRING;
    }
    *ppszValue = lua_tostring(L, n);
    return LUA_ARG_OK;
}

int32_t GetArgBool(lua_State* L, int n, uint8_t* pbValue)
{
    // Only true and false pass; nil or 0 is refused with -5, unlike Lua's own truth test.
    if (!lua_isboolean(L, n))
    {
        ScriptPrint("Wrong type: Param:%d should be bool (ERROR=%d)\n", n, LUA_ARG_NOT_BOOL);
        return LUA_ARG_NOT_BOOL;
    }
    *pbValue = lua_toboolean(L, n) ? 1 : 0;
    return LUA_ARG_OK;
}

int32_t GetArgIntTable(lua_State* L, int n, int32_t* panValues, uint32_t nCount)
{
    // nil means the argument was left out: the call returns OK and writes nothing.
    if (lua_isnil(L, n))
    {
        return LUA_ARG_OK;
    }
    if (!lua_istable(L, n))
    {
        ScriptPrint("Wrong type: Param:%d should be table (ERROR=%d)\n", n, LUA_ARG_NOT_TABLE);
        return LUA_ARG_NOT_TABLE;
    }
    // Values must fit the signed 32-bit span and are folded by ToInt32, so table entries take hex
    // words as single arguments do.
    return ReadTable(
        L, n, nCount, [](double d) { return InRange(d, INT32_LOWEST, UINT32_HIGHEST); },
        [panValues](uint32_t i, double d) { panValues[i] = ToInt32(d); });
}

// Values up to ±9e18 are taken, a span inside int64, so the cast in the store is defined: 300
// stores 44 and -1 stores 255.
int32_t GetArgByteTable(lua_State* L, int n, uint8_t* panValues, uint32_t nCount)
{
    if (lua_isnil(L, n))
    {
        return LUA_ARG_OK;
    }
    if (!lua_istable(L, n))
    {
        ScriptPrint("Not a table\n");
        ScriptPrint("Wrong type: Param:%d should be table (ERROR=%d)\n", n, LUA_ARG_NOT_TABLE);
        return LUA_ARG_NOT_TABLE;
    }
    // The low 8 bits of any integer that a 64-bit word holds.
    return ReadTable(
        L, n, nCount, [](double d) { return InRange(d, -9.0e18, 9.0e18); },
        [panValues](uint32_t i, double d) { panValues[i] = static_cast<uint8_t>(static_cast<int64_t>(d) & 0xFF); });
}

int32_t GetGlobalBool(lua_State* L, const char* pszName, uint8_t* pbValue)
{
    // The field is pushed before the type test, so it stays on the stack after a refusal as after
    // a success.
    lua_getfield(L, LUA_GLOBALSINDEX, pszName);
    if (!lua_isboolean(L, -1))
    {
        return LUA_ARG_NOT_BOOL;
    }
    *pbValue = lua_toboolean(L, -1) ? 1 : 0;
    return LUA_ARG_OK;
}

int32_t GetGlobalInt(lua_State* L, const char* pszName, int32_t* pnValue)
{
    // ToInt32 replaces the plain cast, so a global set to 0xFFFFFFFF reads as -1.
    return GlobalNumber(L, pszName, INT32_LOWEST, UINT32_HIGHEST, pnValue, ToInt32);
}

int32_t GetGlobalUInt(lua_State* L, const char* pszName, uint32_t* pnValue)
{
    return GlobalNumber(L, pszName, 0, UINT32_HIGHEST, pnValue);
}

int32_t GetGlobalUShort(lua_State* L, const char* pszName, uint16_t* pnValue)
{
    return GlobalNumber(L, pszName, 0, UINT16_MAX, pnValue);
}

int32_t GetGlobalChar(lua_State* L, const char* pszName, int8_t* pnValue)
{
    return GlobalNumber(L, pszName, INT8_MIN, INT8_MAX, pnValue);
}

int32_t GetGlobalUChar(lua_State* L, const char* pszName, uint8_t* pnValue)
{
    return GlobalNumber(L, pszName, 0, UINT8_MAX, pnValue);
}

int32_t GetGlobalString(lua_State* L, const char* pszName, const char** ppszValue)
{
    lua_getfield(L, LUA_GLOBALSINDEX, pszName);
    if (!lua_isstring(L, -1))
    {
        return LUA_ARG_NOT_STRING;
    }
    *ppszValue = lua_tostring(L, -1);
    return LUA_ARG_OK;
}
