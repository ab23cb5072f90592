// The sensitivity-to-gain formulas: the worked values at the edges of each
// formula's working range, the rounding and the one-decimal rounding.
#include "MorvikTuningFormulas.h"

#include <QTest>

#include <cmath>

using Gains = QVector<double>;
// QTest stores each data cell by its meta type, so this alias has to be known to the meta-type
// system to serve as a column.
Q_DECLARE_METATYPE(Gains)

class MorvikTuningFormulasTest : public QObject
{
    Q_OBJECT

private slots:
    // Each formula gets rows inside its range and beyond both ends, where the gains stop changing:
    // roll pitch at -5, 0 and 50 gives one set, at 1000 and 2000 another. The number of gains per
    // row is part of the expectation: seven, four, four and three.
    void formulas_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<double>("sense");
        QTest::addColumn<Gains>("gains");
        QTest::newRow("roll pitch 100") << "rp" << 100.0 << Gains{ 6, 8, 13, 21, 0.6, 1.3, 1.4 };
        QTest::newRow("roll pitch 200") << "rp" << 200.0 << Gains{ 8, 11, 16, 28, 0.9, 2.0, 2.2 };
        QTest::newRow("roll pitch 1000") << "rp" << 1000.0 << Gains{ 25, 35, 40, 80, 1.6, 2.0, 2.2 };
        QTest::newRow("roll pitch 2000") << "rp" << 2000.0 << Gains{ 25, 35, 40, 80, 1.6, 2.0, 2.2 };
        QTest::newRow("roll pitch 0") << "rp" << 0.0 << Gains{ 5, 7, 12, 18, 0.5, 1.0, 1.1 };
        QTest::newRow("roll pitch 50") << "rp" << 50.0 << Gains{ 5, 7, 12, 18, 0.5, 1.0, 1.1 };
        QTest::newRow("roll pitch -5") << "rp" << -5.0 << Gains{ 5, 7, 12, 18, 0.5, 1.0, 1.1 };
        QTest::newRow("yaw 100") << "yaw" << 100.0 << Gains{ 2, 5, 17, 17 };
        QTest::newRow("yaw 250") << "yaw" << 250.0 << Gains{ 5, 9, 33, 33 };
        QTest::newRow("yaw 500") << "yaw" << 500.0 << Gains{ 10, 15, 60, 60 };
        QTest::newRow("yaw 900") << "yaw" << 900.0 << Gains{ 10, 15, 60, 60 };
        QTest::newRow("yaw -5") << "yaw" << -5.0 << Gains{ 1, 3, 10, 10 };
        QTest::newRow("height 50") << "height" << 50.0 << Gains{ 1, 5, 50, 60 };
        // The half goes upward: 57.5 gives 58 as the third gain. Beyond the range, 150 repeats the
        // gains of 100 and -5 those of 15.
        QTest::newRow("height 57.5") << "height" << 57.5 << Gains{ 1, 6, 58, 69 };
        QTest::newRow("height 100") << "height" << 100.0 << Gains{ 2, 10, 100, 117 };
        QTest::newRow("height 150") << "height" << 150.0 << Gains{ 2, 10, 100, 117 };
        QTest::newRow("height 15") << "height" << 15.0 << Gains{ 1, 2, 15, 20 };
        QTest::newRow("height -5") << "height" << -5.0 << Gains{ 1, 2, 15, 20 };
        // The last gain is the sensitivity held between 10 and 200: 50 stays 50, 1000 becomes 200
        // and -5 becomes 10.
        QTest::newRow("feedback 50") << "feedback" << 50.0 << Gains{ 7, 10, 50 };
        QTest::newRow("feedback 100") << "feedback" << 100.0 << Gains{ 12, 17, 100 };
        QTest::newRow("feedback 200") << "feedback" << 200.0 << Gains{ 22, 32, 200 };
        QTest::newRow("feedback 1000") << "feedback" << 1000.0 << Gains{ 22, 32, 200 };
        QTest::newRow("feedback -5") << "feedback" << -5.0 << Gains{ 3, 4, 10 };
    }

    void formulas()
    {
        QFETCH(QString, formula);
        QFETCH(double, sense);
        QFETCH(Gains, gains);
        Gains result;
        // Results are copied through begin and end into one Gains, so a single comparison serves
        // all four formulas. A formula name other than the first three ends in the feedback
        // branch, so a new row must spell its name exactly.
        if (formula == "rp") {
            const auto g = MorvikTuningFormulas::rollPitchSense(sense);
            result = Gains(g.begin(), g.end());
        } else if (formula == "yaw") {
            const auto g = MorvikTuningFormulas::yawSense(sense);
            result = Gains(g.begin(), g.end());
        } else if (formula == "height") {
            const auto g = MorvikTuningFormulas::heightSense(sense);
            result = Gains(g.begin(), g.end());
        } else {
            const auto g = MorvikTuningFormulas::rollPitchFeedback(sense);
            result = Gains(g.begin(), g.end());
        }
        // A failed QCOMPARE leaves the function, so the loop below never indexes past a shorter
        // result.
        QCOMPARE(result.size(), gains.size());
        for (int i = 0; i < gains.size(); ++i) {
            // Exact: the pages compare these with the vehicle's values.
            QVERIFY2(result[i] == gains[i], qPrintable(QStringLiteral("output %1: %2, expected %3").arg(i).arg(result[i]).arg(gains[i])));
        }
    }

    // A half rounds upward, not away from zero: 2.5 gives 3 but -2.5 gives -2, while -2.6 gives
    // -3.
    void rounding_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("nearest");
        QTest::addColumn<double>("tenth");
        QTest::newRow("0.5") << 0.5 << 1.0 << 0.5;
        QTest::newRow("2.5") << 2.5 << 3.0 << 2.5;
        QTest::newRow("2.49") << 2.49 << 2.0 << 2.5;
        QTest::newRow("7.04") << 7.04 << 7.0 << 7.0;
        QTest::newRow("7.05") << 7.05 << 7.0 << 7.1;
        QTest::newRow("0.96") << 0.96 << 1.0 << 1.0;
        QTest::newRow("-2.5") << -2.5 << -2.0 << -2.5;
        QTest::newRow("-2.6") << -2.6 << -3.0 << -2.6;
    }

    void rounding()
    {
        QFETCH(double, value);
        QFETCH(double, nearest);
        QFETCH(double, tenth);
        QCOMPARE(MorvikTuningFormulas::nearest(value), nearest);
        // Most tenths have no exact binary form, so a tiny tolerance is used instead of equality.
        QVERIFY(std::fabs(MorvikTuningFormulas::roundToTenth(value) - tenth) < 1e-12);
    }
};

QTEST_GUILESS_MAIN(MorvikTuningFormulasTest)
#include "MorvikTuningFormulasTest.moc"
