#pragma once
// <windows.h> the one way the platform layer and its tests take it: wide
// calls, no rarely used parts, no min/max macros over the standard library's.
#ifndef UNICODE
#define UNICODE
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
