/*
 * Turns received MAVLink packets into the systems, messages and fields that the inspector shows
 * and plots. A message copies each packet into its own storage and, while selected, decodes it
 * through the dialect's field table; a field keeps the text and, while attached to a chart, adds a
 * point to its ring. updateSeries later passes the visible part of that ring to the chart's
 * series. Fields must leave their charts before they are deleted, so both the message destructor
 * and clearMessages call delSeries first.
 */
#include "VntMAVLinkInspectorModel.h"

#include "MAVLinkChartController.h"
#include "VntChartDecimator.h"
#include "MavlinkCodec.h"
#include "QmlObjectListModel.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"

#include <QDateTime>
#include <QtCharts/QChart>
#include <QtCharts/QXYSeries>
#include <algorithm>
#include <cmath>
#include <cstring>

VNT_LOGGING_CATEGORY(MAVLinkInspectorLog, "MAVLinkInspectorLog")

namespace {

const double kRangeEpsilon = 1e-6;

QString typeName(int type)
{
    static const char* const names[] = { "char", "uint8_t", "int8_t", "uint16_t", "int16_t", "uint32_t",
                                         "int32_t", "uint64_t", "int64_t", "float", "double" };
    // The table is indexed by the MAVLINK_TYPE_ values, char at 0 up to double at 10, so its order
    // must follow theirs.
    return (type >= 0 && type <= MAVLINK_TYPE_DOUBLE) ? QString::fromLatin1(names[type]) : QStringLiteral("?");
}

template <typename T>
T readValue(const char* payload, unsigned offset)
{
    T value;
    std::memcpy(&value, payload + offset, sizeof(T));
    return value;
}

// One element as text and number.
QPair<QString, double> element(int type, const char* payload, unsigned offset)
{
    // The text keeps every digit of a 64-bit integer, while the number rounds above 2^53:
    // 9007199254740993 plots as 9007199254740992. char has no case because _updateFields handles
    // it before calling here.
    switch (type) {
    case MAVLINK_TYPE_UINT8_T:  { const auto v = readValue<uint8_t>(payload, offset);  return { QString::number(v), double(v) }; }
    case MAVLINK_TYPE_INT8_T:   { const auto v = readValue<int8_t>(payload, offset);   return { QString::number(v), double(v) }; }
    case MAVLINK_TYPE_UINT16_T: { const auto v = readValue<uint16_t>(payload, offset); return { QString::number(v), double(v) }; }
    case MAVLINK_TYPE_INT16_T:  { const auto v = readValue<int16_t>(payload, offset);  return { QString::number(v), double(v) }; }
    case MAVLINK_TYPE_UINT32_T: { const auto v = readValue<uint32_t>(payload, offset); return { QString::number(v), double(v) }; }
    case MAVLINK_TYPE_INT32_T:  { const auto v = readValue<int32_t>(payload, offset);  return { QString::number(v), double(v) }; }
    case MAVLINK_TYPE_UINT64_T: { const auto v = readValue<quint64>(payload, offset);  return { QString::number(v), double(v) }; }
    case MAVLINK_TYPE_INT64_T:  { const auto v = readValue<qint64>(payload, offset);   return { QString::number(v), double(v) }; }
    case MAVLINK_TYPE_FLOAT:    { const auto v = readValue<float>(payload, offset);    return { QString::number(double(v), 'g', 6), double(v) }; }
    case MAVLINK_TYPE_DOUBLE:   { const auto v = readValue<double>(payload, offset);   return { QString::number(v, 'g', 6), v }; }
    default: return { QString(), 0 };
    }
}

int elementSize(int type)
{
    switch (type) {
    case MAVLINK_TYPE_CHAR: case MAVLINK_TYPE_UINT8_T: case MAVLINK_TYPE_INT8_T: return 1;
    case MAVLINK_TYPE_UINT16_T: case MAVLINK_TYPE_INT16_T: return 2;
    case MAVLINK_TYPE_UINT32_T: case MAVLINK_TYPE_INT32_T: case MAVLINK_TYPE_FLOAT: return 4;
    default: return 8;
    }
}

const uint32_t kSystemTimeId = 2;

} // namespace

// ---- VntMAVLinkMessageField ----

VntMAVLinkMessageField::VntMAVLinkMessageField(VntMAVLinkMessage* parent, const QString& name, const QString& type)
    : QObject(parent)
    , _type(type)
    , _name(name)
    , _message(parent)
{
    qCDebug(MAVLinkInspectorLog) << "Field:" << name << type;
}

QString VntMAVLinkMessageField::label() const
{
    return _message->name() + QStringLiteral(": ") + _name;
}

int VntMAVLinkMessageField::chartIndex() const
{
    return _chart ? _chart->chartIndex() : 0;
}

double VntMAVLinkMessageField::now()
{
    return double(QDateTime::currentMSecsSinceEpoch() - vntProcessStartMsecs);
}

void VntMAVLinkMessageField::setSelectable(bool selectable)
{
    if (_selectable != selectable) {
        _selectable = selectable;
        emit selectableChanged();
    }
}

void VntMAVLinkMessageField::attach(MAVLinkChartController* chart, QtCharts::QAbstractSeries* series)
{
    // Resetting the index without touching _points relies on an empty ring, which detach leaves
    // behind, so a field must be detached before it goes to another chart.
    _chart     = chart;
    _series    = series;
    _dataIndex = 0;
    emit seriesChanged();
}

void VntMAVLinkMessageField::detach()
{
    _points.clear();
    _dataIndex = 0;
    // The series is emptied while the pointer is still held; one that QML has already destroyed
    // reads as null here and is skipped.
    if (auto* xy = qobject_cast<QtCharts::QXYSeries*>(_series)) {
        xy->replace(QVector<QPointF>());
    }
    _series = nullptr;
    _chart  = nullptr;
    emit seriesChanged();
}

void VntMAVLinkMessageField::updateValue(const QString& text, double number)
{
    if (_value != text) {
        _value = text;
        emit valueChanged();
    }
    // The text above is kept even when the field is not plotted. A plotted field gets a point on
    // each call, also when its text did not change, so a constant value still draws a line.
    if (!_series || !_chart) {
        return;
    }
    const QPointF point(now(), number);
    if (_points.count() < maxPoints) {
        if (_points.capacity() < maxPoints) {
            _points.reserve(maxPoints);
        }
        _points.append(point);
    } else {
        // _dataIndex is the next slot to overwrite and so the oldest sample. Once 3000 points are
        // held, the next goes to slot 0 and leaves slot 1 the oldest; after slot 2999 the index
        // rests at 3000 until this wrap.
        if (_dataIndex >= _points.count()) {
            _dataIndex = 0;
        }
        _points[_dataIndex++] = point;
    }
    if (_chart->rangeYIndex() == 0) {
        _updateRange();
    }
}

void VntMAVLinkMessageField::_updateRange()
{
    // Scans the whole ring because the point just overwritten may have been an extreme. first()
    // needs at least one point, which updateValue has just stored. Both limits are set before the
    // chart is told, so it reads a matching pair.
    double smallest = _points.first().y();
    double largest  = smallest;
    for (const QPointF& p : qAsConst(_points)) {
        smallest = std::min(smallest, p.y());
        largest  = std::max(largest, p.y());
    }
    bool moved = false;
    if (std::fabs(_rangeMin - smallest) > kRangeEpsilon) {
        _rangeMin = smallest;
        moved = true;
    }
    if (std::fabs(_rangeMax - largest) > kRangeEpsilon) {
        _rangeMax = largest;
        moved = true;
    }
    if (moved) {
        _chart->updateYRange();
    }
}

void VntMAVLinkMessageField::updateSeries()
{
    const int count = _points.count();
    auto* xy = qobject_cast<QtCharts::QXYSeries*>(_series);
    if (count <= 1 || !xy || !_chart) {
        return;
    }
    // Only what the chart can show: the samples in its time window, at most
    // about two per pixel column of its plot area. Stroking every stored
    // sample on each refresh is what made a plotted chart expensive.
    const QtCharts::QChart* view = xy->chart();
    const int columns = view ? int(std::ceil(view->plotArea().width())) : 0;
    // An index equal to the count means the ring is about to wrap, so the oldest sample is at 0.
    const QVector<QPointF> drawn = VntChartDecimator::visiblePoints(_points, _dataIndex < count ? _dataIndex : 0,
                                                                    _chart->windowMinMsecs(), _chart->windowMaxMsecs(), columns);
    // A series handed the same points again would still lay its line out anew.
    if (drawn != xy->pointsVector()) {
        xy->replace(drawn);
    }
}

// ---- VntMAVLinkMessage ----

VntMAVLinkMessage::VntMAVLinkMessage(QObject* parent, const mavlink_message_t& message)
    : QObject(parent)
    , _fields(new QmlObjectListModel(this))
{
    // Stored before the lookup so that a message unknown to the dialect still has its id and
    // component for findMessage; it keeps an empty name and no fields.
    _store(message);
    const mavlink_message_info_t* info = mavlink_get_message_info_by_id(message.msgid);
    if (!info) {
        qCWarning(MAVLinkInspectorLog).noquote() << QStringLiteral("VntMAVLinkMessage NULL msgInfo msgid(%1)").arg(message.msgid);
        return;
    }
    _name = QString::fromLatin1(info->name);
    qCDebug(MAVLinkInspectorLog) << "New Message:" << _name;
    // Every table entry gets a field, even one of unknown type, because _updateFields pairs the
    // table and the list by index.
    for (unsigned i = 0; i < info->num_fields; ++i) {
        _fields->append(new VntMAVLinkMessageField(this, QString::fromLatin1(info->fields[i].name), typeName(info->fields[i].type)));
    }
}

// The fields are children, deleted by QObject's destructor after this body has run, so they are
// still valid here.
VntMAVLinkMessage::~VntMAVLinkMessage()
{
    // No chart may keep a field that is going away.
    for (int i = 0; i < _fields->count(); ++i) {
        auto* field = _fields->value<VntMAVLinkMessageField*>(i);
        if (field && field->chart()) {
            field->chart()->delSeries(field);
        }
    }
}

void VntMAVLinkMessage::_store(const mavlink_message_t& message)
{
    _message = message;
    // A MAVLink 2 sender trims trailing zero bytes: what lies past the length
    // reads as zero, whatever an earlier, longer packet left there.
    char* payload = _MAV_PAYLOAD_NON_CONST(&_message);
    const size_t size = sizeof(_message.payload64);
    if (_message.len < size) {
        std::memset(payload + _message.len, 0, size - _message.len);
    }
}

void VntMAVLinkMessage::update(const mavlink_message_t& message)
{
    // A repeat of the last sequence number is not counted, but is still stored and decoded: 7, 7,
    // 8 after 6 adds two.
    if (message.seq != _lastSeq) {
        _count++;
    }
    _lastSeq = message.seq;
    _store(message);
    if (_selected) {
        _updateFields();
    }
    emit countChanged();
}

void VntMAVLinkMessage::setSelected(bool selected)
{
    if (_selected != selected) {
        _selected = selected;
        // Decodes the stored packet at once, so a newly selected message shows values without
        // waiting for its next packet.
        _updateFields();
        emit selectedChanged();
    }
}

void VntMAVLinkMessage::refreshFieldSelected()
{
    bool plotted = false;
    for (int i = 0; i < _fields->count(); ++i) {
        auto* field = _fields->value<VntMAVLinkMessageField*>(i);
        if (field && field->series()) {
            plotted = true;
            break;
        }
    }
    if (plotted != _fieldSelected) {
        _fieldSelected = plotted;
        emit fieldSelectedChanged();
    }
}

void VntMAVLinkMessage::updateFrequency()
{
    // Smooths the packets counted since the last call, which is a rate only if calls come one
    // second apart. A steady 10 per second climbs from 0 to 8, 9.6, then 9.92.
    _messageHz = 0.8 * double(_count - _lastCount) + 0.2 * _messageHz;
    _lastCount = _count;
    emit freqChanged();
}

void VntMAVLinkMessage::_updateFields()
{
    const mavlink_message_info_t* info = mavlink_get_message_info_by_id(_message.msgid);
    if (!info) {
        qWarning().noquote() << QStringLiteral("VntMAVLinkMessage::update NULL msgInfo msgid(%1)").arg(_message.msgid);
        return;
    }
    if (int(info->num_fields) != _fields->count()) {
        qWarning().noquote() << QStringLiteral("VntMAVLinkMessage::update msgInfo field count mismatch msgid(%1)").arg(_message.msgid);
        return;
    }
    char* payload = _MAV_PAYLOAD_NON_CONST(&_message);
    for (unsigned i = 0; i < info->num_fields; ++i) {
        const mavlink_field_info_t& f = info->fields[i];
        auto* field = _fields->value<VntMAVLinkMessageField*>(int(i));
        const int type = f.type;
        if (!field || type < MAVLINK_TYPE_CHAR || type > MAVLINK_TYPE_DOUBLE) {
            continue;
        }
        const unsigned n = f.array_length;
        if (type == MAVLINK_TYPE_CHAR) {
            field->setSelectable(false);
            if (n > 0) {
                // Ends the text inside the field; a full array has no terminator and would be read
                // on into the bytes that follow. A char[16] thus gives at most 15 bytes.
                payload[f.wire_offset + n - 1] = 0;
                field->updateValue(QString::fromUtf8(payload + f.wire_offset), 0);
            } else {
                field->updateValue(QString(QChar::fromLatin1(payload[f.wire_offset])), 0);
            }
            continue;
        }
        if (n > 0) {
            // All elements go into the text but only the first is plotted: an array of 4, 5 and 6
            // shows all three and adds a point at 4.
            QString text;
            double first = 0;
            for (unsigned k = 0; k < n; ++k) {
                const auto e = element(type, payload, f.wire_offset + k * unsigned(elementSize(type)));
                if (k == 0) {
                    first = e.second;
                }
                text += (k + 1 < n) ? QStringLiteral("%1, ").arg(e.first) : e.first;
            }
            field->updateValue(text, first);
            continue;
        }
        auto e = element(type, payload, f.wire_offset);
        // The type tells the message's two times apart: milliseconds since boot in 32 bits,
        // microseconds since 1970 in 64. Only the text becomes a clock time; the plotted number
        // stays raw. 3723000 ms shows as 01:02:03, and the hours start again at 00 after a day.
        if (_message.msgid == kSystemTimeId && type == MAVLINK_TYPE_UINT32_T) {
            e.first = QDateTime::fromMSecsSinceEpoch(readValue<uint32_t>(payload, f.wire_offset), Qt::UTC).toString(QStringLiteral("HH:mm:ss"));
        } else if (_message.msgid == kSystemTimeId && type == MAVLINK_TYPE_UINT64_T) {
            e.first = QDateTime::fromMSecsSinceEpoch(qint64(readValue<quint64>(payload, f.wire_offset) / 1000), Qt::UTC)
                          .toString(QStringLiteral("yyyy MM dd HH:mm:ss"));
        }
        field->updateValue(e.first, e.second);
    }
}

// ---- VntMAVLinkSystem ----

VntMAVLinkSystem::VntMAVLinkSystem(QObject* parent, quint8 id)
    : QObject(parent)
    , _id(id)
    , _messages(new QmlObjectListModel(this))
{
    qCDebug(MAVLinkInspectorLog) << "New Vehicle:" << id;
}

VntMAVLinkSystem::~VntMAVLinkSystem()
{
    _messages->clear();  // the messages are children: they go with the system
}

void VntMAVLinkSystem::clearMessages()
{
    const QList<QObject*> messages = _messages->objectList();
    for (QObject* object : messages) {
        auto* message = qobject_cast<VntMAVLinkMessage*>(object);
        QmlObjectListModel* fields = message ? message->fields() : nullptr;
        for (int i = 0; fields && i < fields->count(); ++i) {
            auto* field = fields->value<VntMAVLinkMessageField*>(i);
            if (field && field->chart()) {
                field->chart()->delSeries(field);
            }
        }
    }
    _messages->clearAndDeleteContents();
}

VntMAVLinkMessage* VntMAVLinkSystem::findMessage(uint32_t id, uint8_t cid) const
{
    // Both keys are needed, as two components may send the same message id.
    for (QObject* object : _messages->objectList()) {
        auto* message = static_cast<VntMAVLinkMessage*>(object);
        if (message->id() == id && message->cid() == cid) {
            return message;
        }
    }
    return nullptr;
}

void VntMAVLinkSystem::append(VntMAVLinkMessage* message)
{
    // Sorting shifts positions, so the selected message is remembered by pointer and its index
    // looked up afterwards. With HEARTBEAT selected at 1, adding a GPS_RAW_INT that sorts before
    // it makes the index 2.
    VntMAVLinkMessage* remembered = nullptr;
    if (_messages->count() == 0) {
        message->setSelected(true);
    } else {
        remembered = _messages->value<VntMAVLinkMessage*>(_selected);
    }

    message->setParent(this);
    _messages->append(message);
    // The reset makes views take the sorted list as a whole. The stable sort keeps messages of the
    // same name from several components in order of arrival.
    _messages->beginReset();
    QList<QObject*> list = _messages->objectList();
    std::stable_sort(list.begin(), list.end(), [](QObject* a, QObject* b) {
        return static_cast<VntMAVLinkMessage*>(a)->name() < static_cast<VntMAVLinkMessage*>(b)->name();
    });
    _messages->swapObjectList(list);
    _messages->endReset();

    // The extra first entry puts the name of compIDs[i] at i + 1: ids 1 and 100 give Comp All,
    // Comp 1, Comp 100.
    if (_compIDsStr.isEmpty()) {
        _compIDsStr.append(tr("Comp All"));
    }
    const int cid = int(message->cid());
    if (!_compIDs.contains(cid)) {
        _compIDs.append(cid);
        _compIDsStr.append(tr("Comp %1").arg(cid));
        emit compIDsChanged();
    }

    if (remembered) {
        _selected = _messages->indexOf(remembered);
        emit selectedChanged();
    }
}

void VntMAVLinkSystem::setSelected(int index)
{
    if (index >= _messages->count()) {
        return;
    }
    // The index and its signal come before the messages' own flags change, so a direct listener on
    // selectedChanged still finds the old message marked. The old one is then cleared before the
    // new one is set, so that this switch does not leave both selected. Choosing the same index
    // again decodes its message anew.
    _selected = index;
    emit selectedChanged();
    for (QObject* object : _messages->objectList()) {
        auto* message = static_cast<VntMAVLinkMessage*>(object);
        if (message->selected()) {
            message->setSelected(false);
        }
    }
    if (auto* message = _messages->value<VntMAVLinkMessage*>(index)) {
        message->setSelected(true);
    }
}
