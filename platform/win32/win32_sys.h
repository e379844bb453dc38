// The Windows headers, tamed: no min/max macros, the lean set. The
// program's own interfaces use no name the headers define as a macro.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>
