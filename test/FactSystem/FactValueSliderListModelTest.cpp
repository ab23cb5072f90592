/*
 * Pins down how FactValueSliderListModel turns a fact's range, step and value into a window of
 * rows. Each test sets up a Fact through its metadata, builds the model or fetches it from the
 * fact, and calls resetInitialValue() where rows are needed. The model is empty until that call,
 * which returns the row holding the fact's value. The window table covers rounding, capping and
 * scaling; the other tests cover reversed signs, rebuilding, rows out of range and ownership.
 */
#include "Fact.h"
#include "FactMetaData.h"
#include "FactValueSliderListModel.h"

#include <QAbstractItemModelTester>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

#include <limits>

namespace {

using ValueList = QList<QPair<int, double>>;

// Raw to cooked ×2.5: a whole raw step turns into 2.5 cooked.
QVariant timesTwoAndAHalf(const QVariant& raw) { return raw.toDouble() * 2.5; }
QVariant byTwoAndAHalf(const QVariant& cooked) { return cooked.toDouble() / 2.5; }

} // namespace

// Lets QTest::addColumn and QFETCH carry the list. The macro has to stand outside the unnamed
// namespace.
Q_DECLARE_METATYPE(ValueList)

class FactValueSliderListModelTest : public QObject
{
    Q_OBJECT

private slots:
    void window_data();
    void window();
    void signReversingUnits();
    void resetRebuildsRows();
    void rowsOutsideWindow();
    void factOwnsItsModel();
};

void FactValueSliderListModelTest::window_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("increment");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("scaled");           // raw to cooked ×2.5
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("valueRow");
    QTest::addColumn<double>("atPrecision");
    QTest::addColumn<ValueList>("values");      // (row, value)

    const double nan = std::numeric_limits<double>::quiet_NaN();

    QTest::newRow("5 in 0..10 by 1")
            << 0 << 0.0 << 10.0 << 1.0 << 5.0 << false << 11 << 5 << 5.0
            << ValueList{ { 0, 0 }, { 5, 5 }, { 7, 7 }, { 10, 10 } };
    // 100 rows below, the value itself and 100 above make 201, so the value sits at row 100 and
    // the ends stop at -100 and 100, well inside the range.
    QTest::newRow("0 in -1000..1000 capped at 100 a side")
            << 0 << -1000.0 << 1000.0 << 1.0 << 0.0 << false << 201 << 100 << 0.0
            << ValueList{ { 0, -100 }, { 100, 0 }, { 200, 100 } };
    // Steps count from the unrounded 1.26: twelve down reach 0.06, which reads 0.1, and seven up
    // reach 1.96, hence 12 + 1 + 7 = 20 rows.
    QTest::newRow("1.26 at one decimal by 0.1")
            << 1 << 0.0 << 2.0 << 0.1 << 1.26 << false << 20 << 12 << 1.3
            << ValueList{ { 12, 1.3 }, { 13, 1.4 }, { 11, 1.2 }, { 0, 0.1 } };
    // -2.5 becomes -2 and -3.5 becomes -3. Seven steps fit down to -9.5 and twelve up to 9.5.
    QTest::newRow("halves round upward")
            << 0 << -10.0 << 10.0 << 1.0 << -2.5 << false << 20 << 7 << -2.0
            << ValueList{ { 7, -2 }, { 6, -3 }, { 8, -1 } };
    // Raw 4 is cooked 10 in a cooked range of 0..20. The step of 2.5 rounds to 3 at zero decimals,
    // so three rows fit on each side and the neighbours of 10 are 7 and 13.
    QTest::newRow("whole raw step stays whole when cooked")
            << 0 << 0.0 << 8.0 << 1.0 << 4.0 << true << 7 << 3 << 10.0
            << ValueList{ { 3, 10 }, { 4, 13 }, { 2, 7 } };
    QTest::newRow("no increment: the value alone")
            << 2 << 0.0 << 10.0 << nan << 3.0 << false << 1 << 0 << 3.0
            << ValueList{ { 0, 3 } };
    // Nothing fits below -2, but the rows above still run through the minimum: -2, -1, 0, 1, 2, 3.
    QTest::newRow("value below its minimum")
            << 0 << 0.0 << 3.0 << 1.0 << -2.0 << false << 6 << 0 << -2.0
            << ValueList{ { 0, -2 }, { 5, 3 } };
}

void FactValueSliderListModelTest::window()
{
    QFETCH(int, decimals);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, increment);
    QFETCH(double, value);
    QFETCH(bool, scaled);
    QFETCH(int, rows);
    QFETCH(int, valueRow);
    QFETCH(double, atPrecision);
    QFETCH(ValueList, values);

    Fact fact(1, QStringLiteral("SLIDE"), FactMetaData::valueTypeDouble);
    FactMetaData* metaData = fact.metaData();
    if (scaled) {
        metaData->setTranslators(timesTwoAndAHalf, byTwoAndAHalf);
    }
    metaData->setDecimalPlaces(decimals);
    metaData->setRawMin(min);
    metaData->setRawMax(max);
    metaData->setRawIncrement(increment);
    fact.setRawValue(value);

    FactValueSliderListModel model(fact);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy precisionSpy(&model, &FactValueSliderListModel::initialValueAtPrecisionChanged);
    QCOMPARE(model.rowCount(), 0);

    QCOMPARE(model.resetInitialValue(), valueRow);
    QCOMPARE(model.rowCount(), rows);
    QCOMPARE(precisionSpy.count(), 1);
    QCOMPARE(model.initialValueAtPrecision(), atPrecision);
    for (const auto& rowValue : values) {
        // QCOMPARE on doubles is relative: an expected 0 is matched by nothing but 0, so a
        // leftover rounding error would fail here.
        QCOMPARE(model.valueAtModelIndex(rowValue.first), rowValue.second);
        QCOMPARE(model.data(model.index(rowValue.first), FactValueSliderListModel::ValueRole).toDouble(), rowValue.second);
        QCOMPARE(model.valueIndexAtModelIndex(rowValue.first), rowValue.first);
    }
}

void FactValueSliderListModelTest::signReversingUnits()
{
    // Gimbal degrees turn a raw step of 1 into a cooked step of -1 and the raw
    // range -90..0 into 0..90: the window must still span the cooked range.
    Fact fact(1, QStringLiteral("GIMBAL"), FactMetaData::valueTypeDouble);
    FactMetaData* metaData = fact.metaData();
    metaData->setRawUnits(QStringLiteral("gimbal-degrees"));
    metaData->setDecimalPlaces(0);
    metaData->setRawMin(-90.0);
    metaData->setRawMax(0.0);
    metaData->setRawIncrement(1.0);
    fact.setRawValue(-30.0);

    FactValueSliderListModel model(fact);
    QCOMPARE(model.resetInitialValue(), 30);
    QCOMPARE(model.rowCount(), 91);
    QCOMPARE(model.valueAtModelIndex(0), 0.0);
    QCOMPARE(model.valueAtModelIndex(30), 30.0);
    QCOMPARE(model.valueAtModelIndex(31), 31.0);
    QCOMPARE(model.valueAtModelIndex(90), 90.0);
}

void FactValueSliderListModelTest::resetRebuildsRows()
{
    Fact fact(1, QStringLiteral("SLIDE"), FactMetaData::valueTypeDouble);
    fact.metaData()->setDecimalPlaces(0);
    fact.metaData()->setRawMin(0.0);
    fact.metaData()->setRawMax(10.0);
    fact.metaData()->setRawIncrement(1);
    fact.setRawValue(5);

    FactValueSliderListModel model(fact);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.resetInitialValue(), 5);

    // The window does not follow the fact until it is reset.
    fact.setRawValue(9);
    QCOMPARE(model.valueAtModelIndex(5), 5.0);

    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QCOMPARE(model.resetInitialValue(), 9);
    // One removal and one insertion show that the rows are replaced as a block. The count stays 11
    // while the value's row moves from 5 to 9.
    QCOMPARE(removed.count(), 1);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(model.rowCount(), 11);
    QCOMPARE(model.valueAtModelIndex(9), 9.0);
    QCOMPARE(model.valueAtModelIndex(10), 10.0);
}

void FactValueSliderListModelTest::rowsOutsideWindow()
{
    Fact fact(1, QStringLiteral("SLIDE"), FactMetaData::valueTypeDouble);
    fact.metaData()->setRawMin(0.0);
    fact.metaData()->setRawMax(2.0);
    fact.metaData()->setRawIncrement(1);
    fact.setRawValue(1);

    FactValueSliderListModel model(fact);
    model.resetInitialValue();
    QCOMPARE(model.rowCount(), 3);
    // A row past either end reads as 0, which is also the genuine value of row 0, so a caller
    // cannot tell a bad row from the result.
    QCOMPARE(model.valueAtModelIndex(3), 0.0);
    QCOMPARE(model.valueAtModelIndex(-1), 0.0);
    QCOMPARE(model.valueIndexAtModelIndex(3), 0);
    QVERIFY(!model.data(model.index(0), Qt::DisplayRole).isValid());

    const QHash<int, QByteArray> roles = model.roleNames();
    QCOMPARE(roles.value(256), QByteArray("value"));
    QCOMPARE(roles.value(257), QByteArray("valueIndex"));
}

void FactValueSliderListModelTest::factOwnsItsModel()
{
    Fact fact(1, QStringLiteral("SLIDE"), FactMetaData::valueTypeDouble);
    FactValueSliderListModel* model = fact.valueSliderModel();
    QVERIFY(model);
    QCOMPARE(fact.valueSliderModel(), model);
    QCOMPARE(model->parent(), &fact);
    // With C++ ownership the QML garbage collector leaves the model alone; the fact, as its
    // parent, deletes it.
    QCOMPARE(QQmlEngine::objectOwnership(model), QQmlEngine::CppOwnership);

    FactValueSliderListModel* fromQml = nullptr;
    // QML calls through the meta-object as well, so this fails if the method is not invokable.
    QVERIFY(QMetaObject::invokeMethod(&fact, "valueSliderModel", Q_RETURN_ARG(FactValueSliderListModel*, fromQml)));
    QCOMPARE(fromQml, model);
}

QTEST_GUILESS_MAIN(FactValueSliderListModelTest)
#include "FactValueSliderListModelTest.moc"
