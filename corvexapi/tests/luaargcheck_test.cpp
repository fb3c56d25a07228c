// Argument checks, table readers and global getters of the script binding
// against a real Lua state: what each accepts and stores, what it refuses
// with which code, and what it prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "luaargcheck.h"
#include "scripttestfixture.h"

using namespace ScriptTest;

namespace
{
// A bare state whose stack holds the values of a Lua expression list.
class CArguments
{
public:
    explicit CArguments(const char* pszValues) : L(luaL_newstate())
    {
        luaL_openlibs(L);
        const std::string strChunk = std::string("return ") + pszValues;
        // Prefixing "return " makes the list one chunk whose results all stay on the stack
        // (LUA_MULTRET), so value k sits at index k; "nil, 5" leaves nil at 1 and 5 at 2.
        if (luaL_loadstring(L, strChunk.c_str()) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0)
        {
            // On a load or run failure the error message is on top of the stack; it is reported,
            // and the stack is emptied so the check sees no arguments at all.
            ADD_FAILURE() << lua_tostring(L, -1);
            lua_settop(L, 0);
        }
    }
    // Owns the state it made and closes it when the case ends.
    ~CArguments() { lua_close(L); }
    lua_State* L;
};

// One row of a check table: the Lua expression of the argument, the expected return code, the
// value expected in the destination when accepted, and the exact text expected on the output (""
// for none).
struct SCheckCase
{
    const char* pszValue;  // the argument, at position 2 after a nil
    int32_t nCode;
    double dStored;  // compared when nCode is 0
    // The whole printed text, compared exactly, line ends included.
    const char* pszPrinted;
};

// Runs one check over a table of cases; fnCheck returns the code and the
// stored value (which starts at 77, so "not written" shows).
void RunChecks(const char* pszName, const std::vector<SCheckCase>& oCases,
               const std::function<int32_t(lua_State*, double&)>& fnCheck)
{
    for (const SCheckCase& c : oCases)
    {
        // Names the failing row in the report, e.g. "GetArgUInt(-5)".
        SCOPED_TRACE(std::string(pszName) + "(" + c.pszValue + ")");
        // Output is captured per row, so Take returns only what this one check printed.
        CCapturedOutput oOutput;
        // The leading nil puts the value at index 2, the index every Check wrapper reads, so a
        // check that read index 1 would meet the nil instead.
        CArguments oArguments((std::string("nil, ") + c.pszValue).c_str());
        // Any value other than 77 after a refusal means the check wrote its destination before
        // refusing it.
        double dStored = 77;
        EXPECT_EQ(fnCheck(oArguments.L, dStored), c.nCode);
        if (c.nCode == 0)
        {
            EXPECT_EQ(dStored, c.dStored);
        }
        else
        {
            EXPECT_EQ(dStored, 77) << "written although refused";
        }
        EXPECT_EQ(oOutput.Take(), c.pszPrinted);
    }
}

// Splits on '\n', dropping the line ends, keeps a last piece that has no '\n', and sorts; "b\na\n"
// gives {"a", "b"} and "" gives no lines. Used where lines come in lua_next order, which is not
// fixed.
std::vector<std::string> SortedLines(const std::string& strText)
{
    std::vector<std::string> oLines;
    size_t nStart = 0;
    // Each pass takes the text up to the next '\n' and moves nStart past that '\n'.
    for (size_t nEnd; (nEnd = strText.find('\n', nStart)) != std::string::npos; nStart = nEnd + 1)
    {
        oLines.push_back(strText.substr(nStart, nEnd - nStart));
    }
    // A trailing piece without a line end still counts as a line.
    if (nStart < strText.size())
    {
        oLines.push_back(strText.substr(nStart));
    }
    std::sort(oLines.begin(), oLines.end());
    return oLines;
}

// Adapts a GetArg function taking (state, index, T*) to the double-based signature RunChecks
// calls. T is the real destination type, so narrowing happens as it would in use; the destination
// starts at 77, which a refusal leaves as it was.
template <class T, class F>
std::function<int32_t(lua_State*, double&)> Check(F fnCheck)
{
    return [fnCheck](lua_State* L, double& dStored) {
        T oValue = 77;
        // Index 2 matches the nil that RunChecks puts in front of each value.
        const int32_t nCode = fnCheck(L, 2, &oValue);
        dStored = oValue;
        return nCode;
    };
}
}  // namespace

// CheckArgCount(actual, min, max) returns 0 when actual lies in [min, max], bounds included, and
// otherwise returns -1 and prints all three counts.
TEST(ScriptArgCheck, CountAcceptsItsRangeAndPrintsTheCounts)
{
    CCapturedOutput oOutput;
    EXPECT_EQ(CheckArgCount(1, 1, 1), 0);
    EXPECT_EQ(CheckArgCount(5, 5, 6), 0);
    EXPECT_EQ(oOutput.Take(), "");
    EXPECT_EQ(CheckArgCount(0, 1, 1), -1);
    EXPECT_EQ(oOutput.Take(), "Wrong count of parameter:Act=0  Min=1  Max=1\n");
    EXPECT_EQ(CheckArgCount(7, 5, 6), -1);
    EXPECT_EQ(oOutput.Take(), "Wrong count of parameter:Act=7  Min=5  Max=6\n");
    // 256 arguments are not 0 arguments.
    EXPECT_EQ(CheckArgCount(256, 0, 0), -1);
    EXPECT_EQ(oOutput.Take(), "Wrong count of parameter:Act=256  Min=0  Max=0\n");
}

TEST(ScriptArgCheck, UnsignedInt)
{
    const char* pszRange = "Wrong type: Param:2 should be unsigned int (ERROR=-2)\n";
    const char* pszType = "Wrong type: Param:2 should be unsigned int (ERROR=-3)\n";
    // Fractions are cut toward zero (3.9 gives 3, and -0.5 gives 0, so it is accepted), and
    // numeric strings are converted. Numbers outside 0..4294967295 give -2, while non-numbers, NaN
    // and both infinities give -3, each with its own message.
    RunChecks("GetArgUInt",
              {
                  {"0", 0, 0, ""},
                  {"4294967295", 0, 4294967295.0, ""},
                  {"0xFFFFFFFF", 0, 4294967295.0, ""},
                  {"'17'", 0, 17, ""},
                  {"3.9", 0, 3, ""},
                  {"-0.5", 0, 0, ""},
                  {"-5", -2, 0, pszRange},
                  {"4294967296", -2, 0, pszRange},
                  {"1e300", -2, 0, pszRange},
                  {"0/0", -3, 0, pszType},
                  {"1/0", -3, 0, pszType},
                  {"-1/0", -3, 0, pszType},
                  {"'x'", -3, 0, pszType},
                  {"true", -3, 0, pszType},
                  {"nil", -3, 0, pszType},
                  {"{}", -3, 0, pszType},
              },
              Check<uint32_t>(GetArgUInt));
}

TEST(ScriptArgCheck, SignedIntTakesHexWordsAsTwosComplement)
{
    const char* pszRange = "Wrong type: Param:2 should be int (ERROR=-2)\n";
    const char* pszType = "Wrong type: Param:2 should be int\n";
    // Values from 0x80000000 up to 0xFFFFFFFF wrap as 32-bit two's complement (0xFFFFFFFF gives
    // -1), but 4294967296 and -2147483649 are refused with -2. The type message for -3 carries no
    // "(ERROR=...)" suffix, unlike the range message.
    RunChecks("GetArgInt",
              {
                  {"-2147483648", 0, -2147483648.0, ""},
                  {"2147483647", 0, 2147483647, ""},
                  {"0x80000000", 0, -2147483648.0, ""},
                  {"0xFFFFFFFF", 0, -1, ""},
                  {"0x1FFFFFFF", 0, 0x1FFFFFFF, ""},
                  {"-7.9", 0, -7, ""},
                  {"'-12'", 0, -12, ""},
                  {"4294967296", -2, 0, pszRange},
                  {"-2147483649", -2, 0, pszRange},
                  {"0/0", -3, 0, pszType},
                  {"1/0", -3, 0, pszType},
                  {"false", -3, 0, pszType},
                  {"'abc'", -3, 0, pszType},
              },
              Check<int32_t>(GetArgInt));
}

TEST(ScriptArgCheck, IntWithinARange)
{
    // Both bounds are inclusive: 0 and 8 pass, and 9 and -1 give -2 with the plain int messages.
    RunChecks("GetArgIntRange(0..8)",
              {
                  {"0", 0, 0, ""},
                  {"8", 0, 8, ""},
                  {"9", -2, 0, "Wrong type: Param:2 should be int (ERROR=-2)\n"},
                  {"-1", -2, 0, "Wrong type: Param:2 should be int (ERROR=-2)\n"},
                  {"'x'", -3, 0, "Wrong type: Param:2 should be int\n"},
              },
              [](lua_State* L, double& dStored) {
                  // Written out by hand, since Check cannot pass the extra bounds.
                  int32_t nValue = 77;
                  const int32_t nCode = GetArgIntRange(L, 2, 0, 8, &nValue);
                  dStored = nValue;
                  return nCode;
              });
}

TEST(ScriptArgCheck, SmallerNumbers)
{
    // The range is 0..65535, while the messages say "int".
    RunChecks("GetArgUShort",
              {
                  {"65535", 0, 65535, ""},
                  {"65536", -2, 0, "Wrong type: Param:2 should be int (ERROR=-2)\n"},
                  {"-1", -2, 0, "Wrong type: Param:2 should be int (ERROR=-2)\n"},
                  {"{}", -3, 0, "Wrong type: Param:2 should be int (ERROR=-3)\n"},
              },
              Check<uint16_t>(GetArgUShort));
    // Out-of-range values print a "Value:" line before the message. 1e30 prints as all its integer
    // digits, those of the nearest double, not a rounded form.
    RunChecks("GetArgUChar",
              {
                  {"255", 0, 255, ""},
                  {"0", 0, 0, ""},
                  {"256", -2, 0, "Value:256\nWrong type: Param:2 should be unsigned char (ERROR=-2)\n"},
                  {"-3", -2, 0, "Value:-3\nWrong type: Param:2 should be unsigned char (ERROR=-2)\n"},
                  {"1e30", -2, 0,
                   "Value:1000000000000000019884624838656\nWrong type: Param:2 should be unsigned char (ERROR=-2)\n"},
                  {"'z'", -3, 0, "Wrong type: Param:2 should be unsigned char (ERROR=-3)\n"},
              },
              Check<uint8_t>(GetArgUChar));
    // Accepts -128..127; 128 gives -2 and NaN gives -3.
    RunChecks("GetArgChar",
              {
                  {"-128", 0, -128, ""},
                  {"127", 0, 127, ""},
                  {"128", -2, 0, "Wrong type: Param:2 should be char (ERROR=-2)\n"},
                  {"0/0", -3, 0, "Wrong type: Param:2 should be char (ERROR=-3)\n"},
              },
              Check<int8_t>(GetArgChar));
}

TEST(ScriptArgCheck, BooleanOnlyFromBooleans)
{
    // Only Lua booleans pass, stored as 1 or 0; the number 1, the string 'true' and nil all give
    // -5.
    RunChecks("GetArgBool",
              {
                  {"true", 0, 1, ""},
                  {"false", 0, 0, ""},
                  {"1", -5, 0, "Wrong type: Param:2 should be bool (ERROR=-5)\n"},
                  {"'true'", -5, 0, "Wrong type: Param:2 should be bool (ERROR=-5)\n"},
                  {"nil", -5, 0, "Wrong type: Param:2 should be bool (ERROR=-5)\n"},
              },
              Check<uint8_t>(GetArgBool));
}

// Numbers are accepted and come back as their text ("12"); booleans and tables give -4 and leave
// the pointer null.
TEST(ScriptArgCheck, StringsAndNumbersAreStrings)
{
    struct Case
    {
        const char* pszValue;
        int32_t nCode;
        const char* pszStored;
    };
    const Case kCases[] = {
        {"'abc'", 0, "abc"}, {"''", 0, ""}, {"12", 0, "12"}, {"true", -4, nullptr}, {"{}", -4, nullptr},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.pszValue);
        CCapturedOutput oOutput;
        // No nil in front here: the argument is at index 1, the index passed below.
        CArguments oArguments(c.pszValue);
        const char* pszStored = nullptr;
        EXPECT_EQ(GetArgString(oArguments.L, 1, &pszStored), c.nCode);
        if (c.pszStored != nullptr)
        {
            // ASSERT ends the case before EXPECT_STREQ could read through a null pointer.
            ASSERT_NE(pszStored, nullptr);
            EXPECT_STREQ(pszStored, c.pszStored);
            EXPECT_EQ(oOutput.Take(), "");
        }
        else
        {
            EXPECT_EQ(pszStored, nullptr);
            EXPECT_EQ(oOutput.Take(), "Wrong type: Param:1 should be string (ERROR=-4)\n");
        }
    }
}

// What the rows show: a value at key k goes to slot k-1 for keys 1..nCount. Other numeric keys
// print "Table to long" and are skipped, and values are cut to their low byte (256 gives 00, -1
// and 0x1FF give FF). Key 2.7 lands on slot 1 like key 2. Any pair whose key or value is not a
// usable number (NaN and infinities included) prints "Wrong Table" once and is skipped. A nil
// argument returns 0 and writes nothing, and any other non-table gives -6 with two lines.
TEST(ScriptArgCheck, ByteTables)
{
    struct Case
    {
        const char* pszValue;
        uint32_t nCount;
        int32_t nCode;
        const char* pszStored;  // the 8 elements after the read, starting from AA
        std::string strPrinted;  // lines in any order (the order of lua_next)
    };
    const char* pszLong = "Table Error: Table to long\n";
    const char* pszWrong = "Wrong Table: Key and Value should be number\n";
    const Case kCases[] = {
        {"{1, 2, 3}", 8, 0, "01 02 03 AA AA AA AA AA", ""},
        {"{[1]=5, [9]=7}", 8, 0, "05 AA AA AA AA AA AA AA", "Table Error: Table to long\n"},
        {"{1, 2, 3, 4, 5}", 3, 0, "01 02 03 AA AA AA AA AA", "Table Error: Table to long\nTable Error: Table to long\n"},
        {"{[0]=1, [-1]=2}", 8, 0, "AA AA AA AA AA AA AA AA", std::string(pszLong) + pszLong},
        {"{256, -1, 0x1FF}", 8, 0, "00 FF FF AA AA AA AA AA", ""},
        {"{[2]=9, [2.7]=8}", 8, 0, "AA ?? AA AA AA AA AA AA", ""},
        {"{x=1}", 8, 0, "AA AA AA AA AA AA AA AA", pszWrong},
        {"{'a', 4}", 8, 0, "AA 04 AA AA AA AA AA AA", pszWrong},
        {"{0/0, 1/0, 3}", 8, 0, "AA AA 03 AA AA AA AA AA", std::string(pszWrong) + pszWrong},
        {"nil", 8, 0, "AA AA AA AA AA AA AA AA", ""},
        {"5", 8, -6, "AA AA AA AA AA AA AA AA", "Not a table\nWrong type: Param:1 should be table (ERROR=-6)\n"},
        {"'x'", 8, -6, "AA AA AA AA AA AA AA AA", "Not a table\nWrong type: Param:1 should be table (ERROR=-6)\n"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.pszValue);
        CCapturedOutput oOutput;
        CArguments oArguments(c.pszValue);
        uint8_t acData[8];
        // 0xAA marks every slot the read left untouched.
        std::fill(std::begin(acData), std::end(acData), 0xAA);
        EXPECT_EQ(GetArgByteTable(oArguments.L, 1, acData, c.nCount), c.nCode);
        // Hex prints each byte as two digits and a space, so byte i starts at character 3*i, as in
        // the expected strings.
        const std::string strStored = CANTest::Hex(std::string(reinterpret_cast<char*>(acData), 8));
        const std::string strExpected = c.pszStored;
        // "??": either pair may come last (the order of lua_next).
        for (size_t i = 0; i < strExpected.size(); ++i)
        {
            // A '?' matches anything; that position is checked below.
            if (strExpected[i] != '?')
            {
                EXPECT_EQ(strStored[i], strExpected[i]) << strStored;
            }
        }
        if (strExpected.find('?') != std::string::npos)
        {
            // Characters 3..4 are slot 1, where key 2 (value 9) and key 2.7 (value 8) both land;
            // the pair lua_next gives last wins.
            EXPECT_TRUE(strStored.substr(3, 2) == "09" || strStored.substr(3, 2) == "08") << strStored;
        }
        EXPECT_EQ(SortedLines(oOutput.Take()), SortedLines(c.strPrinted));
    }
}

TEST(ScriptArgCheck, IntTables)
{
    CCapturedOutput oOutput;
    // 0xFFFFFFFF wraps to -1 as in GetArgInt, 4294967296 is skipped with a "Wrong Table" line, and
    // 1.5 is cut to 1.
    CArguments oArguments("{0x1FFFFFFF, 0xFFFFFFFF, -5, 4294967296, 1.5}");
    int32_t anValues[5] = {11, 11, 11, 11, 11};
    EXPECT_EQ(GetArgIntTable(oArguments.L, 1, anValues, 5), 0);
    EXPECT_EQ(anValues[0], 0x1FFFFFFF);
    EXPECT_EQ(anValues[1], -1);
    EXPECT_EQ(anValues[2], -5);
    EXPECT_EQ(anValues[3], 11) << "a value beyond 32 bits is not cut";
    EXPECT_EQ(anValues[4], 1);
    EXPECT_EQ(oOutput.Take(), "Wrong Table: Key and Value should be number\n");

    // Unlike the byte table, a non-table prints one line only, with no "Not a table" before it.
    CArguments oNotTable("true");
    EXPECT_EQ(GetArgIntTable(oNotTable.L, 1, anValues, 5), -6);
    EXPECT_EQ(oOutput.Take(), "Wrong type: Param:1 should be table (ERROR=-6)\n");
    // A nil table returns 0 and writes nothing, so slot 0 still holds the value of the first read.
    CArguments oNil("nil");
    EXPECT_EQ(GetArgIntTable(oNil.L, 1, anValues, 5), 0);
    EXPECT_EQ(anValues[0], 0x1FFFFFFF);
}

TEST(ScriptArgCheck, GlobalGettersLeaveTheValueAndPrintNothing)
{
    CCapturedOutput oOutput;
    // Made with "nil" only to get a state; the stack is emptied next, so each getter starts from
    // an empty stack.
    CArguments oState("nil");
    lua_settop(oState.L, 0);
    ASSERT_EQ(luaL_dostring(oState.L, "b = true; n = -3; u = 70000; big = 0xFFFFFFFF; c = -100; s = 'txt'; x = 0/0"),
              0);
    lua_State* L = oState.L;

    struct Case
    {
        const char* pszName;
        std::function<int32_t(lua_State*, const char*, double&)> fnGet;
        int32_t nCode;
        double dStored;
    };
    // Each wrapper starts its destination at 5, which a refused read leaves unchanged.
    auto Int = [](lua_State* L, const char* p, double& d) { int32_t v = 5; int32_t r = GetGlobalInt(L, p, &v); d = v; return r; };
    auto UInt = [](lua_State* L, const char* p, double& d) { uint32_t v = 5; int32_t r = GetGlobalUInt(L, p, &v); d = v; return r; };
    auto UShort = [](lua_State* L, const char* p, double& d) { uint16_t v = 5; int32_t r = GetGlobalUShort(L, p, &v); d = v; return r; };
    auto Char = [](lua_State* L, const char* p, double& d) { int8_t v = 5; int32_t r = GetGlobalChar(L, p, &v); d = v; return r; };
    auto UChar = [](lua_State* L, const char* p, double& d) { uint8_t v = 5; int32_t r = GetGlobalUChar(L, p, &v); d = v; return r; };
    auto Bool = [](lua_State* L, const char* p, double& d) { uint8_t v = 5; int32_t r = GetGlobalBool(L, p, &v); d = v; return r; };
    // The ranges match the argument checks: "big" wraps to -1, and 70000 is too large for UShort
    // and Char. A missing global reads as nil, giving -5 for Bool and -3 for Int.
    const Case kCases[] = {
        {"n", Int, 0, -3},         {"big", Int, 0, -1},        {"x", Int, -3, 5},      {"s", Int, -3, 5},
        {"u", UInt, 0, 70000},     {"n", UInt, -2, 5},         {"u", UShort, -2, 5},   {"n", UShort, -2, 5},
        {"c", Char, 0, -100},      {"u", Char, -2, 5},         {"n", UChar, -2, 5},    {"b", Bool, 0, 1},
        {"n", Bool, -5, 5},        {"missing", Bool, -5, 5},   {"missing", Int, -3, 5},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.pszName);
        double dStored = 0;
        EXPECT_EQ(c.fnGet(L, c.pszName, dStored), c.nCode);
        EXPECT_EQ(dStored, c.dStored);
        // Each getter leaves the global it pushed on the stack, accepted or not; the caller pops
        // it, as the next line does.
        EXPECT_EQ(lua_gettop(L), 1) << "the fetched value stays on the stack";
        lua_settop(L, 0);
    }
    const char* pszText = nullptr;
    EXPECT_EQ(GetGlobalString(L, "s", &pszText), 0);
    EXPECT_STREQ(pszText, "txt");
    // A number global comes back as its text, and a boolean gives -4.
    EXPECT_EQ(GetGlobalString(L, "n", &pszText), 0);
    EXPECT_STREQ(pszText, "-3");
    EXPECT_EQ(GetGlobalString(L, "b", &pszText), -4);
    // Unlike the argument checks, no getter prints anything, even when it refuses a value.
    EXPECT_EQ(oOutput.Take(), "");
}
