// The controller's mapping-camera table: the built-in rows, the user's
// cameras kept in the settings, and adding and deleting rows. Missions refer
// to a camera by its row, so the built-in rows keep their order and user
// cameras follow them.

#include "MorvikMissionController.h"

#include "CameraMetaData.h"
#include "MorvikMappingAreaMission.h"
#include "QmlObjectListModel.h"

#include <QCoreApplication>
#include <QSettings>

#include <iterator>

namespace {

// Joined to kCameraCountKey this gives the key "mappingCamera/count". The cameras themselves sit
// beside that group in mappingCamera0, mappingCamera1 and so on, not inside it.
const char* const kCameraGroup      = "mappingCamera";
const char* const kCameraCountKey   = "count";
const char* const kCameraItemGroup  = "mappingCamera%1";
// Has to equal the context written in VNT_MCAM and the class name tr() uses; with another string
// translate() finds no entry and returns the source text.
const char* const kCameraContext    = "MorvikMissionController";

// One built-in row. The texts are translation sources of the controller's
// context; the canonical name itself stays untranslated.
struct BuiltInCamera {
    const char* canonicalName;
    const char* brand;
    const char* model;
    double      sensorWidth;
    double      sensorHeight;
    double      imageWidth;
    double      imageHeight;
    double      focalLength;
    bool        fixedOrientation;
    double      minTriggerInterval;
};

// Only marks the text for lupdate and leaves the plain literal in place. The table is static data,
// so the lookup itself waits until translated() runs, when a translator can be installed.
#define VNT_MCAM(text) QT_TRANSLATE_NOOP("MorvikMissionController", text)

// A row's position here becomes its index in _cameras. A row put in or taken out before the end
// shifts the later ones, so kA7r3Row, kA7r4Row and kRx1r2Row would point at other cameras. A
// change in the number of rows also moves the user's cameras, which start at row 31.
const BuiltInCamera kBuiltInCameras[] = {
    { "Manual",                                 "Manual",             "Manual",                                30,     30,     8000, 8000, 30,   false, 1.0 },
    { VNT_MCAM("4200"),                         VNT_MCAM("4200"),     VNT_MCAM("4200"),                        35.8,   23.9,   7952, 5304, 40,   false, 1.0 },
    { VNT_MCAM("6100"),                         VNT_MCAM("6100"),     VNT_MCAM("6100"),                        35.7,   23.8,   9504, 6336, 40,   false, 1.0 },
    { VNT_MCAM("QX1 PLUS"),                     VNT_MCAM("QX1 PLUS"), VNT_MCAM("QX1 PLUS"),                    23.5,   15.6,   6000, 4000, 25,   false, 1.0 },
    { VNT_MCAM("jo"),                           VNT_MCAM("jo"),       VNT_MCAM("jo"),                          35.8,   23.9,   7952, 5304, 40,   false, 1.0 },
    { VNT_MCAM("C145"),                         VNT_MCAM("C145"),     VNT_MCAM("C145"),                        23.5,   15.6,   6000, 4000, 25,   false, 1.0 },
    { VNT_MCAM("Canon S100 PowerShot"),         VNT_MCAM("Canon"),    VNT_MCAM("S100 PowerShot"),              7.6,    5.7,    4000, 3000, 5.2,  false, 1.0 },
    { VNT_MCAM("Canon EOS-M 22mm"),             VNT_MCAM("Canon"),    VNT_MCAM("EOS-M 22mm"),                  22.3,   14.9,   5184, 3456, 22,   false, 1.0 },
    { VNT_MCAM("Canon G9 X PowerShot"),         VNT_MCAM("Canon"),    VNT_MCAM("G9 X PowerShot"),              13.2,   8.8,    5488, 3680, 10.2, false, 1.0 },
    { VNT_MCAM("Canon SX260 HS PowerShot"),     VNT_MCAM("Canon"),    VNT_MCAM("SX260 HS PowerShot"),          6.17,   4.55,   4000, 3000, 4.5,  false, 1.0 },
    { VNT_MCAM("GoPro Hero 4"),                 VNT_MCAM("GoPro"),    VNT_MCAM("Hero 4"),                      6.17,   4.55,   4000, 3000, 2.98, false, 1.0 },
    { VNT_MCAM("Parrot Sequioa RGB"),           VNT_MCAM("Parrot"),   VNT_MCAM("Sequioa RGB"),                 6.17,   4.63,   4608, 3456, 4.9,  false, 1.0 },
    { VNT_MCAM("Parrot Sequioa Monochrome"),    VNT_MCAM("Parrot"),   VNT_MCAM("Sequioa Monochrome"),          4.8,    3.6,    1280, 960,  4.0,  false, 0.8 },
    { VNT_MCAM("RedEdge"),                      VNT_MCAM("RedEdge"),  VNT_MCAM("RedEdge"),                     4.8,    3.6,    1280, 960,  5.5,  false, 1.0 },
    { VNT_MCAM("Ricoh GR II"),                  VNT_MCAM("Ricoh"),    VNT_MCAM("GR II"),                       23.7,   15.7,   4928, 3264, 18.3, false, 1.0 },
    { VNT_MCAM("Sentera Double 4K Sensor"),     VNT_MCAM("Sentera"),  VNT_MCAM("Double 4K Sensor"),            6.2,    4.65,   4000, 3000, 5.4,  false, 1.0 },
    { VNT_MCAM("Sentera NDVI Single Sensor"),   VNT_MCAM("Sentera"),  VNT_MCAM("NDVI Single Sensor"),          4.68,   3.56,   1248, 952,  4.14, false, 1.0 },
    { VNT_MCAM("Sony a6000 16mm"),              VNT_MCAM("Sony"),     VNT_MCAM("a6000 16mm"),                  23.5,   15.6,   6000, 4000, 16,   false, 2.0 },
    { VNT_MCAM("Sony a6000 35mm"),              VNT_MCAM("Sony"),     VNT_MCAM("a6000 35mm"),                  23.5,   15.6,   6000, 4000, 35,   false, 2.0 },
    { VNT_MCAM("Sony a6300 Zeiss 21mm f/2.8"),  VNT_MCAM("Sony"),     VNT_MCAM("a6300 Zeiss 21mm f/2.8"),      23.5,   15.6,   6000, 4000, 21,   false, 2.0 },
    { VNT_MCAM("Sony a6300 Sony 28mm f/2.0"),   VNT_MCAM("Sony"),     VNT_MCAM("a6300 Sony 28mm f/2.0"),       23.5,   15.6,   6000, 4000, 28,   false, 2.0 },
    { VNT_MCAM("Sony a7R II Zeiss 21mm f/2.8"), VNT_MCAM("Sony"),     VNT_MCAM("a7R II Zeiss 21mm f/2.8"),     35.814, 23.876, 7952, 5304, 21,   true,  2.0 },
    { VNT_MCAM("Sony a7R II Sony 28mm f/2.0"),  VNT_MCAM("Sony"),     VNT_MCAM("a7R II Sony 28mm f/2.0"),      35.814, 23.876, 7952, 5304, 28,   true,  2.0 },
    { VNT_MCAM("Sony a7r III 35mm"),            VNT_MCAM("Sony"),     VNT_MCAM("a7r III 35mm"),                35.9,   24.0,   7952, 5304, 35,   false, 2.0 },
    { VNT_MCAM("Sony a7r IV 35mm"),             VNT_MCAM("Sony"),     VNT_MCAM("a7r IV 35mm"),                 35.7,   23.8,   9504, 6336, 35,   false, 2.0 },
    { VNT_MCAM("Sony DSC-QX30U @ 4.3mm f/3.5"), VNT_MCAM("Sony"),     VNT_MCAM("DSC-QX30U @ 4.3mm f/3.5"),     7.82,   5.865,  5184, 3888, 4.3,  false, 2.0 },
    { VNT_MCAM("Sony DSC-RX0"),                 VNT_MCAM("Sony"),     VNT_MCAM("DSC-RX0"),                     13.2,   8.8,    4800, 3200, 7.7,  false, 1.0 },
    { VNT_MCAM("Sony DSC-RX1R II 35mm"),        VNT_MCAM("Sony"),     VNT_MCAM("DSC-RX1R II 35mm"),            35.9,   24.0,   7952, 5304, 35,   false, 2.0 },
    { VNT_MCAM("Sony ILCE-QX1"),                VNT_MCAM("Sony"),     VNT_MCAM("ILCE-QX1"),                    23.2,   15.4,   5456, 3632, 16,   false, 1.0 },
    { VNT_MCAM("Sony NEX-5R 20mm"),             VNT_MCAM("Sony"),     VNT_MCAM("NEX-5R 20mm"),                 23.2,   15.4,   4912, 3264, 20,   false, 1.0 },
    { VNT_MCAM("Sony RX100 II 28mm"),           VNT_MCAM("Sony"),     VNT_MCAM("RX100 II 28mm"),               13.2,   8.8,    5472, 3648, 10.4, false, 1.0 },
};

// Rows whose display texts differ from the translated canonical name.
constexpr int kManualRow      = 0;
// Counted from 0 with Manual as row 0, so 23 is the "Sony a7r III 35mm" entry, the 24th line of
// the table.
constexpr int kA7r3Row        = 23;
constexpr int kA7r4Row        = 24;
constexpr int kRx1r2Row       = 27;

QString translated(const char* text)
{
    return QCoreApplication::translate(kCameraContext, text);
}

// Qt's fuzzy equality: |a - b| x 1e12 <= min(|a|, |b|), so 0 only equals 0.
bool sameValue(double a, double b)
{
    // 35.8 and 35.814 differ by 0.014, which times 1e12 is far above 35.8, so near-equal sensors
    // stay distinct; only rounding noise in a double passes as equal.
    return qFuzzyCompare(a, b);
}

// One user camera as read from the settings or handed to addNewCamera(). That method fills it by
// position, so the member order must match its braces: two swapped doubles would compile without a
// word.
struct StoredCamera {
    QString name;
    double  sensorWidth        = 0;
    double  sensorHeight       = 0;
    double  imageWidth         = 0;
    double  imageHeight        = 0;
    double  focalLength        = 0;
    double  minTriggerInterval = 0;

    bool valid() const
    {
        // Zero doubles as the mark for a missing value, because loading reads an absent key or
        // text that is no number as 0. One missing field is thus enough to reject the whole
        // camera.
        return !name.isEmpty() && sensorWidth != 0 && sensorHeight != 0 && imageWidth != 0 && imageHeight != 0
            && focalLength != 0 && minTriggerInterval != 0;
    }
    bool sameAs(const CameraMetaData* row) const
    {
        // Name and all six numbers must agree; brand, model and mounting are not compared. A
        // stored "Ricoh GR II" with focal length 28 is therefore a camera of its own, since the
        // built-in row has 18.3.
        return row->canonicalName() == name && sameValue(row->sensorWidth(), sensorWidth)
            && sameValue(row->sensorHeight(), sensorHeight) && sameValue(row->imageWidth(), imageWidth)
            && sameValue(row->imageHeight(), imageHeight) && sameValue(row->focalLength(), focalLength)
            && sameValue(row->minTriggerInterval(), minTriggerInterval);
    }
};

} // namespace

// Fills _cameras and _cameraBrandList in step, one entry each per row, first from the table and
// then from the settings. Nothing is cleared beforehand, so the row constants fit only when both
// lists start empty.
void MorvikMissionController::_buildCameraTable()
{
    for (int row = 0; row < int(std::size(kBuiltInCameras)); row++) {
        const BuiltInCamera& entry = kBuiltInCameras[row];
        QString name;
        QString brand;
        QString model;
        QString shownName;
        QString listName;
        if (row == kManualRow) {
            // Missions recognise the manual entry by its untranslated model.
            name = brand = model = QString::fromLatin1(entry.canonicalName);
            shownName = listName = tr("none");
        } else {
            name = QString::fromLatin1(entry.canonicalName);
            brand = translated(entry.brand);
            model = translated(entry.model);
            shownName = listName = translated(entry.canonicalName);
            if (row == kA7r3Row || row == kA7r4Row) {
                // Rows 23 and 24 pass an empty shown name to the row, while listName keeps its
                // text, so _cameraBrandList still gets a readable entry for them.
                shownName.clear();
            }
            if (row == kA7r3Row) {
                listName = tr("Sony a7R III 35mm");
            } else if (row == kRx1r2Row) {
                shownName = tr("DSC-RX1R II 35mm");
            }
        }
        _cameras->append(CameraMetaData::builtInRow(name, brand, model, entry.sensorWidth, entry.sensorHeight,
                                                    entry.imageWidth, entry.imageHeight, entry.focalLength,
                                                    true /* landscape */, entry.fixedOrientation,
                                                    entry.minTriggerInterval, shownName, this));
        _cameraBrandList.append(listName);
    }

    QSettings settings;
    const QString countKey = QStringLiteral("%1/%2").arg(QLatin1String(kCameraGroup), QLatin1String(kCameraCountKey));
    if (settings.contains(countKey)) {
        const int count = settings.value(countKey).toInt();
        // i numbers the stored groups, not the rows: a skipped group leaves no gap in _cameras, so
        // if mappingCamera0 is rejected, mappingCamera1 lands on row 31.
        for (int i = 0; i < count; i++) {
            StoredCamera camera;
            settings.beginGroup(QString::fromLatin1(kCameraItemGroup).arg(i));
            camera.name = settings.value(QStringLiteral("name")).toString();
            camera.sensorWidth = settings.value(QStringLiteral("sensorWidth"), 0).toDouble();
            camera.sensorHeight = settings.value(QStringLiteral("sensorHeight"), 0).toDouble();
            camera.imageWidth = settings.value(QStringLiteral("imageWidth"), 0).toDouble();
            camera.imageHeight = settings.value(QStringLiteral("imageHeight"), 0).toDouble();
            camera.focalLength = settings.value(QStringLiteral("focalLength"), 0).toDouble();
            camera.minTriggerInterval = settings.value(QStringLiteral("minTriggerInterval"), 0).toDouble();
            // Has to come before the continue statements below. A group left open would nest the
            // next one, and camera 1 would be looked for under mappingCamera0/mappingCamera1.
            settings.endGroup();
            if (!camera.valid()) {
                continue;
            }
            bool duplicate = false;
            // The scan covers the built-in rows and the user cameras loaded so far, so of two
            // equal stored cameras the first one stays. A skipped one is no longer among the
            // counted groups after the next saveCameraList(), which writes from the table.
            for (int row = 0; row < _cameras->count() && !duplicate; row++) {
                duplicate = camera.sameAs(_cameras->value<CameraMetaData*>(row));
            }
            if (duplicate) {
                continue;
            }
            // A stored user camera comes back in portrait mounting; only a
            // camera added in this run is landscape.
            _cameras->append(new CameraMetaData(camera.name, camera.name, camera.name, camera.sensorWidth,
                                                camera.sensorHeight, camera.imageWidth, camera.imageHeight,
                                                camera.focalLength, false /* landscape */, false,
                                                camera.minTriggerInterval, camera.name, this));
            _cameraBrandList.append(camera.name);
        }
    }
    // Sent once, after both lists are complete, so a listener does not see them at different
    // lengths.
    emit camerasChanged();
}

bool MorvikMissionController::addNewCamera(QString name, double sensorWidth, double sensorHeight, double imageWidth,
                                           double imageHeight, double focalLength, double minTriggerInterval)
{
    const StoredCamera camera{ name, sensorWidth, sensorHeight, imageWidth, imageHeight, focalLength, minTriggerInterval };
    if (!camera.valid()) {
        return false;
    }
    _cameras->append(new CameraMetaData(name, name, name, sensorWidth, sensorHeight, imageWidth, imageHeight,
                                        focalLength, true /* landscape */, false, minTriggerInterval, name, this));
    _cameraBrandList.append(name);
    emit camerasChanged();
    // The new camera is the last row, so the first user camera gets index 31. camerasChanged() has
    // gone out before, which lets listeners know the row by the time the index points at it.
    _currentCameraIndex = _cameras->count() - 1;
    emit currentCameraIndexChanged();
    saveCameraList();
    return true;
}

bool MorvikMissionController::deleteCamera(int index)
{
    if (index < 0 || index >= _cameras->count()) {
        return false;
    }
    // Built-in rows come back at every start, and the missions' rows rely on
    // them keeping their places: only the user's cameras can go.
    auto* row = _cameras->value<CameraMetaData*>(index);
    if (!row || !row->isCustomized()) {
        qCDebug(MorvikMissionControllerLog) << "deleteCamera: built-in row kept" << index;
        return false;
    }
    _cameras->removeAt(index);
    // The row is out of the model, but a view or slot may still hold the pointer during this
    // event; deletion waits for the event loop.
    row->deleteLater();
    // The same index fits because both lists grow together; skipping this would put the name of
    // each later row one place off.
    _cameraBrandList.removeAt(index);

    // Missions name their camera by row: the rows after the deleted one move
    // up, and a mission on the deleted row falls back to the first row.
    for (int i = 0; i < _missions->count(); i++) {
        // The cast gives null for missions of other types, which are passed over. The index handed
        // on is the one before removal: for 32, a mission on row 33 belongs on row 32 afterwards.
        if (auto* mapping = qobject_cast<MorvikMappingAreaMission*>(_missions->get(i))) {
            mapping->cameraRowRemoved(index);
        }
    }

    // Row 0 is the manual entry and cannot be deleted, so this index is valid whatever is left,
    // and may go out before camerasChanged().
    _currentCameraIndex = 0;
    emit currentCameraIndexChanged();
    emit camerasChanged();
    saveCameraList();
    return true;
}

void MorvikMissionController::saveCameraList()
{
    QSettings settings;
    int stored = 0;
    for (int row = 0; row < _cameras->count(); row++) {
        auto* camera = _cameras->value<CameraMetaData*>(row);
        if (!camera || !camera->isCustomized()) {
            continue;
        }
        // Numbered by stored, not by row: row 31 goes to mappingCamera0. The loader walks 0 to
        // count - 1 and relies on numbers without gaps.
        settings.beginGroup(QString::fromLatin1(kCameraItemGroup).arg(stored));
        settings.setValue(QStringLiteral("name"), camera->canonicalName());
        settings.setValue(QStringLiteral("sensorWidth"), camera->sensorWidth());
        settings.setValue(QStringLiteral("sensorHeight"), camera->sensorHeight());
        settings.setValue(QStringLiteral("imageWidth"), camera->imageWidth());
        settings.setValue(QStringLiteral("imageHeight"), camera->imageHeight());
        settings.setValue(QStringLiteral("focalLength"), camera->focalLength());
        settings.setValue(QStringLiteral("minTriggerInterval"), camera->minTriggerInterval());
        settings.endGroup();
        stored++;
    }
    // Written with no group open, so that the key is not nested. The count also retires old
    // groups: going from three cameras to two leaves mappingCamera2 in the settings, but the
    // loader stops after mappingCamera1.
    settings.setValue(QStringLiteral("%1/%2").arg(QLatin1String(kCameraGroup), QLatin1String(kCameraCountKey)), stored);
}
