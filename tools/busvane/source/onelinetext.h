// A box's text as one line of a trace entry: the trace file writes an
// entry as one line, and a line break in its text would start a line
// without a time stamp.
#pragma once

#include <string>

// strText with each line break ("\r\n", "\n" or "\r") written as one blank.
std::string OneLineText(const std::string& strText);
