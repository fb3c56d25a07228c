// The process-wide trace defaults.
#include "ludtracesettings.h"

const CLudTraceSettings g_oTraceDefaults;
