// Script functions without a gateway: registration, the "Syntax error"
// convention of every function, refused arguments, the general functions,
// and the answers for a handle that is not open. Each case is a Lua call,
// what it prints and what it returns.
#include <gtest/gtest.h>

#include <sys/time.h>

#include <string>

#include "scripttestfixture.h"

using namespace ScriptTest;

namespace
{
// A handle the device table never gives out in a test.
const std::string H = "0x7FFFFFF0";
// 0x900000, "Device handle is invalid".
const std::string INVALID = "9437184";

// One Lua call and what it must produce; RunCalls runs a list of these through a single script
// state, so earlier calls can leave state behind for later ones.
struct SCallCase
{
    // A Lua expression without the leading "return". RunCalls adds "return" so that every value
    // the function gives back is captured.
    std::string strCall;
    // The exact text printed during this call alone, newlines included. An empty string means the
    // call must print nothing at all.
    std::string strPrinted;
    // The returned values as CScriptState::Run renders them: separated by ", ", strings in double
    // quotes, tables in braces. An empty string means the call returned nothing.
    std::string strResults;
};

// The capture object is built before the state, so the registration lines printed while the state
// is constructed are caught. The first Take discards them, leaving each case's printed text
// isolated.
void RunCalls(const std::vector<SCallCase>& oCases)
{
    // Constructed first so that it is already capturing when CScriptState registers its functions
    // and prints the registration lines.
    CCapturedOutput oOutput;
    CScriptState oState;
    // Throws away the registration output. Without this, the first case's strPrinted would have to
    // include the three "Register ..." lines.
    oOutput.Take();
    for (const SCallCase& c : oCases)
    {
        // Labels any failure with the Lua call, because a single test checks many calls in one
        // loop.
        SCOPED_TRACE(c.strCall);
        // Run must be given a chunk, so "return " turns the expression into one whose results are
        // reported. For example, "LS_Sleep(0)" becomes "return LS_Sleep(0)", which yields "0".
        EXPECT_EQ(oState.Run("return " + c.strCall), c.strResults);
        // Take gives back only what was printed since the last Take, so this compares the output
        // of this one call.
        EXPECT_EQ(oOutput.Take(), c.strPrinted);
    }
}

// Builds the line a function prints when its argument count is outside nMin..nMax. Count(0, 1, 1)
// gives "Wrong count of parameter:Act=0  Min=1  Max=1" followed by a newline; the two spaces
// before each field are part of the expected text.
std::string Count(int nActual, int nMin, int nMax)
{
    return "Wrong count of parameter:Act=" + std::to_string(nActual) + "  Min=" + std::to_string(nMin) +
           "  Max=" + std::to_string(nMax) + "\n";
}
}  // namespace

// Creating a state must print one line per group, in the order Global, CAN, CANopen, and must
// leave each listed name defined as a Lua function.
TEST(ScriptFunctions, RegistrationPrintsItsLinesAndDefinesEveryFunction)
{
    CCapturedOutput oOutput;
    CScriptState oState;
    // The three lines come from the CScriptState constructor alone; nothing has been run yet.
    EXPECT_EQ(oOutput.Take(), "Register Global functions\nRegister CAN functions\nRegister CANopen functions\n");
    // The full set of names the desktop send scripts may call. A name missing from registration
    // makes its type() "nil" and fails here.
    const char* const kNames[] = {
        "LS_Sleep", "LS_Lock", "LS_Unlock", "LS_DeviceInfo", "LS_GetTime", "LS_CANGetMessage", "LS_CANOpenDevice",
        "LS_CANCloseDevice", "LS_CANRestartDevice", "LS_CANSetGlobals", "LS_CANGetGlobals", "LS_CANSetCallback",
        "LS_CANWrite", "LS_CANWriteEx", "LS_CANErrorMessage", "LS_CANSetFilter", "LS_CANGetFilter", "LS_CANSetTime",
        "LS_CANReadDigital", "LS_CANWriteDigital", "LS_CANStartAlive", "LS_CANGetConnectState",
        "LS_CANopenSetConfig", "LS_CANopenGetConfig", "LS_CANopenSetSYNCMode", "LS_CANopenSetCallbacks",
        "LS_CANopenGetPDO", "LS_CANopenGetSYNC", "LS_CANopenGetEMCY", "LS_CANopenGetGUARD", "LS_CANopenGetUndefined",
        "LS_CANopenSendNMT", "LS_CANopenSendSYNC", "LS_CANopenSendTIME", "LS_CANopenSendPDO",
        "LS_CANopenSendSDORead", "LS_CANopenSendSDOWrite", "LS_CANopenSendSDOReadBlock",
        "LS_CANopenSendSDOWriteBlock",
    };
    for (const char* pszName : kNames)
    {
        // type() returns a Lua string, which Run shows in double quotes, so the expected value is
        // "\"function\"".
        EXPECT_EQ(oState.Run(std::string("return type(") + pszName + ")"), "\"function\"") << pszName;
    }
}

// Calling a function with the wrong number of arguments prints the count line, then that
// function's syntax line, and returns -1 without doing anything else.
TEST(ScriptFunctions, WrongCountPrintsTheSyntaxAndReturnsMinusOne)
{
    // The fields give each function's allowed argument range and the syntax text it prints after
    // the count line.
    struct Case
    {
        // The global Lua name, called here with no arguments.
        const char* pszFunction;
        // The smallest argument count the function accepts; it appears as "Min=" in the count
        // line.
        int nMin;
        // The largest argument count accepted. It differs from nMin only where trailing arguments
        // are optional, as in LS_CANWrite with 4 to 5 and LS_CANRestartDevice with 1 to 2.
        int nMax;
        // The exact syntax line, which is printed right after the count line.
        const char* pszSyntax;
    };
    // Every entry here needs at least one argument, so a call with none is always a wrong count.
    // The functions that need special handling follow the loop.
    const Case kCases[] = {
        {"LS_Sleep", 1, 1, "Syntax error: void LS_Sleep( unsigned int nMilliseconds )\n"},
        {"LS_DeviceInfo", 1, 1,
         "Syntax error: int RC, int SWVersion, int HWVersion, table(4) Serial, table(6) MAC-Address, int DeviceID, "
         "int SWDerivateID = LS_DeviceInfo( int Handle )\n"},
        {"LS_CANGetMessage", 2, 2,
         "Syntax error: int RC, int CANID, int Length, table(0-8)Data, int Seconds, int Microseconds = "
         "LS_CANGetMessage( int Handle, int Timeout)\n"},
        {"LS_CANOpenDevice", 5, 5,
         "Syntax error: int RC, int Handle = LS_CANOpenDevice( bool UseDataConfirm, bool Monitor, unsigned int "
         "Port, string IP, unsigned int Timeout )\n"},
        {"LS_CANCloseDevice", 1, 1, "Syntax error: int RC = LS_CANCloseDevice( int Handle )\n"},
        {"LS_CANRestartDevice", 1, 2, "Syntax error: int RC = LS_CANRestartDevice( string IP, unsigned int Timeout )\n"},
        {"LS_CANSetGlobals", 6, 6,
         "Syntax error: int RC = LS_CANSetGlobals( int Handle, int Baudrate, int Mode, bool Terminated, bool "
         "HighSpeed, bool TimestampOn )\n"},
        {"LS_CANGetGlobals", 1, 1,
         "Syntax error: int RC, int Baudrate, int Mode, bool Terminated, bool HighSpeed, bool TimestampOn = "
         "LS_CANGetGlobals( int Handle )\n"},
        {"LS_CANSetCallback", 2, 2,
         "Syntax error: int RC = LS_CANSetCallback( int Handle, string CallbackFunction )\n"},
        {"LS_CANWrite", 4, 5,
         "Syntax error: int RC = LS_CANWrite( int Handle, int CANID, int CountBytes, table(0-8) SendData, int Flags "
         ")\n"},
        {"LS_CANSetFilter", 2, 2, "Syntax error: int RC = LS_CANSetFilter( int Handle, table Filter )\n"},
        {"LS_CANGetFilter", 1, 1, "Syntax error: int RC = LS_CANGetFilter( int Handle )\n"},
        {"LS_CANSetTime", 3, 3,
         "Syntax error: int RC = LS_CANSetTime( int Handle, unsigned int nSeconds, unsigned int nMicroseconds )\n"},
        {"LS_CANReadDigital", 1, 1,
         "Syntax error: int RC, int InputBits, int OutputBits = LS_CANReadDigital( int Handle )\n"},
        {"LS_CANWriteDigital", 2, 2,
         "Syntax error: int RC = LS_CANWriteDigital( int Handle, unsigned int OutputBits )\n"},
        {"LS_CANStartAlive", 2, 2, "Syntax error: int RC = LS_CANStartAlive( int Handle, unsigned int nAliveTime )\n"},
        {"LS_CANGetConnectState", 1, 1, "Syntax error: int RC = LS_CANGetConnectState( int Handle )\n"},
        {"LS_CANopenGetConfig", 1, 1, "Syntax error: int RC = LS_CANopenGetConfig( int Handle )\n"},
        {"LS_CANopenSetSYNCMode", 2, 2,
         "Syntax error: int RC = LS_CANopenSetSYNCMode( int Handle, int nPeriodTime )\n"},
        {"LS_CANopenSetCallbacks", 5, 6,
         "Syntax error: int RC = LS_CANopenSetCallbacks( int Handle, string CallbackFunctionPDO, string "
         "CallbackFunctionSYNC, string CallbackFunctionEMCY, string CallbackFunctionGUARD, string "
         "CallbackFunctionUndefined )\n"},
        {"LS_CANopenGetPDO", 2, 2,
         "Syntax error: int AvailMsg, int NodeID, int PDOTyp, table(1-8)PDOData, int Seconds, int Microseconds = "
         "LS_CANopenGetPDO( int Handle, int Timeout)\n"},
        {"LS_CANopenGetSYNC", 2, 2,
         "Syntax error: int AvailMsg, int ReturnCode, int Seconds, int Microseconds = LS_CANopenGetSYNC( int Handle, "
         "int Timeout)\n"},
        {"LS_CANopenGetEMCY", 2, 2,
         "Syntax error: int AvailMsg, int NodeID, int ErrorCode, int ErrorRegister, table(5) ErrorDescription, int "
         "Seconds, int Microseconds = LS_CANopenGetEMCY( int Handle, int Timeout)\n"},
        {"LS_CANopenGetGUARD", 2, 2,
         "Syntax error: int AvailMsg, int NodeID, int Status, int Seconds, int Microseconds = LS_CANopenGetGUARD( "
         "int Handle, int Timeout)\n"},
        {"LS_CANopenGetUndefined", 2, 2,
         "Syntax error: int AvailMsg, int nCANID, int NodeID, int FunctionCode, table(1-8)Data, int Seconds, int "
         "Microseconds = LS_CANopenGetUndefined( int Handle, int Timeout)\n"},
        {"LS_CANopenSendNMT", 3, 3, "Syntax error: int RC = LS_CANopenSendNMT( int Handle, int nNodeID, int nNMTTyp )\n"},
        {"LS_CANopenSendSYNC", 1, 1, "Syntax error: int RC = LS_CANopenSendSYNC( int Handle )\n"},
        {"LS_CANopenSendTIME", 3, 3, "Syntax error: int RC = LS_CANopenSendTIME( int Handle, int nDay, int nMs )\n"},
        {"LS_CANopenSendPDO", 5, 5,
         "Syntax error: int RC = LS_CANopenSendPDO( int Handle, int nNodeID, int nPDOTyp, int nDataLength, "
         "table(1-8) Buffer )\n"},
        {"LS_CANopenSendSDORead", 5, 5,
         "Syntax error: int RC, int SDOReadType, int SDOReadData = LS_CANopenSendSDORead( int Handle, int nNodeID, "
         "int nIndex, int nSubindex, int nTimeout )\n"},
        {"LS_CANopenSendSDOWrite", 7, 7,
         "Syntax error: int RC, int SDOReadType, int SDOReadData = LS_CANopenSendSDOWrite( int Handle, int nNodeID, "
         "int nSDOWriteTyp, int nIndex, int nSubindex, int nTimeout, int nSDOWriteData )\n"},
        {"LS_CANopenSendSDOReadBlock", 6, 6,
         "Syntax error: int RC, int SDOReadType, int ReadLen, table ReadData  = LS_CANopenSendSDOReadBlock( int "
         "Handle, int nNodeID, int nIndex, int nSubindex, int nTimeout, int nReadLen )\n"},
        {"LS_CANopenSendSDOWriteBlock", 7, 7,
         "Syntax error: int RC, int SDOReadTyp, int SDOReadData = LS_CANopenSendSDOWriteBlock( int Handle, int "
         "nNodeID, int nIndex, int nSubindex, int nTimeout, int WriteLen, table WriteData )\n"},
    };
    std::vector<SCallCase> oCalls;
    for (const Case& c : kCases)
    {
        // With no arguments the actual count is 0. For LS_CANWrite this expects "Act=0  Min=4
        // Max=5" and then the LS_CANWrite syntax line, with the result -1.
        oCalls.push_back({std::string(c.pszFunction) + "()", Count(0, c.nMin, c.nMax) + c.pszSyntax, "-1"});
    }
    // Those that print a first line as soon as they run, and the one without arguments.
    oCalls.push_back({"LS_CANWriteEx(1)",
                      "LS_CANWriteEx: Anfang\n" + Count(1, 5, 5) +
                          "Syntax error: int RC, int Seconds, int Microseconds = LS_CANWriteEx( int Handle, int CANID, "
                          "int CountBytes, table(0-8) SendData, int Flags )\n",
                      "-1"});
    // LS_CANErrorMessage prints its "Anfang" line before checking the count, so that line comes
    // first in the expected output.
    oCalls.push_back({"LS_CANErrorMessage()",
                      "LS_CANErrorMessage: Anfang\n" + Count(0, 1, 1) +
                          "Syntax error: int RC = LS_CANErrorMessage( int ErrorCode )\n",
                      "-1"});
    // LS_CANopenSetConfig is called with 1 argument, because it needs 2. It too prints "Anfang"
    // before the count line.
    oCalls.push_back({"LS_CANopenSetConfig(1)",
                      "LS_CANopenSetConfig: Anfang\n" + Count(1, 2, 2) +
                          "Syntax error: int RC = LS_CANopenSetConfig( int Handle, int nCANopenConfig )\n",
                      "-1"});
    // LS_GetTime accepts no arguments, so a single one is a wrong count, with Min=0 and Max=0.
    // Unlike the other functions, it still returns a second value of 0 after the -1.
    oCalls.push_back({"LS_GetTime(1)",
                      Count(1, 0, 0) + "Syntax error: int Seconds, int Microseconds = LS_GetTime( void )\n", "-1, 0"});
    RunCalls(oCalls);
}

// Each case passes one argument of the wrong type or outside its range. The function prints what
// it refused and its syntax line, then returns -1. A refusal stops reading, so later bad arguments
// are never reported.
TEST(ScriptFunctions, RefusedArgumentsStopTheReadingAndPrintTheSyntax)
{
    // The syntax lines repeated across several cases, kept once each so the expected output is
    // built by concatenation.
    const std::string strWrite =
        "Syntax error: int RC = LS_CANWrite( int Handle, int CANID, int CountBytes, table(0-8) SendData, int Flags )\n";
    const std::string strGetMessage =
        "Syntax error: int RC, int CANID, int Length, table(0-8)Data, int Seconds, int Microseconds = "
        "LS_CANGetMessage( int Handle, int Timeout)\n";
    const std::string strPDO =
        "Syntax error: int RC = LS_CANopenSendPDO( int Handle, int nNodeID, int nPDOTyp, int nDataLength, "
        "table(1-8) Buffer )\n";
    const std::string strSDORead =
        "Syntax error: int RC, int SDOReadType, int SDOReadData = LS_CANopenSendSDORead( int Handle, int nNodeID, "
        "int nIndex, int nSubindex, int nTimeout )\n";
    const std::string strReadBlock =
        "Syntax error: int RC, int SDOReadType, int ReadLen, table ReadData  = LS_CANopenSendSDOReadBlock( int "
        "Handle, int nNodeID, int nIndex, int nSubindex, int nTimeout, int nReadLen )\n";
    const std::string strWriteBlock =
        "Syntax error: int RC, int SDOReadTyp, int SDOReadData = LS_CANopenSendSDOWriteBlock( int Handle, int "
        "nNodeID, int nIndex, int nSubindex, int nTimeout, int WriteLen, table WriteData )\n";
    const std::string strSetCallbacks =
        "Syntax error: int RC = LS_CANopenSetCallbacks( int Handle, string CallbackFunctionPDO, string "
        "CallbackFunctionSYNC, string CallbackFunctionEMCY, string CallbackFunctionGUARD, string "
        "CallbackFunctionUndefined )\n";
    const std::string strSleep = "Syntax error: void LS_Sleep( unsigned int nMilliseconds )\n";
    // The message for an int parameter that is outside its allowed range, always with error -2.
    // Int(3) names the third argument, such as the byte count of LS_CANWrite.
    auto Int = [](int n) { return "Wrong type: Param:" + std::to_string(n) + " should be int (ERROR=-2)\n"; };
    // The error number tells the kinds of refusal apart. LS_Sleep(-5) gives -2 for a number out of
    // range, while LS_Sleep('x') gives -3 for something that is not a number. The NaN from 0/0
    // gets "should be int" with no number at all.
    RunCalls({
        {"LS_Sleep(-5)", "Wrong type: Param:1 should be unsigned int (ERROR=-2)\n" + strSleep, "-1"},
        {"LS_Sleep('x')", "Wrong type: Param:1 should be unsigned int (ERROR=-3)\n" + strSleep, "-1"},
        // Byte counts outside 0..8; the table is not read then.
        {"LS_CANWrite(" + H + ", 1, 9, {})", Int(3) + strWrite, "-1"},
        {"LS_CANWrite(" + H + ", 1, -1, {})", Int(3) + strWrite, "-1"},
        {"LS_CANWriteEx(" + H + ", 1, 9, {}, 0)",
         "LS_CANWriteEx: Anfang\n" + Int(3) +
             "Syntax error: int RC, int Seconds, int Microseconds = LS_CANWriteEx( int Handle, int CANID, int "
             "CountBytes, table(0-8) SendData, int Flags )\n",
         "-1"},
        {"LS_CANopenSendPDO(" + H + ", 1, 1, 9, {})",
         "Value:9\nWrong type: Param:4 should be unsigned char (ERROR=-2)\n" + strPDO, "-1"},
        // SDO block lengths and 16-bit values beyond their range.
        {"LS_CANopenSendSDOReadBlock(" + H + ", 1, 0x1000, 0, 100, 65536)",
         "Wrong type: Param:6 should be unsigned int (ERROR=-2)\n" + strReadBlock, "-1"},
        {"LS_CANopenSendSDOWriteBlock(" + H + ", 1, 0x1000, 0, 100, 65525, {})", Int(6) + strWriteBlock, "-1"},
        {"LS_CANopenSendSDOWriteBlock(" + H + ", 1, 0x1000, 0, 100, -1, {})", Int(6) + strWriteBlock, "-1"},
        {"LS_CANopenSendSDORead(" + H + ", 1, 0x10000, 0, 100)", Int(3) + strSDORead, "-1"},
        // Negative time-outs where they mean "wait"; -1 is "no limit" only for the getters.
        {"LS_CANGetMessage(" + H + ", -2)", Int(2) + strGetMessage, "-1"},
        {"LS_CANopenSendSDORead(" + H + ", 1, 0x1000, 0, -1)", Int(5) + strSDORead, "-1"},
        {"LS_CANOpenDevice(false, true, 0, '127.0.12.250', -1)",
         Int(5) +
             "Syntax error: int RC, int Handle = LS_CANOpenDevice( bool UseDataConfirm, bool Monitor, unsigned int "
             "Port, string IP, unsigned int Timeout )\n",
         "-1"},
        // Not numbers, not booleans; the first refusal ends the reading.
        {"LS_CANWrite(" + H + ", 0/0, 99, 'x')", "Wrong type: Param:2 should be int\n" + strWrite, "-1"},
        {"LS_CANOpenDevice(1, 'x', 0, '127.0.12.250', 10)",
         "Wrong type: Param:1 should be bool (ERROR=-5)\n"
         "Syntax error: int RC, int Handle = LS_CANOpenDevice( bool UseDataConfirm, bool Monitor, unsigned int Port, "
         "string IP, unsigned int Timeout )\n",
         "-1"},
        {"LS_CANSetTime(" + H + ", 4294967296, 0)",
         "Wrong type: Param:2 should be unsigned int (ERROR=-2)\n"
         "Syntax error: int RC = LS_CANSetTime( int Handle, unsigned int nSeconds, unsigned int nMicroseconds )\n",
         "-1"},
        {"LS_CANSetFilter(" + H + ", 5)",
         "Wrong type: Param:2 should be table (ERROR=-6)\n"
         "Syntax error: int RC = LS_CANSetFilter( int Handle, table Filter )\n",
         "-1"},
        // Timeout is read also when the count allows the address alone.
        {"LS_CANRestartDevice('127.0.12.250')",
         "Wrong type: Param:2 should be int\n"
         "Syntax error: int RC = LS_CANRestartDevice( string IP, unsigned int Timeout )\n",
         "-1"},
        {"LS_CANopenSetCallbacks(" + H + ", 'a', 'b', 'c')", Count(4, 5, 6) + strSetCallbacks, "-1"},
        {"LS_CANopenSetCallbacks(" + H + ", 'a', 'b', 'c', 'd', 'e', 'f')", Count(7, 5, 6) + strSetCallbacks, "-1"},
        {"LS_CANopenSetCallbacks(" + H + ", 'a', 'b', 'c', {})",
         "Wrong type: Param:5 should be string (ERROR=-4)\n" + strSetCallbacks, "-1"},
    });
}

// The handle is never open, so every function that reaches the device table answers 9437184.
// Getters still return their full list of values, zeroed or empty. LS_CANGetMessage answers -10
// instead, and the CANopen getters answer -2.
TEST(ScriptFunctions, HandleNotOpenGivesInvalidHandleAndEmptyValues)
{
    // LS_CANGetFilter returns a table of 16 entries even when nothing could be read.
    const std::string strZeros16 = "{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}";
    // LS_CANWrite prints the handle in decimal: 0x7FFFFFF0 is 2147483632. The CANopen send PDO
    // case prints one "Table to long" line per table entry, two for {1, 2}, and still goes on to
    // answer with the invalid handle.
    RunCalls({
        {"LS_CANWrite(" + H + ", 0x123, 2, {1, 2})", "LS_CANWrite: Handle2147483632\n", INVALID},
        // A count of 0 does not read SendData, whatever stands there.
        {"LS_CANWrite(" + H + ", 0x123, 0, 'anything')", "LS_CANWrite: Handle2147483632\n", INVALID},
        {"LS_CANWrite(" + H + ", 0x123, 1, {1}, 4)", "LS_CANWrite: Handle2147483632\n", INVALID},
        {"LS_CANWriteEx(" + H + ", 0x123, 0, nil, 0)", "LS_CANWriteEx: Anfang\nLS_CANWriteEx: Ende\n",
         INVALID + ", 0, 0"},
        {"LS_CANGetConnectState(" + H + ")", "", INVALID},
        {"LS_CANGetGlobals(" + H + ")", "", INVALID + ", 0, 0, false, false, false"},
        {"LS_CANSetGlobals(" + H + ", 250000, 0, true, false, true)", "", INVALID},
        {"LS_CANGetFilter(" + H + ")", "", INVALID + ", " + strZeros16},
        {"LS_CANSetFilter(" + H + ", {1, 2})", "", INVALID},
        {"LS_CANReadDigital(" + H + ")", "", INVALID + ", 0, 0"},
        {"LS_CANWriteDigital(" + H + ", 0xFFFFFFFF)", "", INVALID},
        {"LS_CANSetTime(" + H + ", 1, 2)", "", INVALID},
        {"LS_CANStartAlive(" + H + ", 10)", "", INVALID},
        {"LS_CANSetCallback(" + H + ", 'f')", "", INVALID},
        {"LS_CANSetCallback(" + H + ", '')", "", INVALID},
        {"LS_CANCloseDevice(" + H + ")", "", INVALID},
        {"LS_CANGetMessage(" + H + ", 0)", "", "-10, 0, 0, {}, 0, 0, 0"},
        {"LS_CANopenSetConfig(" + H + ", 1)", "LS_CANopenSetConfig: Anfang\nLS_CANopenSetConfig: Ende\n", INVALID},
        {"LS_CANopenGetConfig(" + H + ")", "", INVALID + ", 0"},
        {"LS_CANopenSetSYNCMode(" + H + ", 100)", "", INVALID},
        {"LS_CANopenSetCallbacks(" + H + ", 'a', 'b', 'c', 'd')", "", INVALID},
        {"LS_CANopenSendNMT(" + H + ", 1, 1)", "", INVALID},
        {"LS_CANopenSendSYNC(" + H + ")", "", INVALID},
        {"LS_CANopenSendTIME(" + H + ", 10000, 3600000)", "", INVALID},
        // The PDO table is read whatever the length: with 0 every key is too long.
        {"LS_CANopenSendPDO(" + H + ", 1, 1, 0, {1, 2})",
         "Table Error: Table to long\nTable Error: Table to long\n", INVALID},
        {"LS_CANopenSendSDORead(" + H + ", 1, 0x1000, 0, 100)", "", INVALID + ", 0, 0"},
        {"LS_CANopenSendSDOWrite(" + H + ", 1, 0x23, 0x1000, 0, 100, 5)", "", INVALID + ", 0, 0"},
        {"LS_CANopenSendSDOReadBlock(" + H + ", 1, 0x1000, 0, 100, 4)", "", INVALID + ", 0, 0, {}"},
        {"LS_CANopenSendSDOWriteBlock(" + H + ", 1, 0x1000, 0, 100, 3, {1, 2, 3})", "", INVALID + ", 0, 0"},
        {"LS_CANopenGetPDO(" + H + ", 0)", "", "-2, 0, 0, {}, 0, 0"},
        {"LS_CANopenGetSYNC(" + H + ", 0)", "", "-2, 0, 0, 0"},
        {"LS_CANopenGetEMCY(" + H + ", 0)", "", "-2, 0, 0, 0, {0, 0, 0, 0, 0}, 0, 0"},
        {"LS_CANopenGetGUARD(" + H + ", 0)", "", "-2, 0, 0, 0, 0"},
        {"LS_CANopenGetUndefined(" + H + ", 0)", "", "-2, 0, 0, 0, {}, 0, 0"},
        {"LS_DeviceInfo(" + H + ")", "", INVALID + ", 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 0, 0"},
    });
}

// Functions that need no device. LS_Sleep returns 0 for 0 and 1 ms. LS_Lock and LS_Unlock print a
// before and an after line and return nothing. LS_CANErrorMessage turns a code into its text.
TEST(ScriptFunctions, GeneralFunctions)
{
    // LS_Lock(1, 'x') shows that extra arguments are ignored. 0x299 has no text of its own, so the
    // answer names 153, which is 0x99, the low byte of the code. 0x910000 returns its text exactly
    // as stored, without a closing bracket.
    RunCalls({
        {"LS_Sleep(0)", "", "0"},
        {"LS_Sleep(1)", "", "0"},
        {"LS_Lock()", "C: vor Lock()\nC: nach Lock()\n", ""},
        {"LS_Unlock()", "C: vor Unlock()\nC: nach Unlock()\n", ""},
        {"LS_Lock(1, 'x')", "C: vor Lock()\nC: nach Lock()\n", ""},
        {"LS_CANErrorMessage(0x224)", "LS_CANErrorMessage: Anfang\nLS_CANErrorMessage: Ende\n",
         "\"CAN no valid baudrate\""},
        {"LS_CANErrorMessage(0x299)", "LS_CANErrorMessage: Anfang\nLS_CANErrorMessage: Ende\n",
         "\"Unknown error code: 153\""},
        {"LS_CANErrorMessage(0x910000)", "LS_CANErrorMessage: Anfang\nLS_CANErrorMessage: Ende\n",
         "\"Device type invalid (handle is connected device type, which does not support called function\""},
    });
}

// LS_Lock and LS_Unlock must push and pop nothing, otherwise the locals a and b returned
// afterwards would not come out as "1, 2".
TEST(ScriptFunctions, LockAndUnlockLeaveTheStackAsItWas)
{
    CCapturedOutput oOutput;
    CScriptState oState;
    EXPECT_EQ(oState.Run("local a, b = 1, 2; LS_Lock(); LS_Unlock(); return a, b"), "1, 2");
}

// The time LS_GetTime reports must fall between two gettimeofday readings taken around the call,
// allowing 2 ms either side.
TEST(ScriptFunctions, GetTimeGivesUtcSecondsAndMicroseconds)
{
    CCapturedOutput oOutput;
    CScriptState oState;
    // The structures are zero-initialised so that a failed gettimeofday leaves defined values
    // rather than garbage.
    timeval oBefore{};
    gettimeofday(&oBefore, nullptr);
    lua_State* L = oState.Get();
    // Runs as a chunk that stores rc and t in globals, so the later Run and Number calls can
    // inspect them separately.
    ASSERT_EQ(luaL_dostring(L, "rc, t = LS_GetTime()"), 0);
    timeval oAfter{};
    gettimeofday(&oAfter, nullptr);
    // LS_GetTime returns 0 and a two-entry table holding seconds then microseconds, not two
    // separate numbers.
    EXPECT_EQ(oState.Run("return rc, type(t), #t"), "0, \"table\", 2");
    const double dSeconds = oState.Number("return t[1]");
    const double dMicroseconds = oState.Number("return t[2]");
    // Combines the two fields into seconds. For example, 100 s and 500000 µs give 100.5.
    const double dTime = dSeconds + dMicroseconds / 1e6;
    // The 0.002 s margin covers rounding in the script's numbers; without it, a call made in the
    // same microsecond as oBefore could fail.
    EXPECT_GE(dTime, oBefore.tv_sec + oBefore.tv_usec / 1e6 - 0.002);
    EXPECT_LE(dTime, oAfter.tv_sec + oAfter.tv_usec / 1e6 + 0.002);
    // Microseconds must be normalised into 0..999999 and never carried into the seconds.
    EXPECT_GE(dMicroseconds, 0);
    EXPECT_LT(dMicroseconds, 1e6);
}

// After RequestStop, every script function raises the stop error, even calls that would otherwise
// wait without limit. Plain Lua only stops once the stop hook has been installed.
TEST(ScriptFunctions, StopRequestMakesEveryLaterCallRaise)
{
    CCapturedOutput oOutput;
    CScriptState oState;
    // Attach ties a context to the state and returns shared ownership of it. RequestStop is then
    // sent through this pointer.
    std::shared_ptr<CLuaScriptContext> poContext = CLuaScriptContext::Attach(oState.Get());
    // Before any stop request the same call succeeds, so a later failure can only come from the
    // request.
    EXPECT_EQ(oState.Run("return LS_Sleep(0)"), "0");
    poContext->RequestStop();
    EXPECT_TRUE(IsStopError(oState.Run("return LS_Sleep(0)")));
    // A time-out of -1 would wait forever. The stop must make the call raise before any wait, even
    // for handle 1, which is not open.
    EXPECT_TRUE(IsStopError(oState.Run("return LS_CANGetMessage(1, -1)")));
    EXPECT_TRUE(IsStopError(oState.Run("return LS_CANopenGetSYNC(1, -1)")));
    // Without the hook the interpreter never checks for a stop, so pure Lua code still finishes.
    EXPECT_EQ(oState.Run("return 1 + 1"), "2") << "plain Lua still runs without the stop hook";
    // Once the hook is installed, a loop that calls no script function is also ended by the stop
    // error.
    CLuaScriptContext::SetStopHook(oState.Get());
    EXPECT_TRUE(IsStopError(oState.Run("local n = 0; for i = 1, 100000 do n = n + i end; return n")));
}

// A script that catches errors with pcall or xpcall, nested or not, and loops again must still end
// with the stop error reaching Run.
TEST(ScriptFunctions, StopHookIsNotSwallowedByPcallInALoop)
{
    CCapturedOutput oOutput;
    CScriptState oState;
    std::shared_ptr<CLuaScriptContext> poContext = CLuaScriptContext::Attach(oState.Get());
    CLuaScriptContext::SetStopHook(oState.Get());
    // The stop is requested before running, so every script below has to end on the hook alone.
    poContext->RequestStop();
    const char* const apszScripts[] = {
        "while true do pcall(function() while true do end end) end",
        "while true do pcall(function() while true do pcall(function() while true do end end) end end) end",
        "while true do xpcall(function() while true do end end, function(e) return e end) end",
    };
    // Each script must end with the stop error. If a pcall could swallow the stop, the outer while
    // loop would run forever and the test would hang.
    for (const char* pszScript : apszScripts)
    {
        EXPECT_TRUE(IsStopError(oState.Run(pszScript))) << pszScript;
    }
}

// The context survives its state through shared ownership but counts as closed once the state is
// gone, and it refuses any further queuing.
TEST(ScriptFunctions, ContextIsClosedWithItsState)
{
    // Declared outside the block so that it outlives the CScriptState destroyed at the closing
    // brace.
    std::shared_ptr<CLuaScriptContext> poContext;
    {
        CCapturedOutput oOutput;
        CScriptState oState;
        poContext = CLuaScriptContext::Attach(oState.Get());
        EXPECT_FALSE(poContext->IsClosed());
        // Of must find the very context Attach created for this state.
        EXPECT_EQ(poContext.get(), &CLuaScriptContext::Of(oState.Get()));
        auto poName = std::make_shared<const std::string>("f");
        // While the state lives, a callback name and a message are accepted for later delivery.
        EXPECT_EQ(poContext->Queue(poName, CCANMessage()), CLuaScriptContext::QUEUED);
    }
    // Destroying the state alone closes the context; nothing here calls a close method.
    EXPECT_TRUE(poContext->IsClosed());
    // After closing, Queue refuses with CLOSED, so nothing is ever delivered to a state that no
    // longer exists.
    EXPECT_EQ(poContext->Queue(std::make_shared<const std::string>("f"), CCANMessage()), CLuaScriptContext::CLOSED);
}
