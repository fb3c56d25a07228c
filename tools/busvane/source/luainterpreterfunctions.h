// The two functions the program gives every interpreter script:
// LS_AddMessageToQueue adds a line to a connection's window, LS_SendTelegram
// sends a telegram through a connection. Both name the connection by the
// script handle that interpret receives.
//
// Notes:
// - The argument checks are those of the API's script functions; a wrong
//   call prints the function's syntax text, removes its arguments and does
//   nothing else. Neither function returns a value.
// - A handle that names no live connection makes both do nothing.
// - They run inside interpret, so under the interpreter lock: the
//   connection they find cannot go before they return.
#pragma once

#include <cstddef>

extern "C" {
#include <lua.h>
}

// Registered as raw globals, so a script that guards its globals (a
// __newindex on the globals table) cannot make the registration fail.
void RegisterInterpreterFunctions(lua_State* L);

// Longest line a script adds; a longer text is cut (at a character boundary).
constexpr size_t MAX_SCRIPT_LINE = 4096;
// The length of pszText (nLength bytes) cut to MAX_SCRIPT_LINE without
// splitting a UTF-8 character.
size_t CutScriptLine(const char* pszText, size_t nLength);
