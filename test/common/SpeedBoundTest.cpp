// The speed-bound helper of the tests: it knows which build it is in, and
// a bound is asserted in a normal build and only reported in a sanitized one.

#include "VntSpeedBound.h"

#include <QTest>

class SpeedBoundTest : public QObject
{
    Q_OBJECT

private slots:
    // The compile-time answer agrees with how CMake configured the build.
    void knowsTheSanitizedBuild()
    {
        QCOMPARE(vntSanitizedBuild(), bool(VNT_EXPECT_SANITIZED_BUILD));
    }

    void boundAssertedOrReported_data()
    {
        QTest::addColumn<double>("figure");
        QTest::addColumn<double>("bound");
        QTest::addColumn<bool>("within");
        QTest::newRow("well under")   << 12.0   << 300.0 << true;
        QTest::newRow("just under")   << 299.6  << 300.0 << true;
        QTest::newRow("at the bound") << 300.0  << 300.0 << false;
        QTest::newRow("sanitizer slow") << 1285.0 << 300.0 << false;
    }

    // In a normal build the figure must be under the bound, and a wait may
    // stop at the first broken bound; in a sanitized build the figure is
    // printed with its bound, counts as kept, and never stops a wait.
    void boundAssertedOrReported()
    {
        QFETCH(double, figure);
        QFETCH(double, bound);
        QFETCH(bool, within);
        if (vntSanitizedBuild()) {
            QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("Speed bound reported, not asserted, in the sanitized build: "
                                                                      "longest stall, ms: %1, bound %2")
                                                           .arg(figure, 0, 'f', 0).arg(bound, 0, 'f', 0)));
            QVERIFY(vntWithinSpeedBound(figure, bound, QStringLiteral("longest stall, ms")));
            QVERIFY(!vntSpeedBoundBroken(figure, bound));
        } else {
            QCOMPARE(vntWithinSpeedBound(figure, bound, QStringLiteral("longest stall, ms")), within);
            QCOMPARE(vntSpeedBoundBroken(figure, bound), !within);
        }
    }
};

QTEST_GUILESS_MAIN(SpeedBoundTest)
#include "SpeedBoundTest.moc"
