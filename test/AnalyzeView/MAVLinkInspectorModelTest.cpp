// The MAVLink inspector's model and charts on packets made by the test:
// decoding through the message table, counting and rates, the order and
// selection of a system's messages, and the charts' points and ranges.

#include "MAVLinkChartController.h"
#include "MAVLinkInspectorController.h"
#include "MavlinkCodec.h"
#include "QmlObjectListModel.h"
#include "VntMAVLinkInspectorModel.h"
#include "VntMavlink.h"

#include <QtCharts/QLineSeries>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

mavlink_message_t packet(uint32_t msgid, const QByteArray& payload, uint8_t seq = 0, uint8_t sysid = 1, uint8_t compid = 1)
{
    mavlink_message_t m;
    std::memset(&m, 0, sizeof(m));
    m.msgid  = msgid;
    m.seq    = seq;
    m.sysid  = sysid;
    m.compid = compid;
    m.len    = uint8_t(payload.size());
    std::memcpy(_MAV_PAYLOAD_NON_CONST(&m), payload.constData(), size_t(payload.size()));
    return m;
}

const mavlink_message_info_t* info(uint32_t msgid) { return mavlink_get_message_info_by_id(msgid); }

int fieldIndex(uint32_t msgid, const char* name)
{
    const mavlink_message_info_t* i = info(msgid);
    for (unsigned k = 0; i && k < i->num_fields; ++k) {
        if (qstrcmp(i->fields[k].name, name) == 0) {
            return int(k);
        }
    }
    return -1;
}

// The first message (id, field index) with a field of this type that is (or
// is not) an array.
QPair<uint32_t, int> findField(int type, bool array)
{
    size_t count = 0;
    const mavlink_message_info_t* infos = mavlink_get_message_infos(&count);
    for (size_t m = 0; m < count; ++m) {
        for (unsigned k = 0; k < infos[m].num_fields; ++k) {
            if (infos[m].fields[k].type == type && (infos[m].fields[k].array_length > 0) == array) {
                return { infos[m].msgid, int(k) };
            }
        }
    }
    return { 0, -1 };
}

// A payload of the message's full length with bytes written at a field.
QByteArray payloadWith(uint32_t msgid, int field, const QByteArray& bytes)
{
    const mavlink_message_info_t* i = info(msgid);
    unsigned length = 0;
    for (unsigned k = 0; k < i->num_fields; ++k) {
        const auto& f = i->fields[k];
        const unsigned size = f.type <= 2 ? 1 : f.type <= 4 ? 2 : (f.type <= 6 || f.type == 9) ? 4 : 8;
        length = qMax(length, f.wire_offset + size * qMax(1u, f.array_length));
    }
    QByteArray payload(int(length), '\0');
    payload.replace(int(i->fields[field].wire_offset), bytes.size(), bytes);
    return payload;
}

template <typename T>
QByteArray bytesOf(std::initializer_list<T> values)
{
    QByteArray b;
    for (T v : values) {
        b.append(reinterpret_cast<const char*>(&v), sizeof(T));
    }
    return b;
}

VntMAVLinkMessageField* field(VntMAVLinkMessage* message, int index)
{
    return message->fields()->value<VntMAVLinkMessageField*>(index);
}

} // namespace

class MAVLinkInspectorModelTest : public QObject
{
    Q_OBJECT

private slots:
    void decoding_data()
    {
        QTest::addColumn<uint>("msgid");
        QTest::addColumn<int>("field");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("number");
        QTest::addColumn<bool>("selectable");

        const auto int16Array = findField(MAVLINK_TYPE_INT16_T, true);
        const int n16 = int(info(int16Array.first)->fields[int16Array.second].array_length);
        QString expected16 = "-1, 2";
        for (int k = 2; k < n16; ++k) {
            expected16 += ", 0";
        }
        QTest::newRow("int16 array") << uint(int16Array.first) << int16Array.second << bytesOf<int16_t>({ -1, 2 }) << expected16 << -1.0 << true;

        const auto floatField = findField(MAVLINK_TYPE_FLOAT, false);
        QTest::newRow("float 1/3") << uint(floatField.first) << floatField.second << bytesOf<float>({ 1.0f / 3 }) << "0.333333" << double(1.0f / 3) << true;
        const auto doubleField = findField(MAVLINK_TYPE_DOUBLE, false);
        if (doubleField.second >= 0) {
            QTest::newRow("double 12345678.9") << uint(doubleField.first) << doubleField.second << bytesOf<double>({ 12345678.9 }) << "1.23457e+07" << 12345678.9 << true;
        }

        const auto u64 = qMakePair(uint32_t(24), fieldIndex(24, "time_usec"));  // GPS_RAW_INT
        QTest::newRow("uint64 above int64") << 24u << u64.second << bytesOf<quint64>({ 18446744073709551615ULL })
                                            << "18446744073709551615" << 18446744073709551615.0 << true;
        const auto i8 = findField(MAVLINK_TYPE_INT8_T, false);
        QTest::newRow("int8 -5") << uint(i8.first) << i8.second << bytesOf<int8_t>({ -5 }) << "-5" << -5.0 << true;

        QTest::newRow("char[50] full") << 253u << fieldIndex(253, "text") << QByteArray(50, 'a') << QString(49, 'a') << 0.0 << false;
        QTest::newRow("time_boot_ms") << 2u << fieldIndex(2, "time_boot_ms") << bytesOf<uint32_t>({ 3723000 }) << "01:02:03" << 3723000.0 << true;
        QTest::newRow("time_unix_usec 0") << 2u << fieldIndex(2, "time_unix_usec") << bytesOf<quint64>({ 0 }) << "1970 01 01 00:00:00" << 0.0 << true;
    }

    void decoding()
    {
        QFETCH(uint, msgid);
        QFETCH(int, field);
        QFETCH(QByteArray, bytes);
        QVERIFY(field >= 0);

        MAVLinkInspectorController controller;
        auto* message = new VntMAVLinkMessage(&controller, packet(msgid, payloadWith(msgid, field, bytes)));
        QCOMPARE(message->fields()->count(), int(info(msgid)->num_fields));
        QCOMPARE(::field(message, field)->value(), QString());  // not decoded until selected
        message->setSelected(true);
        VntMAVLinkMessageField* f = ::field(message, field);
        QTEST(f->value(), "text");
        QTEST(f->selectable(), "selectable");

        // The number goes to the plot: attach the field and read its point.
        MAVLinkChartController* chart = controller.createChart();
        QtCharts::QLineSeries series;
        chart->addSeries(f, &series);
        message->update(packet(msgid, payloadWith(msgid, field, bytes), 1));
        QCOMPARE(f->points().count(), 1);
        QTEST(f->points().first().y(), "number");
        delete message;
        QVERIFY(chart->chartFields().isEmpty());
    }

    // A MAVLink 2 sender trims trailing zeros: a shorter packet after a
    // longer one decodes its missing bytes as zero.
    void trimmedPacket()
    {
        MAVLinkInspectorController controller;
        const int timeIndex = fieldIndex(2, "time_boot_ms");
        VntMAVLinkMessage message(&controller, packet(2, payloadWith(2, timeIndex, bytesOf<uint32_t>({ 3723000 }))));
        message.setSelected(true);
        QCOMPARE(field(&message, timeIndex)->value(), QStringLiteral("01:02:03"));
        // Eight bytes only (time_unix_usec); garbage lies where time_boot_ms was.
        mavlink_message_t trimmed = packet(2, payloadWith(2, timeIndex, bytesOf<uint32_t>({ 99999999 })), 1);
        trimmed.len = 8;
        message.update(trimmed);
        QCOMPARE(field(&message, timeIndex)->value(), QStringLiteral("00:00:00"));
    }

    void unknownMessage()
    {
        MAVLinkInspectorController controller;
        QTest::ignoreMessage(QtWarningMsg, "VntMAVLinkMessage NULL msgInfo msgid(208)");
        VntMAVLinkMessage message(&controller, packet(208, QByteArray(10, 'x')));
        QCOMPARE(message.name(), QString());
        QCOMPARE(message.fields()->count(), 0);
        QTest::ignoreMessage(QtWarningMsg, "VntMAVLinkMessage::update NULL msgInfo msgid(208)");
        message.setSelected(true);
    }

    void countingAndRate()
    {
        MAVLinkInspectorController controller;
        VntMAVLinkMessage message(&controller, packet(0, QByteArray(9, '\0'), 5));
        QCOMPARE(message.count(), quint64(1));
        message.updateFrequency();
        QCOMPARE(message.messageHz(), 0.8);

        // The creating packet leaves the last sequence at 0.
        message.update(packet(0, QByteArray(9, '\0'), 0));
        QCOMPARE(message.count(), quint64(1));
        message.update(packet(0, QByteArray(9, '\0'), 1));
        message.update(packet(0, QByteArray(9, '\0'), 1));  // a repeat is not counted
        message.update(packet(0, QByteArray(9, '\0'), 2));
        QCOMPARE(message.count(), quint64(3));
        message.updateFrequency();
        QCOMPARE(message.messageHz(), 0.8 * 2 + 0.2 * 0.8);
        message.updateFrequency();
        QCOMPARE(message.messageHz(), 0.2 * (0.8 * 2 + 0.2 * 0.8));
    }

    // Packets through the controller: systems, sorting, selection, components.
    void systemRules()
    {
        MAVLinkInspectorController controller;
        QSignalSpy active(&controller, &MAVLinkInspectorController::activeSystemChanged);
        auto receive = [&](uint32_t msgid, uint8_t sysid, uint8_t compid, uint8_t seq = 0) {
            QVERIFY(QMetaObject::invokeMethod(&controller, "_receiveMessage", Q_ARG(LinkInterface*, nullptr),
                                              Q_ARG(mavlink_message_t, packet(msgid, QByteArray(20, '\0'), seq, sysid, compid))));
        };
        receive(30, 1, 1);   // ATTITUDE
        QCOMPARE(controller.systemNames(), QStringList{ "System 1" });
        VntMAVLinkSystem* system = controller.activeSystem();
        QVERIFY(system);
        QCOMPARE(active.count(), 1);
        receive(30, 2, 1);   // a second system does not become active
        QCOMPARE(controller.activeSystem(), system);
        QCOMPARE(controller.systemNames(), (QStringList{ "System 1", "System 2" }));

        // The first message is selected and decoded; later ones sort by name
        // and keep the selection on the same message.
        auto* attitude = system->messages()->value<VntMAVLinkMessage*>(0);
        QVERIFY(attitude->selected());
        receive(0, 1, 1);    // HEARTBEAT sorts after ATTITUDE
        receive(1, 1, 1);    // SYS_STATUS
        receive(24, 1, 200); // GPS_RAW_INT from another component
        QStringList names;
        for (QObject* m : system->messages()->objectList()) {
            names << static_cast<VntMAVLinkMessage*>(m)->name();
        }
        QCOMPARE(names, (QStringList{ "ATTITUDE", "GPS_RAW_INT", "HEARTBEAT", "SYS_STATUS" }));
        QCOMPARE(system->selected(), 0);
        QCOMPARE(system->compIDs(), (QList<int>{ 1, 200 }));
        QCOMPARE(system->compIDsStr(), (QStringList{ "Comp All", "Comp 1", "Comp 200" }));

        auto* heartbeat = system->messages()->value<VntMAVLinkMessage*>(2);
        QCOMPARE(field(heartbeat, 0)->value(), QString());
        system->setSelected(2);
        QVERIFY(heartbeat->selected() && !attitude->selected());
        QVERIFY(!field(heartbeat, 0)->value().isEmpty());
        system->setSelected(5);  // beyond the list: nothing changes
        QCOMPARE(system->selected(), 2);

        // Later packets of an entry update it; a new (id, component) adds one.
        receive(0, 1, 1, 7);
        QCOMPARE(heartbeat->count(), quint64(2));
        QCOMPARE(system->messages()->count(), 4);

        controller.setActiveSystem(9);
        QCOMPARE(controller.activeSystem(), nullptr);
        controller.setActiveSystem(2);
        QCOMPARE(controller.activeSystem()->id(), quint8(2));
    }

    void chartRules()
    {
        MAVLinkInspectorController controller;
        QCOMPARE(controller.timeScales(), (QStringList{ "5 Sec", "10 Sec", "30 Sec", "60 Sec" }));
        QCOMPARE(controller.rangeList(), (QStringList{ "Auto", "10,000", "1,000", "100", "10", "1", "0.1", "0.01", "0.001", "0.0001" }));

        MAVLinkChartController* first = controller.createChart();
        MAVLinkChartController* chart = controller.createChart();
        QCOMPARE(first->chartIndex(), 0);
        QCOMPARE(chart->chartIndex(), 1);
        QCOMPARE(chart->rangeYMin(), 0.0);
        QCOMPARE(chart->rangeYMax(), 1.0);
        QCOMPARE(chart->rangeXMin().msecsTo(chart->rangeXMax()), qint64(5000));

        chart->setRangeXIndex(2);
        QCOMPARE(chart->rangeXMin().msecsTo(chart->rangeXMax()), qint64(30000));
        const QDateTime before = chart->rangeXMax();
        chart->setRangeXIndex(9);  // beyond the list: the window stays
        QCOMPARE(chart->rangeXMax(), before);

        chart->setRangeYIndex(3);
        QCOMPARE(chart->rangeYMin(), -100.0);
        QCOMPARE(chart->rangeYMax(), 100.0);
        chart->setRangeYIndex(0);
        QCOMPARE(chart->rangeYMin(), -100.0);
        chart->setRangeYIndex(10);
        QCOMPARE(chart->rangeYIndex(), 0u);

        // A plotted field: added twice leaves one entry; points are a ring of
        // 3000; the automatic range follows the values.
        const int roll = fieldIndex(30, "roll");
        VntMAVLinkMessage attitude(&controller, packet(30, QByteArray(28, '\0')));
        VntMAVLinkMessageField* f = field(&attitude, roll);
        QtCharts::QLineSeries series;
        QSignalSpy fieldsChanged(chart, &MAVLinkChartController::chartFieldsChanged);
        chart->addSeries(f, &series);
        chart->addSeries(f, &series);
        QCOMPARE(chart->chartFields().count(), 1);
        QCOMPARE(fieldsChanged.count(), 1);
        QVERIFY(attitude.fieldSelected());
        QVERIFY(chart->refreshing());
        QCOMPARE(f->chartIndex(), 1);

        for (int i = 0; i < VntMAVLinkMessageField::maxPoints + 1; ++i) {
            f->updateValue(QString::number(i), i - 1000);
        }
        QCOMPARE(f->points().count(), 3000);
        QCOMPARE(f->points().first().y(), 3000.0 - 1000);  // the 3001st replaced the first
        QCOMPARE(chart->rangeYMin(), -999.0);
        QCOMPARE(chart->rangeYMax(), 2000.0);
        f->updateSeries();
        QCOMPARE(series.count(), 3000);
        QCOMPARE(series.at(0).y(), -999.0);     // oldest first
        QCOMPARE(series.at(2999).y(), 2000.0);

        chart->delSeries(f);
        QCOMPARE(series.count(), 0);
        QVERIFY(f->points().isEmpty());
        QVERIFY(!attitude.fieldSelected());
        QVERIFY(!chart->refreshing());

        // deleteChart of a chart not in the list still says so.
        QSignalSpy charts(&controller, &MAVLinkInspectorController::chartsChanged);
        MAVLinkChartController stray(&controller, 7);
        controller.deleteChart(&stray);
        QCOMPARE(charts.count(), 1);
        controller.deleteChart(chart);
        QCOMPARE(controller.charts()->count(), 1);
    }

    // A fixed range leaves the Y axis alone; a chart deleted with a field on
    // it lets go of the field.
    void fixedRangeAndChartDeletion()
    {
        MAVLinkInspectorController controller;
        MAVLinkChartController* chart = controller.createChart();
        chart->setRangeYIndex(4);
        VntMAVLinkMessage attitude(&controller, packet(30, QByteArray(28, '\0')));
        VntMAVLinkMessageField* f = field(&attitude, fieldIndex(30, "pitch"));
        QtCharts::QLineSeries series;
        chart->addSeries(f, &series);
        f->updateValue("500", 500);
        QCOMPARE(chart->rangeYMax(), 10.0);
        controller.deleteChart(chart);
        QCOMPARE(f->chart(), nullptr);
        QCOMPARE(f->series(), nullptr);
        QVERIFY(!attitude.fieldSelected());

        // A message deleted while one of its fields is listed on two charts
        // (plotted on the first): neither chart keeps the field.
        MAVLinkChartController* first = controller.createChart();
        MAVLinkChartController* other = controller.createChart();
        auto* gone = new VntMAVLinkMessage(&controller, packet(30, QByteArray(28, '\0')));
        QtCharts::QLineSeries s1, s2;
        first->addSeries(field(gone, 1), &s1);
        other->addSeries(field(gone, 1), &s2);
        QCOMPARE(other->chartFields().count(), 1);
        delete gone;
        QVERIFY(first->chartFields().isEmpty());
        QVERIFY(other->chartFields().isEmpty());
        QVERIFY(!other->refreshing());
    }

    // Charts plotted at different moments still refresh on one beat (one
    // frame of the window for both): each refresh of one chart has a
    // refresh of the other at the same time.
    void chartsShareTheirBeat()
    {
        MAVLinkInspectorController controller;
        MAVLinkChartController* first = controller.createChart();
        MAVLinkChartController* second = controller.createChart();
        VntMAVLinkMessage attitude(&controller, packet(30, QByteArray(28, '\0')));
        QtCharts::QLineSeries s1, s2;
        QList<double> firstAt, secondAt;
        connect(first, &MAVLinkChartController::rangeXMaxChanged, this, [&]() { firstAt.append(first->windowMaxMsecs()); });
        connect(second, &MAVLinkChartController::rangeXMaxChanged, this, [&]() { secondAt.append(second->windowMaxMsecs()); });
        first->addSeries(field(&attitude, fieldIndex(30, "roll")), &s1);
        QTest::qWait(MAVLinkChartController::refreshMsecs / 2);
        second->addSeries(field(&attitude, fieldIndex(30, "pitch")), &s2);
        QTRY_VERIFY(firstAt.count() >= 8 && secondAt.count() >= 6);
        first->delSeries(field(&attitude, fieldIndex(30, "roll")));
        second->delSeries(field(&attitude, fieldIndex(30, "pitch")));
        // Both fire in one pass of the event loop; a quarter interval leaves
        // room for a loaded machine and still tells the beats apart.
        const double near = MAVLinkChartController::refreshMsecs / 4.0;
        int shared = 0;
        for (double t : qAsConst(secondAt)) {
            shared += std::any_of(firstAt.begin(), firstAt.end(), [t, near](double f) { return std::fabs(f - t) <= near; }) ? 1 : 0;
        }
        QVERIFY2(shared >= secondAt.count() - 1, qPrintable(QStringLiteral("%1 of %2 refreshes on the common beat").arg(shared).arg(secondAt.count())));
    }
};

QTEST_MAIN(MAVLinkInspectorModelTest)
#include "MAVLinkInspectorModelTest.moc"
