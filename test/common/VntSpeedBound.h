// Speed bounds in tests, and how the sanitized build treats them.
//
// A speed bound says how fast the station does something: the longest
// stall of the window's thread, how soon a menu opens or a line is drawn.
// It holds for the build people run. Under AddressSanitizer every allocation
// unwinds its whole stack (build.sh sets fast_unwind_on_malloc=0), and code
// that allocates much runs ten to twenty times slower: there a bound would
// measure the sanitizer, not the station. So a speed bound is asserted in a
// normal build and only reported in a sanitized one (qInfo, the figure and
// the bound); everything else a test checks holds in both.
//
//     VNT_VERIFY_SPEED_BOUND(meter.longestStallMs(), kVntLiveMs, QStringLiteral("longest stall, ms"));
//
// fails in a normal build with "longest stall, ms: 412, bound 300".
//
// A wait that ends early once a bound is broken asks vntSpeedBoundBroken(),
// which never ends it in a sanitized build: the wait then runs to the
// condition the test checks next.
#pragma once

#include <QDebug>
#include <QString>
#include <QtTest/qtestcase.h>

// True when this translation unit is built with AddressSanitizer (GCC sets
// __SANITIZE_ADDRESS__; clang answers __has_feature).
constexpr bool vntSanitizedBuild()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

// Whether figure keeps under bound; in a sanitized build it is reported and
// counts as kept. what names the figure and its unit.
inline bool vntWithinSpeedBound(double figure, double bound, const QString& what)
{
    if (vntSanitizedBuild()) {
        qInfo().noquote() << QStringLiteral("Speed bound reported, not asserted, in the sanitized build: %1: %2, bound %3")
                                 .arg(what).arg(figure, 0, 'f', 0).arg(bound, 0, 'f', 0);
        return true;
    }
    return figure < bound;
}

// For waits that stop at the first broken bound: never true in a sanitized build.
inline bool vntSpeedBoundBroken(double figure, double bound)
{
    return !vntSanitizedBuild() && figure >= bound;
}

// Fails the test function when figure is not under bound (normal builds);
// reports both (sanitized builds). Each argument is evaluated once.
#define VNT_VERIFY_SPEED_BOUND(figure, bound, what)                                                              \
    do {                                                                                                         \
        const double vntSpeedFigure = (figure);                                                                  \
        const double vntSpeedBound = (bound);                                                                    \
        const QString vntSpeedWhat = (what);                                                                     \
        QVERIFY2(vntWithinSpeedBound(vntSpeedFigure, vntSpeedBound, vntSpeedWhat),                               \
                 qPrintable(QStringLiteral("%1: %2, bound %3").arg(vntSpeedWhat).arg(vntSpeedFigure, 0, 'f', 0) \
                                .arg(vntSpeedBound, 0, 'f', 0)));                                                \
    } while (false)
