/*
 * Maps frame class and frame type numbers to airframe pictures through two fixed tables. The
 * constructor derives the default type, default picture and offered types from the copter table
 * once, while the current picture is looked up anew on each read. Changes of the frame type fact
 * are passed on as signals, so bound views read again.
 */
#include "APMFrameClass.h"

#include "Fact.h"

namespace {

// A frame type of -1 stands for a row without a frame type: it serves only
// the request for the class's own picture.
struct FramePicture {
    int         frameClass;
    int         frameType;
    const char* picture;
};

// Searched in this order: the first row of a class is its default.
const FramePicture copterPictures[] = {
    { 1,  1,  "QuadRotorX" },
    { 1,  0,  "QuadRotorPlus" },
    { 1,  2,  "QuadRotorWide" },
    { 1,  3,  "QuadRotorH" },
    { 1,  4,  "QuadRotorVTail" },
    { 1,  5,  "QuadRotorATail" },
    { 2,  1,  "HexaRotorX" },
    { 2,  0,  "HexaRotorPlus" },
    { 3,  1,  "OctoRotorX" },
    { 3,  0,  "OctoRotorPlus" },
    { 3,  2,  "AirframeUnknown" },
    { 3,  3,  "AirframeUnknown" },
    { 4,  1,  "OctoRotorXCoaxial" },
    { 4,  0,  "OctoRotorPlusCoaxial" },
    { 4,  2,  "AirframeUnknown" },
    { 4,  3,  "AirframeUnknown" },
    { 5,  10, "Y6B" },
    { 5,  11, "AirframeUnknown" },
    { 5,  -1, "Y6A" },
    { 12, 1,  "AirframeUnknown" },
    { 12, 0,  "AirframeUnknown" },
    { 6,  -1, "Helicopter" },
    { 7,  -1, "YPlus" },
};

const FramePicture roverPictures[] = {
    { 1, -1, "Rover" },
    { 2, -1, "Boat" },
};

const char* const unknownPicture = "AirframeUnknown";

QString pictureResource(const char* picture)
{
    return QStringLiteral("/qmlimages/Airframe/%1").arg(QString::fromLatin1(picture));
}

} // namespace

APMFrameClass::APMFrameClass(const QString& name, bool copter, int frameClass, Fact* frameTypeFact, QObject* parent)
    : QObject(parent)
    , _name(name)
    , _copter(copter)
    , _frameClass(frameClass)
    , _frameTypeFact(frameTypeFact)
{
    if (frameTypeFact) {
        // The picture depends on the frame type, so one change of the fact has to announce both
        // properties.
        connect(frameTypeFact, &Fact::rawValueChanged, this, &APMFrameClass::imageResourceChanged);
        connect(frameTypeFact, &Fact::rawValueChanged, this, &APMFrameClass::frameTypeChanged);
    }

    if (copter) {
        QList<int> frameTypes;
        for (const FramePicture& row : copterPictures) {
            if (row.frameClass != frameClass) {
                continue;
            }
            // Both tests are needed: a first row of type -1 leaves the default type at -1, and
            // only the filled picture then shows that a default was taken. Class 5 takes 10 and
            // Y6B from its first row, and its later rows change neither.
            if (_defaultFrameType == -1 && _imageResourceDefault.isEmpty()) {
                _defaultFrameType     = row.frameType;
                _imageResourceDefault = pictureResource(row.picture);
            }
            if (row.frameType != -1) {
                frameTypes.append(row.frameType);
            }
        }
        // A class number missing from the table has set nothing so far and gets the placeholder
        // picture.
        if (_imageResourceDefault.isEmpty()) {
            _imageResourceDefault = pictureResource(unknownPicture);
        }
        if (frameTypeFact) {
            const QVariantList values  = frameTypeFact->enumValues();
            const QStringList  strings = frameTypeFact->enumStrings();
            // The outer loop runs over the table's types, so the choices appear in table order: 1,
            // 0, 2, 3, 4, 5 for class 1, if the metadata lists them all. A type the metadata lacks
            // is left out.
            for (int frameType : qAsConst(frameTypes)) {
                for (int k = 0; k < values.count() && k < strings.count(); k++) {
                    if (values[k] == QVariant(frameType)) {
                        // Value and text are appended together, so the same index in both lists
                        // means the same type. Stopping at the first match keeps a repeated value
                        // from being offered twice.
                        _frameTypeEnumValues.append(values[k]);
                        _frameTypeEnumStrings.append(strings[k]);
                        break;
                    }
                }
            }
        }
    }
    // Stays false for rovers, for classes not in the table, and for those whose first row has type
    // -1, such as 6 and 7.
    _frameTypeSupported = _defaultFrameType != -1;
}

int APMFrameClass::frameType() const
{
    // The guarded pointer turns null once the fact is deleted, so this then returns -1 and the
    // picture falls back to the class's first row.
    return _frameTypeFact ? _frameTypeFact->rawValue().toInt() : -1;
}

QString APMFrameClass::imageResource() const
{
    return imageFor(_copter, _frameClass, frameType());
}

QString APMFrameClass::imageFor(bool copter, int frameClass, int frameType)
{
    if (copter) {
        for (const FramePicture& row : copterPictures) {
            // Type -1 matches the first row of the class. For class 1, type 3 gives QuadRotorH and
            // -1 gives QuadRotorX, while type 9 matches no row and ends at the placeholder.
            if (row.frameClass == frameClass && (frameType == -1 || row.frameType == frameType)) {
                return pictureResource(row.picture);
            }
        }
    } else {
        for (const FramePicture& row : roverPictures) {
            // The frame type is ignored for rovers.
            if (row.frameClass == frameClass) {
                return pictureResource(row.picture);
            }
        }
    }
    return pictureResource(unknownPicture);
}
