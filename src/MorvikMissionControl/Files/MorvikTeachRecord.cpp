// The record of a flight-exam mission in its ".mission" file: the tolerances,
// the counts and the two corners of the exam area ("generalSetting").

#include "MorvikMissionFile.h"
#include "MorvikTeachMission.h"

using namespace MorvikMissionFile;

// Fills the mission object with the type name and one record under that type's key. The
// tolerances, counts and corners sit one level deeper, in "generalSetting", and readRecord looks
// up the same key strings, so a key renamed here has to be renamed there too or its value is lost
// on the next load.
void MorvikTeachMission::toJson(QJsonObject& mission)
{
    mission.insert(QStringLiteral("missionType"), typeString(TeachType));

    QJsonObject general;
    general.insert(QStringLiteral("rotateHorizontalErr"), number(_rotateHorizontalErr));
    general.insert(QStringLiteral("rotateVerticalErr"), number(_rotateVerticalErr));
    general.insert(QStringLiteral("rotateRateMin"), number(_rotateRateMin));
    general.insert(QStringLiteral("rotateRateMax"), number(_rotateRateMax));
    general.insert(QStringLiteral("circleHorizontalErr"), number(_circleHorizontalErr));
    general.insert(QStringLiteral("circleVerticalErr"), number(_circleVerticalErr));
    general.insert(QStringLiteral("circleHeadingErr"), number(_circleHeadingErr));
    general.insert(QStringLiteral("circleSpeedMin"), number(_circleSpeedMin));
    general.insert(QStringLiteral("circleSpeedMax"), number(_circleSpeedMax));
    general.insert(QStringLiteral("parallelismErr"), number(_parallelismErr));
    general.insert(QStringLiteral("biasConfirmCount"), _biasConfirmCount);
    general.insert(QStringLiteral("retryCount"), _retryCount);
    // The corners go out as four flat keys, numbered 1 and 2, and not as nested objects.
    // readRecord joins each pair again by these names.
    general.insert(QStringLiteral("longitude1"), number(_coord1.longitude()));
    general.insert(QStringLiteral("latitude1"), number(_coord1.latitude()));
    general.insert(QStringLiteral("longitude2"), number(_coord2.longitude()));
    general.insert(QStringLiteral("latitude2"), number(_coord2.latitude()));

    QJsonObject record = baseRecord(this);
    record.insert(QStringLiteral("generalSetting"), general);
    // The record's key is the same text as the "missionType" value, so a reader that knows the
    // type also knows where the record is.
    mission.insert(typeString(TeachType), record);
}

void MorvikTeachMission::readRecord(const QJsonObject& record)
{
    // The list shows the date and place the exam was saved with, as it does
    // for the other missions read from their files; a save writes them again.
    QString text;
    if (readText(record, QStringLiteral("address"), text)) {
        restoreAddress(text);
    }
    if (readText(record, QStringLiteral("date"), text)) {
        restoreDate(text);
    }
    // Without the settings object the mission keeps the tolerances, counts and corners it already
    // has. Leaving here also matters for the corners, which the code at the end would otherwise
    // set to 0, 0.
    if (!record.contains(QStringLiteral("generalSetting"))) {
        return;
    }
    const QJsonObject general = toObject(record.value(QStringLiteral("generalSetting")));
    double value = 0;
    int count = 0;
    // Pairs each file key with the setter that takes its value, so one loop can serve all the
    // tolerances. A new tolerance needs a row here and an insert in toJson; the two counts are
    // integers and are therefore read separately below.
    const struct {
        const char* key;
        void (MorvikTeachMission::*setter)(double);
    } tolerances[] = {
        { "rotateHorizontalErr", &MorvikTeachMission::setRotateHorizontalErr },
        { "rotateVerticalErr", &MorvikTeachMission::setRotateVerticalErr },
        { "rotateRateMin", &MorvikTeachMission::setRotateRateMin },
        { "rotateRateMax", &MorvikTeachMission::setRotateRateMax },
        { "circleHorizontalErr", &MorvikTeachMission::setCircleHorizontalErr },
        { "circleVerticalErr", &MorvikTeachMission::setCircleVerticalErr },
        { "circleHeadingErr", &MorvikTeachMission::setCircleHeadingErr },
        { "circleSpeedMin", &MorvikTeachMission::setCircleSpeedMin },
        { "circleSpeedMax", &MorvikTeachMission::setCircleSpeedMax },
        { "parallelismErr", &MorvikTeachMission::setParallelismErr },
    };
    // A setter runs only when readNumber reports a value, so a tolerance that is not in the file
    // leaves the mission's own value alone.
    for (const auto& tolerance : tolerances) {
        if (readNumber(general, QLatin1String(tolerance.key), value)) {
            (this->*tolerance.setter)(value);
        }
    }
    if (readInteger(general, QStringLiteral("biasConfirmCount"), count)) {
        setBiasConfirmCount(count);
    }
    if (readInteger(general, QStringLiteral("retryCount"), count)) {
        setRetryCount(count);
    }
    // A missing corner part reads as 0: the corner is set either way.
    setCoord1(QGeoCoordinate(toNumber(general.value(QStringLiteral("latitude1"))),
                             toNumber(general.value(QStringLiteral("longitude1")))));
    // QGeoCoordinate takes latitude first, while toJson writes longitude first. Keep the argument
    // order when editing, since swapped values would compile without a warning.
    setCoord2(QGeoCoordinate(toNumber(general.value(QStringLiteral("latitude2"))),
                             toNumber(general.value(QStringLiteral("longitude2")))));
}
