// The program-wide state: set by the driver, read and filled by the conversion that runs.
#pragma once

#include "image/format.h"
#include "platform/stream.h"

inline InputStream* g_input = nullptr;    // opened and closed by the driver only
inline OutputStream* g_output = nullptr;  // opened and closed by the driver only
inline int g_autorun = 0;                 // 1 when the switch was given
inline ImageHeader g_header{};            // filled by the conversion that runs
