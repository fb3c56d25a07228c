// Console lines of the script functions: formatted like printf and written to
// the process's standard output, or to the stream an owner chose.
#pragma once

#include <cstdio>

// Writes one formatted text to the script output and flushes it.
void ScriptPrint(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
// Sends later script output to pStream (null: standard output again); returns
// the stream used before. The caller keeps the stream open while it is set.
FILE* SetScriptOutput(FILE* pStream);
