// The generated tables against the published values (message_table.csv) and
// the vendor's rows.

#include "VntMavlink.h"

#include <QFile>
#include <QSet>
#include <QTest>

namespace {

// Pins the parser's entry table, the inspector's field table and the generated constants to known
// numbers, so that a regenerated header that shifts an id, length, offset or checksum seed fails
// here. CSV rows are parsed afresh for each test that needs them and serve as the reference for
// published messages; hard-coded rows and small override maps cover where the vendor's definitions
// differ. The tests only read the tables and share no state, so they can run in any order. Lengths
// are checked twice, because the parser's maximum and the record's size differ for some messages.
struct CsvRow {
    uint32_t id;
    QByteArray name;
    int crcExtra, minLen, maxLen, targetSystem, targetComponent;
};

// Returns an empty list when the file can't be opened; the tests then fail on their row count, id
// set or name comparisons instead of passing with nothing checked.
QVector<CsvRow> readCsv()
{
    QVector<CsvRow> rows;
    // The build has to define the macro as a string literal, since QStringLiteral works on
    // literals only.
    QFile file(QStringLiteral(VNT_MAVLINK_TABLE_CSV));
    if (!file.open(QIODevice::ReadOnly)) {
        return rows;
    }
    file.readLine(); // column names
    while (!file.atEnd()) {
        // A plain split with no quoting, so a comma inside a column would give more than seven
        // parts and the row would be dropped by the size check below.
        const QList<QByteArray> c = file.readLine().trimmed().split(',');
        if (c.size() == 7) {
            // toInt() gives 0 for text it can't parse, so an absent target offset has to be
            // written as -1 in the file; an empty column would read as offset 0.
            rows.append({c[0].toUInt(), c[1], c[2].toInt(), c[3].toInt(), c[4].toInt(), c[5].toInt(), c[6].toInt()});
        }
    }
    return rows;
}

// Bytes a field takes on the wire. An array_length of 0 marks a scalar and counts as one element,
// so a uint32 gives 4 and a char array of 50 gives 50.
unsigned fieldSize(const mavlink_field_info_t& f)
{
    // Indexed by the MAVLINK_TYPE_ values in their enum order, from char (0) to double (10). The
    // order must follow that enum, or the offsets summed in infoTable() go wrong.
    static const unsigned sizes[] = {1, 1, 1, 2, 2, 4, 4, 8, 8, 4, 8};
    return sizes[f.type] * (f.array_length ? f.array_length : 1);
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the rows for
// the slot of the same name, which then runs once per row.
class MavlinkTablesTest : public QObject
{
    Q_OBJECT

private slots:
    void publishedRowsMatchDefinitions();
    void entryTableShape();
    void vendorRows_data();
    void vendorRows();
    void infoTable();
    void vendorFieldsInInfoTable_data();
    void vendorFieldsInInfoTable();
    void generatedConstants();
};

// Checks one direction only, that each published row has a matching entry; entryTableShape() rules
// out extra entries.
void MavlinkTablesTest::publishedRowsMatchDefinitions()
{
    const QVector<CsvRow> rows = readCsv();
    QCOMPARE(rows.size(), 282);
    // The vendor's fields lengthen two published messages in the parser table.
    const QHash<uint32_t, int> vendorMax = {{26, 26}, {42, 38}};
    for (const CsvRow& r : rows) {
        const mavlink_msg_entry_t* e = mavlink_get_msg_entry(r.id);
        QVERIFY2(e, r.name.constData());
        QCOMPARE(int(e->crc_extra), r.crcExtra);
        QCOMPARE(int(e->min_msg_len), r.minLen);
        // The override wins over the CSV maximum. For id 42 the last vendor field, radius, starts
        // at 34 and is a 4-byte float, which gives 38.
        QCOMPARE(int(e->max_msg_len), vendorMax.value(r.id, r.maxLen));
        const bool hasSys = e->flags & MAV_MSG_ENTRY_FLAG_HAVE_TARGET_SYSTEM;
        const bool hasComp = e->flags & MAV_MSG_ENTRY_FLAG_HAVE_TARGET_COMPONENT;
        // The offset means something only when its flag is set, so a clear flag is mapped to the
        // -1 that the CSV uses for no target.
        QCOMPARE(hasSys ? int(e->target_system_ofs) : -1, r.targetSystem);
        QCOMPARE(hasComp ? int(e->target_component_ofs) : -1, r.targetComponent);
    }
}

void MavlinkTablesTest::entryTableShape()
{
    size_t count = 0;
    const mavlink_msg_entry_t* entries = mavlink_get_msg_entries(&count);
    // 282 published messages plus the six vendor ids listed below.
    QCOMPARE(count, size_t(288));
    QSet<uint32_t> ids;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) {
            // Strictly ascending, which also rules out duplicate ids.
            QVERIFY(entries[i - 1].msgid < entries[i].msgid);
        }
        // Compares addresses, not contents: the lookup must return the element of this very table.
        QCOMPARE(mavlink_get_msg_entry(entries[i].msgid), &entries[i]);
        ids.insert(entries[i].msgid);
    }
    QSet<uint32_t> expected = {206, 208, 209, 227, 272, 500};
    for (const CsvRow& r : readCsv()) {
        expected.insert(r.id);
    }
    QCOMPARE(ids, expected);

    // Not in the table: checked with CRC extra 0 like every unknown id.
    for (uint32_t id : {3u, 414u, 415u, 511u, 512u, 9001u, 0xFFFFFFu, 0x1000000u}) {
        // 0xFFFFFF is the largest id that fits the 24-bit field of a MAVLink 2 frame. 0x1000000 is
        // one past it, and a lookup that kept only the low 24 bits would wrongly find id 0,
        // HEARTBEAT.
        QVERIFY2(!mavlink_get_msg_entry(id), qPrintable(QString::number(id)));
    }
}

// In the flags column 1 stands for a target system, 2 for a target component and 3 for both; -1
// marks an offset whose flag is clear. Lengths are the parser's, so SYS_STATUS has 31 here
// although its record is 55 bytes long.
void MavlinkTablesTest::vendorRows_data()
{
    QTest::addColumn<uint32_t>("id");
    QTest::addColumn<int>("crcExtra");
    QTest::addColumn<int>("minLen");
    QTest::addColumn<int>("maxLen");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("targetSystem");
    QTest::addColumn<int>("targetComponent");

    QTest::newRow("SYS_STATUS") << 1u << 124 << 31 << 31 << 0 << -1 << -1;
    QTest::newRow("SCALED_IMU") << 26u << 170 << 22 << 26 << 0 << -1 << -1;
    QTest::newRow("MISSION_CURRENT") << 42u << 28 << 2 << 38 << 0 << -1 << -1;
    QTest::newRow("MANUAL_CONTROL") << 69u << 243 << 11 << 11 << 1 << 10 << -1;
    QTest::newRow("FOLLOW_TARGET") << 144u << 127 << 93 << 93 << 0 << -1 << -1;
    QTest::newRow("MORVIKPOSSENSOR_INFO") << 206u << 232 << 84 << 120 << 0 << -1 << -1;
    QTest::newRow("MORVIK_MSG_208") << 208u << 49 << 34 << 34 << 3 << 12 << 13;
    QTest::newRow("MORVIK_MSG_209") << 209u << 47 << 53 << 69 << 3 << 48 << 49;
    QTest::newRow("MORVIK_POS_SENSOR_INFO_SHORT") << 227u << 216 << 56 << 56 << 0 << -1 << -1;
    QTest::newRow("MORVIK_GIMBAL_CAMERA_STATE") << 272u << 239 << 66 << 66 << 0 << -1 << -1;
    QTest::newRow("MORVIK_DEVICE_DATA") << 500u << 243 << 48 << 48 << 3 << 3 << 4;
}

// QTEST compares with the named column of the current row and needs exactly the column's type,
// hence the casts to int.
void MavlinkTablesTest::vendorRows()
{
    QFETCH(uint32_t, id);
    const mavlink_msg_entry_t* e = mavlink_get_msg_entry(id);
    QVERIFY(e);
    QTEST(int(e->crc_extra), "crcExtra");
    QTEST(int(e->min_msg_len), "minLen");
    QTEST(int(e->max_msg_len), "maxLen");
    QTEST(int(e->flags), "flags");
    QTEST((e->flags & 1) ? int(e->target_system_ofs) : -1, "targetSystem");
    QTEST((e->flags & 2) ? int(e->target_component_ofs) : -1, "targetComponent");
}

// Checks that the field lists are sorted by id, can be found by id and by name, and describe
// records without gaps.
void MavlinkTablesTest::infoTable()
{
    size_t count = 0;
    const mavlink_message_info_t* infos = mavlink_get_message_infos(&count);
    QCOMPARE(count, size_t(282));

    QHash<uint32_t, QByteArray> names;
    for (const CsvRow& r : readCsv()) {
        names.insert(r.id, r.name);
    }
    // The parser keeps the published maximum of these three; their records
    // (and so the field lists) carry the vendor's fields too.
    const QHash<uint32_t, unsigned> recordLen = {{1, 55}, {69, 26}, {144, 97}};
    for (size_t i = 0; i < count; ++i) {
        const mavlink_message_info_t& info = infos[i];
        if (i > 0) {
            QVERIFY(infos[i - 1].msgid < info.msgid);
        }
        // An id missing from the CSV yields an empty name here, so an unpublished message in this
        // table fails the comparison.
        QCOMPARE(QByteArray(info.name), names.value(info.msgid));
        QCOMPARE(mavlink_get_message_info_by_id(info.msgid), &info);
        QCOMPARE(mavlink_get_message_info_by_name(info.name), &info);
        QVERIFY(info.num_fields > 0 && info.num_fields <= MAVLINK_MAX_FIELDS);
        // Running sum of field sizes. In HEARTBEAT the 4-byte custom_mode sits at 0, so the next
        // field must start at 4, and five single bytes bring the total to 9.
        unsigned offset = 0;
        for (unsigned f = 0; f < info.num_fields; ++f) {
            QCOMPARE(info.fields[f].wire_offset, offset);
            // Equal wire and structure offsets mean the record has the payload's layout, with no
            // padding between fields.
            QCOMPARE(info.fields[f].structure_offset, offset);
            offset += fieldSize(info.fields[f]);
        }
        const mavlink_msg_entry_t* e = mavlink_get_msg_entry(info.msgid);
        QVERIFY(e);
        // After the loop the sum is the whole record length, normally the parser's maximum; the
        // three overrides apply where the record is longer.
        QCOMPARE(offset, recordLen.value(info.msgid, e->max_msg_len));
    }
    // Id 206 has a parser entry but no field list, so callers can't take one as proof of the
    // other.
    QVERIFY(!mavlink_get_message_info_by_id(206));
    QVERIFY(!mavlink_get_message_info_by_name("NO_SUCH_MESSAGE"));
    QVERIFY(!mavlink_get_message_info_by_name(nullptr));

    const mavlink_message_info_t* hb = mavlink_get_message_info_by_name("HEARTBEAT");
    QVERIFY(hb);
    QCOMPARE(hb->num_fields, 6u);
    QCOMPARE(QByteArray(hb->fields[0].name), QByteArray("custom_mode"));
    QCOMPARE(hb->fields[0].type, MAVLINK_TYPE_UINT32_T);
    const mavlink_message_info_t* text = mavlink_get_message_info_by_id(MAVLINK_MSG_ID_STATUSTEXT);
    QVERIFY(text);
    QCOMPARE(QByteArray(text->fields[1].name), QByteArray("text"));
    QCOMPARE(text->fields[1].type, MAVLINK_TYPE_CHAR);
    QCOMPARE(text->fields[1].array_length, 50u);
}

// Offsets count from the start of the record. The last field of a message ends at its record
// length: IMU_Aflags at 53 plus 2 bytes gives the 55 of SYS_STATUS.
void MavlinkTablesTest::vendorFieldsInInfoTable_data()
{
    QTest::addColumn<uint32_t>("id");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("type");

    QTest::newRow("present_extended") << 1u << QByteArray("onboard_control_sensors_present_extended") << 31 << int(MAVLINK_TYPE_UINT32_T);
    QTest::newRow("enabled_extended") << 1u << QByteArray("onboard_control_sensors_enabled_extended") << 35 << int(MAVLINK_TYPE_UINT32_T);
    QTest::newRow("pos_Cflags") << 1u << QByteArray("pos_Cflags") << 43 << int(MAVLINK_TYPE_UINT32_T);
    QTest::newRow("pos_Aflags") << 1u << QByteArray("pos_Aflags") << 47 << int(MAVLINK_TYPE_UINT32_T);
    QTest::newRow("IMU_Cflags") << 1u << QByteArray("IMU_Cflags") << 51 << int(MAVLINK_TYPE_UINT16_T);
    QTest::newRow("IMU_Aflags") << 1u << QByteArray("IMU_Aflags") << 53 << int(MAVLINK_TYPE_UINT16_T);
    QTest::newRow("daoYaw") << 26u << QByteArray("daoYaw") << 24 << int(MAVLINK_TYPE_INT16_T);
    QTest::newRow("resumeSeq") << 42u << QByteArray("resumeSeq") << 2 << int(MAVLINK_TYPE_UINT16_T);
    QTest::newRow("heading") << 42u << QByteArray("heading") << 6 << int(MAVLINK_TYPE_FLOAT);
    QTest::newRow("radius") << 42u << QByteArray("radius") << 34 << int(MAVLINK_TYPE_FLOAT);
    QTest::newRow("buttons2") << 69u << QByteArray("buttons2") << 11 << int(MAVLINK_TYPE_UINT16_T);
    QTest::newRow("enabled_extensions") << 69u << QByteArray("enabled_extensions") << 13 << int(MAVLINK_TYPE_UINT8_T);
    QTest::newRow("extendedAxis1") << 69u << QByteArray("extendedAxis1") << 18 << int(MAVLINK_TYPE_INT16_T);
    QTest::newRow("extendedAxis4") << 69u << QByteArray("extendedAxis4") << 24 << int(MAVLINK_TYPE_INT16_T);
    QTest::newRow("yaw") << 144u << QByteArray("yaw") << 93 << int(MAVLINK_TYPE_FLOAT);
}

void MavlinkTablesTest::vendorFieldsInInfoTable()
{
    QFETCH(uint32_t, id);
    QFETCH(QByteArray, field);
    const mavlink_message_info_t* info = mavlink_get_message_info_by_id(id);
    QVERIFY(info);
    const mavlink_field_info_t* found = nullptr;
    for (unsigned i = 0; i < info->num_fields; ++i) {
        if (field == info->fields[i].name) {
            found = &info->fields[i];
        }
    }
    QVERIFY(found);
    QTEST(int(found->wire_offset), "offset");
    QTEST(int(found->type), "type");
}

// Constants that calling code compiles in, checked apart from the tables because the two can
// disagree: SYS_STATUS is 55 bytes here but 31 in the parser's entry.
void MavlinkTablesTest::generatedConstants()
{
    // Record lengths include the vendor's fields; CRC extras stay published.
    QCOMPARE(MAVLINK_MSG_ID_SYS_STATUS_LEN, 55);
    QCOMPARE(MAVLINK_MSG_ID_SYS_STATUS_MIN_LEN, 31);
    QCOMPARE(MAVLINK_MSG_ID_SYS_STATUS_CRC, 124);
    QCOMPARE(MAVLINK_MSG_ID_MANUAL_CONTROL_LEN, 26);
    QCOMPARE(MAVLINK_MSG_ID_FOLLOW_TARGET_LEN, 97);
    QCOMPARE(MAVLINK_MSG_ID_MISSION_CURRENT_LEN, 38);
    QCOMPARE(MAVLINK_MSG_ID_SCALED_IMU_LEN, 26);
    // 55 is not a multiple of four, so this holds only while the struct is packed; with natural
    // alignment its 32-bit fields would pad it.
    QCOMPARE(int(sizeof(mavlink_sys_status_t)), 55);
    QCOMPARE(MAVLINK_MSG_ID_MORVIK_AUTOROUTE_ACK_CRC, 80);
    QCOMPARE(MAVLINK_MSG_ID_MORVIK_AUTOROUTE_ACK_LEN, 5);
    QCOMPARE(MAVLINK_MSG_ID_MORVIK_AUTOROUTE_REQUEST_CRC, 0);
    QCOMPARE(MAVLINK_MSG_ID_MORVIK_AUTOROUTE_REQUEST_LEN, 28);
    QCOMPARE(int(sizeof(mavlink_morvikpossensor_info_t)), 120);
    QCOMPARE(int(offsetof(mavlink_morvikpossensor_info_t, name)), 64);
    QCOMPARE(int(offsetof(mavlink_morvikpossensor_info_t, dataType)), 83);
    QCOMPARE(int(offsetof(mavlink_morvik_gimbal_camera_state_t, tracking_box)), 52);
    QCOMPARE(int(offsetof(mavlink_morvik_gimbal_camera_state_t, view_angle_mode)), 65);
    // The last byte of the 28-byte request.
    QCOMPARE(int(offsetof(mavlink_morvik_autoroute_request_t, request_tag)), 27);

    // MAV_CMD holds the published commands of both files and the vendor's.
    QCOMPARE(int(MAV_CMD_DO_SET_MODE), 176);
    // Command numbers travel as plain values inside messages and are not covered by the CRC extra,
    // so a changed number would still parse at the other end but mean another command.
    QCOMPARE(int(MAV_CMD_DO_SEND_BANNER), 42428);
    QCOMPARE(int(MAV_CMD_USER_1), 31010);
    QCOMPARE(int(MAV_CMD_MORVIK_SD_CLEAN), 10);
    QCOMPARE(int(MAV_CMD_MORVIK_POS_SENSOR_INFO), 14);
    QCOMPARE(int(MAV_CMD_DO_GIMBAL_MANAGER_LASER), 1002);
    QCOMPARE(int(MAV_CMD_DO_GIMBAL_MANAGER_THERMAL), 1003);
    QCOMPARE(int(MAV_CMD_DO_GIMBAL_MANAGER_CENTER), 1004);
    QCOMPARE(int(MAV_CMD_DO_GIMBAL_MANAGER_DOWN), 1006);
    QCOMPARE(int(MAV_CMD_DO_GIMBAL_START_TARGET_DETECTION), 1007);
    QCOMPARE(int(MAV_CMD_DO_GIMBAL_STOP_TARGET_DETECTION), 1008);
    QCOMPARE(int(MAV_CMD_DO_GIMBAL_ENABLE_OSD), 1009);
    QCOMPARE(int(MAV_CMD_DO_GIMBAL_DISABLE_OSD), 1010);
    // Entries without a value count on from the previous one, starting at 1.
    QCOMPARE(int(MAV_CMD_ACK_OK), 1);
    QCOMPARE(int(MAV_CMD_ACK_ERR_FAIL), 2);
    QCOMPARE(MAVLINK_VERSION, 3);
}

QTEST_GUILESS_MAIN(MavlinkTablesTest)
#include "MavlinkTablesTest.moc"
