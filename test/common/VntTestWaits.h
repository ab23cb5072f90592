// Part of the test programs' precompiled header (cmake/VntBuild.cmake), so
// ahead of every test source.
//
// A QTRY_* wait ends as soon as its condition holds, so its bound only matters
// on a slow or loaded machine. Qt's default of 5 s is too short there (a whole
// suite run on two busy cores stretches a vehicle's connection, a page load or
// a window's first frame well past it), so the plain forms wait 30 s.
// A test that wants a tighter bound says so with the _WITH_TIMEOUT forms, and
// only where the bound is what it checks (a rate, or that something does not
// happen): a wait for something that must happen takes the generous bound.
#pragma once

#ifdef __cplusplus
#include <QtTest/qtestcase.h>

#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define QTRY_VERIFY(expr)            QTRY_VERIFY_WITH_TIMEOUT(expr, 30000)
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, 30000)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 30000)

// The same generous bound for QSignalSpy::wait() and other waits that take one.
constexpr int kVntWaitMs = 30000;
#endif
