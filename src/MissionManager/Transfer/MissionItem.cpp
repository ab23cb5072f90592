/*
 * Keeps one mission item's values, checks whether MAVLink can carry them, and converts them from
 * and to plan-file JSON and from waypoint text lines. The plain members are the master copy.
 * Setters for command, frame, auto-continue and parameters go through _setField, which stores,
 * mirrors the value into the fact if facts exist, then signals through _changed. An edit made in a
 * fact comes back through _factEdited and ends in the same _changed. Both loaders finish every
 * check before the first setter runs, so refused input alters nothing.
 */
#include "MissionItem.h"

#include "JsonHelper.h"
#include "PlanItemMetaData.h"

#include <QJsonArray>
#include <QTextStream>

#include <cmath>
#include <limits>

namespace {

// MAVLink values the item itself needs.
constexpr int cmdNavWaypoint       = 16;   // MAV_CMD_NAV_WAYPOINT
constexpr int cmdDoChangeSpeed     = 178;  // MAV_CMD_DO_CHANGE_SPEED
constexpr int cmdDoMountControl    = 205;  // MAV_CMD_DO_MOUNT_CONTROL
constexpr int mountModeTargeting   = 2;    // MAV_MOUNT_MODE_MAVLINK_TARGETING
constexpr int frameGlobalRelative  = 3;    // MAV_FRAME_GLOBAL_RELATIVE_ALT

constexpr const char* jsonTypeKey         = "type";
constexpr const char* jsonTypeSimpleItem  = "SimpleItem";
// Older type name, accepted only together with separate param1 to param4 keys:
// convertParamKeysToArray renames it to SimpleItem, and load() refuses it in the other forms.
constexpr const char* jsonTypeOldItem     = "missionItem";
constexpr const char* jsonCommandKey      = "command";
constexpr const char* jsonFrameKey        = "frame";
constexpr const char* jsonAutoContinueKey = "autoContinue";
constexpr const char* jsonDoJumpIdKey     = "doJumpId";
constexpr const char* jsonParamsKey       = "params";
constexpr const char* jsonCoordinateKey   = "coordinate";
constexpr const char* jsonParam1Key       = "param1";
constexpr const char* jsonParam2Key       = "param2";
constexpr const char* jsonParam3Key       = "param3";
constexpr const char* jsonParam4Key       = "param4";

constexpr int paramCount     = 7;
// Sequence number, current flag, frame and command, then the seven parameters, then auto-continue:
// 4 + 7 + 1.
constexpr int textFieldCount = 12;

// A plan-file parameter: null stands for NaN ("not given"); any other
// non-number reads as 0.
double jsonParamValue(const QJsonValue& value)
{
    return value.isNull() ? std::nan("") : value.toDouble();
}

// A parameter the wire carries as a float: NaN ("not given") or a finite
// float. A larger double would arrive as infinity.
bool fitsWireFloat(double value)
{
    // The limit is about 3.4e38, so 1e39 fails, and so does infinity. NaN needs its own test
    // because it compares false with any limit.
    return std::isnan(value) || std::abs(value) <= double(std::numeric_limits<float>::max());
}

QString numberText(double value)
{
    // Ten significant digits keep a refused value recognisable in the message: 91 prints as "91",
    // 16.5 as "16.5".
    return QString::number(value, 'g', 10);
}

// Metadata of a bare item's facts, one per type for every item: a plan
// download holds tens of thousands of items. Never changed; the plan
// editor gives its items' facts metadata of their own kind.
FactMetaData* plainMetaData(FactMetaData::ValueType_t type)
{
    // Built once on the first call and kept for the life of the program. Facts of many items point
    // at these objects, so they must not be deleted with any one item.
    static FactMetaData* const uint32 = new FactMetaData(FactMetaData::valueTypeUint32);
    static FactMetaData* const int32  = new FactMetaData(FactMetaData::valueTypeInt32);
    static FactMetaData* const real   = new FactMetaData(FactMetaData::valueTypeDouble);
    switch (type) {
    case FactMetaData::valueTypeUint32: return uint32;
    case FactMetaData::valueTypeInt32:  return int32;
    default:                            return real;
    }
}

} // namespace

// Decides which limits wireProblem puts on param5 and param6. A frame not listed here gets the
// wider limits for plain X and Y, so a further global frame has to be added to this list to have
// its latitude and longitude checked.
bool MissionItem::isGlobalFrame(int frame)
{
    switch (frame) {
    case 0:     // MAV_FRAME_GLOBAL
    case 3:     // MAV_FRAME_GLOBAL_RELATIVE_ALT
    case 5:     // MAV_FRAME_GLOBAL_INT
    case 6:     // MAV_FRAME_GLOBAL_RELATIVE_ALT_INT
    case 10:    // MAV_FRAME_GLOBAL_TERRAIN_ALT
    case 11:    // MAV_FRAME_GLOBAL_TERRAIN_ALT_INT
        return true;
    default:
        return false;
    }
}

// Returns the first problem found, in the order command, frame, parameters. Command and frame come
// in as doubles so that a fraction or an oversized number is still visible here: 16.5 is refused
// instead of being cut to an integer beforehand.
QString MissionItem::wireProblem(double command, double frame, const double (&params)[7])
{
    // Written as the negation of the valid range so that NaN, which fails every comparison, is
    // refused too.
    if (!(command >= 0 && command <= 65535 && std::floor(command) == command)) {
        return tr("command %1 is not a number from 0 to 65535").arg(numberText(command));
    }
    if (!(frame >= 0 && frame <= 255 && std::floor(frame) == frame)) {
        return tr("frame %1 is not a number from 0 to 255").arg(numberText(frame));
    }
    // Indexes 4 and 5, param5 and param6, are left out because their limits depend on the frame
    // and are checked below. Index 6 is the altitude or Z, held only to the float range.
    for (int i : { 0, 1, 2, 3, 6 }) {
        if (!fitsWireFloat(params[i])) {
            return tr("param%1 %2 is not a finite number").arg(i + 1).arg(numberText(params[i]));
        }
    }
    const double x = params[4];
    const double y = params[5];
    // The cast is exact, since the frame has already passed as a whole number from 0 to 255.
    if (isGlobalFrame(int(frame))) {
        // NaN travels as 0: the vehicle's "not given".
        if (!std::isnan(x) && !(std::abs(x) <= 90.0)) {
            return tr("latitude %1 is outside -90 to 90").arg(numberText(x));
        }
        if (!std::isnan(y) && !(std::abs(y) <= 180.0)) {
            return tr("longitude %1 is outside -180 to 180").arg(numberText(y));
        }
    } else {
        // Other frames send X and Y as 32-bit integers, scaled by 1e7 unless
        // the frame is MAV_FRAME_MISSION, or as floats.
        const double limit = int(frame) == 2 ? 2147483647.0 : 2147483647.0 / 1.0e7;
        // The scaled limit is 2147483647 / 1e7 = 214.7483647, so an X of 300 is refused in frame 1
        // but passes in frame 2, where the integer is sent unscaled.
        for (int i : { 4, 5 }) {
            if (!std::isnan(params[i]) && !(std::abs(params[i]) <= limit)) {
                return tr("param%1 %2 is out of range").arg(i + 1).arg(numberText(params[i]));
            }
        }
    }
    return QString();
}

QString MissionItem::textLineProblem(const QString& line)
{
    const QStringList fields = line.split(QLatin1Char('\t'));
    if (fields.count() != textFieldCount) {
        return QString();
    }
    // Columns 4 to 10 hold the seven parameters. The sequence number and the two flags, columns 0,
    // 1 and 11, are not checked here.
    const double paramValues[paramCount] = {
        fields[4].toDouble(), fields[5].toDouble(), fields[6].toDouble(), fields[7].toDouble(),
        fields[8].toDouble(), fields[9].toDouble(), fields[10].toDouble(),
    };
    // An unparsable command or frame reads as 0, as the loader reads it.
    return wireProblem(fields[3].toDouble(), fields[2].toDouble(), paramValues);
}

QString MissionItem::wireProblem() const
{
    return wireProblem(_command, _frame, _params);
}

// The facts of an item, made when the editor first asks for one.
struct MissionItem::Facts {
    // One slot per field, indexed by Field. This works because SequenceNumberField, which has no
    // fact, is the last enumerator and so equals the number of the others, ten.
    std::unique_ptr<Fact> fact[SequenceNumberField];
};

// Only auto-continue and the blank mark differ from the member defaults in the class; command and
// frame keep theirs, 16 and 3.
MissionItem::MissionItem(QObject* parent)
    : QObject(parent)
    , _blank(true)
    , _autoContinue(true)
{
}

// Sets the members directly, without signals, as nothing can be connected to the item yet.
MissionItem::MissionItem(int sequenceNumber, int command, int frame,
                         double param1, double param2, double param3, double param4,
                         double param5, double param6, double param7,
                         bool autoContinue, bool isCurrentItem, QObject* parent)
    : QObject(parent)
    , _sequenceNumber(sequenceNumber)
    , _isCurrentItem(isCurrentItem)
    , _autoContinue(autoContinue)
    , _command(command)
    , _frame(frame)
    , _params { param1, param2, param3, param4, param5, param6, param7 }
{
}

// Starts from the member defaults and then assigns. The blank mark is not copied, so even a copy
// of a blank item counts as built from values; facts are not copied either and are made anew if
// asked for.
MissionItem::MissionItem(const MissionItem& other, QObject* parent)
    : QObject(parent)
{
    *this = other;
}

// Defined here because Facts is only declared in the header, and unique_ptr needs the complete
// type to delete it.
MissionItem::~MissionItem() = default;

// Goes through the setters so that facts already handed out by this item follow the new values and
// listeners hear of each change. The item keeps its own blank mark.
const MissionItem& MissionItem::operator=(const MissionItem& other)
{
    _doJumpId = other._doJumpId;

    // The command goes before the parameters because _changed reads it. Copying a change-speed
    // item with param2 = 5 over a waypoint then reports speed 5; with the parameters first, the
    // command would still be 16 and the speed NaN, hence no signal.
    setCommand(other.command());
    setFrame(other.frame());
    setSequenceNumber(other._sequenceNumber);
    setAutoContinue(other.autoContinue());
    setIsCurrentItem(other._isCurrentItem);

    for (int i = 0; i < paramCount; i++) {
        _setField(Field(Param1Field + i), other._params[i]);
    }
    return *this;
}

// Gives any field as a double, the form in which _fact fills new facts. A 32-bit integer fits in a
// double exactly.
double MissionItem::_fieldValue(Field field) const
{
    switch (field) {
    case CommandField:      return _command;
    case FrameField:        return _frame;
    case AutoContinueField: return _autoContinue ? 1 : 0;
    case SequenceNumberField: return _sequenceNumber;
    // Relies on the seven parameter enumerators being consecutive: Param5Field - Param1Field = 4,
    // the index of param5.
    default:                return _params[field - Param1Field];
    }
}

Fact* MissionItem::_fact(Field field)
{
    // The sequence number has no fact, and its value as an index would lie just past the end of
    // the array.
    if (field >= SequenceNumberField) {
        return nullptr;
    }
    // All ten facts are made in one go, so elsewhere a set _facts means that every slot is filled
    // and can be used without a null check.
    if (!_facts) {
        _facts = std::make_unique<Facts>();
        const auto real = FactMetaData::valueTypeDouble;
        const auto uint32 = FactMetaData::valueTypeUint32;
        std::unique_ptr<Fact>* facts = _facts->fact;
        facts[CommandField] = std::make_unique<Fact>(0, QString(), uint32);
        facts[FrameField]   = std::make_unique<Fact>(0, QString(), uint32);
        facts[AutoContinueField] = _blank ? std::make_unique<Fact>(0, QStringLiteral("AutoContinue"), uint32) : std::make_unique<Fact>();
        facts[Param1Field] = std::make_unique<Fact>(0, QStringLiteral("Param1:"), real);
        facts[Param2Field] = std::make_unique<Fact>(0, QStringLiteral("Param2:"), real);
        facts[Param3Field] = std::make_unique<Fact>(0, QStringLiteral("Param3:"), real);
        facts[Param4Field] = std::make_unique<Fact>(0, QStringLiteral("Param4:"), real);
        // Blank items get the labels of a global frame; items built from values may use any frame,
        // so their labels name both readings.
        facts[Param5Field] = std::make_unique<Fact>(0, _blank ? QStringLiteral("Latitude:") : QStringLiteral("Lat/X:"), real);
        facts[Param6Field] = std::make_unique<Fact>(0, _blank ? QStringLiteral("Longitude:") : QStringLiteral("Lon/Y:"), real);
        facts[Param7Field] = std::make_unique<Fact>(0, _blank ? QStringLiteral("Altitude:") : QStringLiteral("Alt/Z:"), real);
        _writingFact = true;
        for (int i = 0; i < SequenceNumberField; i++) {
            // Each fact gets its metadata and current value before it is connected, so filling it
            // in is not taken for an edit.
            Fact* made = facts[i].get();
            useSharedMetaData(*made, plainMetaData(made->type()));
            if (i == AutoContinueField) {
                made->setRawValue(_autoContinue);
            } else if (i == CommandField || i == FrameField) {
                // Cast back to int so that the fact receives an integer and not the double
                // _fieldValue returns.
                made->setRawValue(int(_fieldValue(Field(i))));
            } else {
                made->setRawValue(_fieldValue(Field(i)));
            }
            // The value is stored before valueChanged goes out, so this
            // connection (the first) keeps the item current for every later one.
            connect(made, &Fact::valueChanged, this, [this, i]() { _factEdited(Field(i)); });
        }
        _writingFact = false;
    }
    return _facts->fact[field].get();
}

// The way from fact to item: takes over a value the editor put into a fact, then signals it as a
// setter would.
void MissionItem::_factEdited(Field field)
{
    // The item itself is writing the fact. _setField has already stored the value and calls
    // _changed when the write is done.
    if (_writingFact) {
        return;
    }
    const QVariant value = _facts->fact[field]->rawValue();
    switch (field) {
    case CommandField:
        if (value.toInt() == _command) {
            return;
        }
        _command = value.toInt();
        break;
    case FrameField:
        if (value.toInt() == _frame) {
            return;
        }
        _frame = value.toInt();
        break;
    case AutoContinueField:
        if (value.toBool() == _autoContinue) {
            return;
        }
        _autoContinue = value.toBool();
        break;
    default: {
        const double param = value.toDouble();
        double& stored = _params[field - Param1Field];
        // Here NaN over NaN counts as no change, unlike in _setField, so setting an empty
        // parameter to empty again raises no signal.
        if (param == stored || (std::isnan(param) && std::isnan(stored))) {
            return;
        }
        stored = param;
        break;
    }
    }
    _changed(field);
}

// The way from item to fact. The member is stored first, then the fact, and the signal goes out
// last, so a listener reads the new value from either.
void MissionItem::_setField(Field field, double value)
{
    switch (field) {
    case CommandField:
        if (int(value) == _command) {
            return;
        }
        _command = int(value);
        break;
    case FrameField:
        if (int(value) == _frame) {
            return;
        }
        _frame = int(value);
        break;
    case AutoContinueField:
        if ((value != 0) == _autoContinue) {
            return;
        }
        _autoContinue = value != 0;
        break;
    default:
        // NaN compares unequal to everything, itself included, so it is always written.
        if (value == _params[field - Param1Field]) {
            return;
        }
        _params[field - Param1Field] = value;
        break;
    }
    // Without facts there is nothing to mirror, and the setter does not create them; a plan that
    // is only transferred stays light.
    if (_facts) {
        // Makes _factEdited ignore the valueChanged this write causes.
        _writingFact = true;
        Fact* fact = _facts->fact[field].get();
        if (field == AutoContinueField) {
            fact->setRawValue(_autoContinue);
        } else if (field == CommandField || field == FrameField) {
            fact->setRawValue(int(value));
        } else {
            fact->setRawValue(value);
        }
        _writingFact = false;
    }
    _changed(field);
}

// Called after the new value is stored, since the derived values are computed from the members.
// The specific signals carry real numbers only: when param2 of a change-speed item goes from 5 to
// 0, the speed becomes NaN and just fieldChanged is sent.
void MissionItem::_changed(Field field)
{
    emit fieldChanged(field);
    switch (field) {
    case Param1Field:
        // Items built from values never report a gimbal pitch change.
        if (_blank) {
            const double pitch = specifiedGimbalPitch();
            if (!std::isnan(pitch)) {
                emit specifiedGimbalPitchChanged(pitch);
            }
        }
        break;
    case Param2Field: {
        const double speed = specifiedFlightSpeed();
        if (!std::isnan(speed)) {
            emit specifiedFlightSpeedChanged(speed);
        }
        break;
    }
    case Param3Field: {
        const double yaw = specifiedGimbalYaw();
        if (!std::isnan(yaw)) {
            emit specifiedGimbalYawChanged(yaw);
        }
        break;
    }
    default:
        break;
    }
}

QGeoCoordinate MissionItem::coordinate() const
{
    // The altitude is left out of the test: with a NaN altitude the result is a valid
    // two-dimensional coordinate. The frame plays no part here, so a caller that may hold a
    // local-frame item has to ask isGlobalFrame first.
    if (!std::isfinite(param5()) || !std::isfinite(param6())) {
        return QGeoCoordinate();
    }
    return QGeoCoordinate(param5(), param6(), param7());
}

double MissionItem::specifiedFlightSpeed() const
{
    // The comparison is false for NaN as well, so a speed that is not given and one of -1 both end
    // up as NaN.
    if (command() == cmdDoChangeSpeed && param2() > 0) {
        return param2();
    }
    return std::nan("");
}

double MissionItem::specifiedGimbalPitch() const
{
    if (command() == cmdDoMountControl && static_cast<int>(param7()) == mountModeTargeting) {
        // May itself be NaN when the item does not give a pitch, so callers need only the one NaN
        // test for "nothing specified".
        return param1();
    }
    return std::nan("");
}

double MissionItem::specifiedGimbalYaw() const
{
    if (command() == cmdDoMountControl && static_cast<int>(param7()) == mountModeTargeting) {
        return param3();
    }
    return std::nan("");
}

// These setters do nothing when the value is unchanged, NaN parameters excepted; the test sits in
// _setField.
void MissionItem::setCommand(int command)           { _setField(CommandField, command); }
void MissionItem::setFrame(int frame)               { _setField(FrameField, frame); }
void MissionItem::setAutoContinue(bool autoContinue) { _setField(AutoContinueField, autoContinue ? 1 : 0); }
void MissionItem::setParam1(double param)           { _setField(Param1Field, param); }
void MissionItem::setParam2(double param)           { _setField(Param2Field, param); }
void MissionItem::setParam3(double param)           { _setField(Param3Field, param); }
void MissionItem::setParam4(double param)           { _setField(Param4Field, param); }
void MissionItem::setParam5(double param)           { _setField(Param5Field, param); }
void MissionItem::setParam6(double param)           { _setField(Param6Field, param); }
void MissionItem::setParam7(double param)           { _setField(Param7Field, param); }

// Kept apart from _setField because no fact shows the sequence number. Both signals are sent, the
// specific one first.
void MissionItem::setSequenceNumber(int sequenceNumber)
{
    if (_sequenceNumber != sequenceNumber) {
        _sequenceNumber = sequenceNumber;
        emit sequenceNumberChanged(_sequenceNumber);
        emit fieldChanged(SequenceNumberField);
    }
}

// The current flag is not a Field, so an owner that follows only fieldChanged does not hear of it.
void MissionItem::setIsCurrentItem(bool isCurrentItem)
{
    if (_isCurrentItem != isCurrentItem) {
        _isCurrentItem = isCurrentItem;
        emit isCurrentItemChanged(_isCurrentItem);
    }
}

void MissionItem::save(QJsonObject& json) const
{
    json[jsonTypeKey]         = jsonTypeSimpleItem;
    json[jsonCommandKey]      = command();
    json[jsonFrameKey]        = frame();
    json[jsonAutoContinueKey] = autoContinue();
    // Writes the present number, not the stored _doJumpId. An item loaded with jump id 5 that now
    // sits at 7 is saved with 7, which becomes its jump id on the next load.
    json[jsonDoJumpIdKey]     = _sequenceNumber;

    QJsonArray params;
    // Infinity fails the test too, so it is written as null and would load back as NaN.
    for (double param : { param1(), param2(), param3(), param4(), param5(), param6(), param7() }) {
        // JSON has no NaN: "not given" is stored as null.
        params.append(std::isfinite(param) ? QJsonValue(param) : QJsonValue(QJsonValue::Null));
    }
    json[jsonParamsKey] = params;
}

bool MissionItem::convertParamKeysToArray(const QJsonObject& json, QJsonObject& convertedJson, QString& errorString) const
{
    // Works on a copy, so the caller's object stays as it was. A file that already has a params
    // array passes through unchanged.
    convertedJson = json;
    if (json.contains(jsonParamsKey)) {
        return true;
    }

    const QList<JsonHelper::KeyValidateInfo> keyInfo = {
        { jsonTypeKey,   QJsonValue::String, true },
        { jsonParam1Key, QJsonValue::Double, true },
        { jsonParam2Key, QJsonValue::Double, true },
        { jsonParam3Key, QJsonValue::Double, true },
        { jsonParam4Key, QJsonValue::Double, true },
    };
    if (!JsonHelper::validateKeys(json, keyInfo, errorString)) {
        return false;
    }

    if (convertedJson[jsonTypeKey].toString() == QLatin1String(jsonTypeOldItem)) {
        convertedJson[jsonTypeKey] = jsonTypeSimpleItem;
    }

    QJsonArray params;
    for (const char* key : { jsonParam1Key, jsonParam2Key, jsonParam3Key, jsonParam4Key }) {
        params.append(convertedJson[key].toDouble());   // null or non-number: 0
        // The array takes the place of the separate keys. It holds four entries at this point;
        // convertCoordinateToParams adds the other three.
        convertedJson.remove(key);
    }
    convertedJson[jsonParamsKey] = params;
    return true;
}

bool MissionItem::convertCoordinateToParams(QJsonObject& json, int sequenceNumber, QString& errorString) const
{
    // No coordinate key means the current form, whose params array should already hold all seven
    // values; load() checks the count.
    if (!json.contains(jsonCoordinateKey)) {
        return true;
    }

    const QList<JsonHelper::KeyValidateInfo> keyInfo = {
        { jsonCoordinateKey, QJsonValue::Array, true },
    };
    if (!JsonHelper::validateKeys(json, keyInfo, errorString)) {
        return false;
    }

    QGeoCoordinate coordinate;
    bool outOfRange = false;
    if (!JsonHelper::loadGeoCoordinate(json[jsonCoordinateKey], true /* altitudeRequired */, coordinate, errorString, &outOfRange)) {
        // A value off the globe names its item, as the parameter checks do;
        // a malformed array keeps its own message.
        if (outOfRange) {
            errorString = tr("Item %1: %2").arg(sequenceNumber).arg(errorString);
        }
        return false;
    }

    QJsonArray params = json[jsonParamsKey].toArray();
    // The order must match param5, param6 and param7. Four parameters [0, 0, 0, 0] and the
    // coordinate [47.4, 8.5, 50] give the seven entries load() expects.
    params.append(coordinate.latitude());
    params.append(coordinate.longitude());
    params.append(coordinate.altitude());
    json[jsonParamsKey] = params;
    json.remove(jsonCoordinateKey);
    return true;
}

bool MissionItem::load(const QJsonObject& json, int sequenceNumber, QString& errorString)
{
    QJsonObject convertedJson;
    if (!convertParamKeysToArray(json, convertedJson, errorString)) {
        return false;
    }
    // Must follow the first conversion. The other way round, the coordinate alone would create a
    // params array of three, the first conversion would then find that array and return early, and
    // the count check below would refuse the file.
    if (!convertCoordinateToParams(convertedJson, sequenceNumber, errorString)) {
        return false;
    }

    const QList<JsonHelper::KeyValidateInfo> keyInfo = {
        { jsonTypeKey,         QJsonValue::String, true },
        { jsonFrameKey,        QJsonValue::Double, true },
        { jsonCommandKey,      QJsonValue::Double, true },
        { jsonParamsKey,       QJsonValue::Array,  true },
        { jsonAutoContinueKey, QJsonValue::Bool,   true },
        { jsonDoJumpIdKey,     QJsonValue::Double, false },
    };
    if (!JsonHelper::validateKeys(convertedJson, keyInfo, errorString)) {
        return false;
    }

    const QString type = convertedJson[jsonTypeKey].toString();
    if (type != QLatin1String(jsonTypeSimpleItem)) {
        errorString = tr("Type found: %1 must be: %2").arg(type, QLatin1String(jsonTypeSimpleItem));
        return false;
    }

    const QJsonArray params = convertedJson[jsonParamsKey].toArray();
    // Holds for all three forms after conversion, and makes the fixed indexes 0 to 6 below valid.
    if (params.count() != paramCount) {
        errorString = tr("%1 key must contains 7 values").arg(QLatin1String(jsonParamsKey));
        return false;
    }

    // Only the first four are checked: the coordinate entries of older files may
    // hold anything and read as 0.
    for (int i = 0; i < 4; i++) {
        const QJsonValue::Type paramType = params[i].type();
        if (paramType != QJsonValue::Double && paramType != QJsonValue::Null) {
            errorString = tr("Param %1 incorrect type %2, must be double or null").arg(i + 1).arg(static_cast<int>(paramType));
            return false;
        }
    }

    // Values the wire cannot carry are refused here, with the item's number,
    // rather than sent to the vehicle clipped or as infinity.
    const double paramValues[paramCount] = {
        jsonParamValue(params[0]), jsonParamValue(params[1]), jsonParamValue(params[2]), jsonParamValue(params[3]),
        jsonParamValue(params[4]), jsonParamValue(params[5]), jsonParamValue(params[6]),
    };
    // Passes the command and frame as doubles, because toInt() would turn a fractional 16.5 into 0
    // and hide it from the check.
    const QString problem = wireProblem(convertedJson[jsonCommandKey].toDouble(), convertedJson[jsonFrameKey].toDouble(), paramValues);
    if (!problem.isEmpty()) {
        errorString = tr("Item %1: %2").arg(sequenceNumber).arg(problem);
        return false;
    }

    // Nothing can fail from here on, which is what keeps the item unchanged on error. The command
    // again goes before the parameters, for the signals sent by _changed.
    setCommand(convertedJson[jsonCommandKey].toInt());
    setFrame(convertedJson[jsonFrameKey].toInt());
    // Reset first, as the key is optional and the item may still carry the id of an earlier load.
    _doJumpId = -1;
    if (convertedJson.contains(jsonDoJumpIdKey)) {
        _doJumpId = convertedJson[jsonDoJumpIdKey].toInt();
    }
    setIsCurrentItem(false);
    // The caller's number replaces the one in the file; the latter lives on in _doJumpId for
    // resolving jump targets.
    setSequenceNumber(sequenceNumber);
    setAutoContinue(convertedJson[jsonAutoContinueKey].toBool());

    setParam1(jsonParamValue(params[0]));
    setParam2(jsonParamValue(params[1]));
    setParam3(jsonParamValue(params[2]));
    setParam4(jsonParamValue(params[3]));
    setParam5(jsonParamValue(params[4]));
    setParam6(jsonParamValue(params[5]));
    setParam7(jsonParamValue(params[6]));

    return true;
}

bool MissionItem::load(QTextStream& loadStream)
{
    const QString line = loadStream.readLine();
    const QStringList fields = line.split(QLatin1Char('\t'));   // empty fields kept
    // The count needs its own test because textLineProblem returns empty for a wrong count. At the
    // end of the stream the line splits into one empty field, so this also returns false there. A
    // refused line has still been consumed, and the next call reads the one after it.
    if (fields.count() != textFieldCount || !textLineProblem(line).isEmpty()) {
        return false;
    }

    setCommand(fields[3].toInt());
    setSequenceNumber(fields[0].toInt());
    // For this flag and for auto-continue only the number 1 counts as true; any other value or
    // text reads as false.
    setIsCurrentItem(fields[1].toInt() == 1);
    setFrame(fields[2].toInt());
    setParam1(fields[4].toDouble());
    setParam2(fields[5].toDouble());
    setParam3(fields[6].toDouble());
    setParam4(fields[7].toDouble());
    setParam5(fields[8].toDouble());
    setParam6(fields[9].toDouble());
    setParam7(fields[10].toDouble());
    setAutoContinue(fields[11].toInt() == 1);

    return true;
}
