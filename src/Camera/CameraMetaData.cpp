/*
 * Supplies camera models from a fixed table and lets their sizes and names be edited afterwards.
 * Each table row becomes a heap object through the private constructor, which translates brand and
 * model at that moment. The public constructor marks its camera as customised and drops the
 * orientation argument; builtInRow calls it and then corrects both flags before returning the
 * object. Edits go through setters that share one template, which compares, stores and then
 * signals, while fields without a setter keep the values they had when the object was handed out.
 */
#include "CameraMetaData.h"

#include <QCoreApplication>

#include <iterator>

// One row of the built-in catalogue. The texts are translation sources of the
// "CameraMetaData" context; the canonical name itself stays untranslated.
struct CameraMetaData::BuiltIn {
    // The three texts point at string literals, so rows own no memory and can be copied or kept
    // for the life of the process. They hold the untranslated source, which has to stay available
    // because translation happens anew for each object built.
    const char* canonicalName;
    const char* brand;
    const char* model;
    // With millimetres and pixels in one row, the size of a pixel on the sensor follows directly:
    // 23.5 mm over 6000 px is about 0.0039 mm.
    double      sensorWidth;
    double      sensorHeight;
    double      imageWidth;
    double      imageHeight;
    double      focalLength;
    bool        landscape;
    bool        fixedOrientation;
    double      minTriggerInterval;
    // A flag is enough here because the deprecated name is derived from canonicalName by
    // translation, so a second text per row would only repeat it.
    bool        hasDeprecatedName;   // the translated canonical name, or empty
};

// Marks a literal for the translation tools but leaves it a plain literal, so the table stays
// constant data. The context must match the one given to translate() in the private constructor;
// with a different one the lookup finds nothing and the source text is shown.
#define VNT_CAM(text) QT_TRANSLATE_NOOP("CameraMetaData", text)

// Stores the texts exactly as passed, with no translation, and does not check the numbers. The
// last two fixed values, orientation false and customised true, are what builtInRow has to
// overwrite.
CameraMetaData::CameraMetaData(const QString& canonicalName, const QString& brand, const QString& model,
                               double sensorWidth, double sensorHeight, double imageWidth, double imageHeight,
                               double focalLength, bool landscape, bool fixedOrientation, double minTriggerInterval,
                               const QString& deprecatedTranslatedName, QObject* parent)
    : QObject(parent)
    , _canonicalName(canonicalName)
    , _brand(brand)
    , _model(model)
    , _sensorWidth(sensorWidth)
    , _sensorHeight(sensorHeight)
    , _imageWidth(imageWidth)
    , _imageHeight(imageHeight)
    , _focalLength(focalLength)
    , _landscape(landscape)
    , _fixedOrientation(false)
    , _minTriggerInterval(minTriggerInterval)
    , _deprecatedTranslatedName(deprecatedTranslatedName)
    , _isCustomized(true)
{
    // Passing true has no effect, since the member was already set to false in the initialiser
    // list; the macro only keeps the compiler from warning about the unread argument.
    Q_UNUSED(fixedOrientation)
}

// Translations are looked up once and stored, so a language change later does not alter existing
// objects; a new list must be built for that. Without a matching translation the source text is
// used. The row for 'Sony a6000 16mm' also stores its translated canonical name as the deprecated
// name, while 'Sony a6000 35mm' has the flag off and gets an empty string.
CameraMetaData::CameraMetaData(const BuiltIn& entry, QObject* parent)
    : QObject(parent)
    , _canonicalName(QString::fromUtf8(entry.canonicalName))
    , _brand(QCoreApplication::translate("CameraMetaData", entry.brand))
    , _model(QCoreApplication::translate("CameraMetaData", entry.model))
    , _sensorWidth(entry.sensorWidth)
    , _sensorHeight(entry.sensorHeight)
    , _imageWidth(entry.imageWidth)
    , _imageHeight(entry.imageHeight)
    , _focalLength(entry.focalLength)
    , _landscape(entry.landscape)
    , _fixedOrientation(entry.fixedOrientation)
    , _minTriggerInterval(entry.minTriggerInterval)
    , _deprecatedTranslatedName(entry.hasDeprecatedName ? QCoreApplication::translate("CameraMetaData", entry.canonicalName) : QString())
    , _isCustomized(false)
{
}

// Exists because the private constructor takes only a BuiltIn row, whose type is hidden in this
// source file. Other tables can reach the same result through this function with ready-made texts.
CameraMetaData* CameraMetaData::builtInRow(const QString& canonicalName, const QString& brand, const QString& model,
                                           double sensorWidth, double sensorHeight, double imageWidth,
                                           double imageHeight, double focalLength, bool landscape,
                                           bool fixedOrientation, double minTriggerInterval,
                                           const QString& deprecatedTranslatedName, QObject* parent)
{
    // With a parent, Qt deletes the row together with it; with the default null parent the caller
    // has to delete it.
    auto* row = new CameraMetaData(canonicalName, brand, model, sensorWidth, sensorHeight, imageWidth, imageHeight,
                                   focalLength, landscape, fixedOrientation, minTriggerInterval,
                                   deprecatedTranslatedName, parent);
    // Must follow construction, because the constructor has discarded the argument. Writing the
    // member directly raises no signal, which is fine as nobody can be connected to the object
    // yet.
    row->_fixedOrientation = fixedOrientation;
    // Without this line the row would report itself as a camera defined by the user.
    row->_isCustomized = false;
    return row;
}

// Each call allocates a fresh set, so editing a camera from one list leaves the table and other
// lists untouched. Two calls with the same parent leave it owning 60 objects until they are
// deleted.
QList<CameraMetaData*> CameraMetaData::builtInCameras(QObject* parent)
{
    // canonical name, brand, model, sensor w x h (mm), image w x h (px), focal
    // length (mm), landscape, fixed orientation, min trigger interval (s),
    // whether the translated canonical name is kept as deprecated name.
    static const BuiltIn table[] = {
        { VNT_CAM("Canon S100 PowerShot"),         VNT_CAM("Canon"),   VNT_CAM("S100 PowerShot"),          7.6,     5.7,    4000, 3000, 5.2,  true, false, 0,   true  },
        { VNT_CAM("Canon EOS-M 22mm"),             VNT_CAM("Canon"),   VNT_CAM("EOS-M 22mm"),              22.3,    14.9,   5184, 3456, 22,   true, false, 0,   true  },
        { VNT_CAM("Canon G9 X PowerShot"),         VNT_CAM("Canon"),   VNT_CAM("G9 X PowerShot"),          13.2,    8.8,    5488, 3680, 10.2, true, false, 0,   true  },
        { VNT_CAM("Canon SX260 HS PowerShot"),     VNT_CAM("Canon"),   VNT_CAM("SX260 HS PowerShot"),      6.17,    4.55,   4000, 3000, 4.5,  true, false, 0,   true  },
        { VNT_CAM("GoPro Hero 4"),                 VNT_CAM("GoPro"),   VNT_CAM("Hero 4"),                  6.17,    4.55,   4000, 3000, 2.98, true, false, 0,   true  },
        { VNT_CAM("Parrot Sequioa RGB"),           VNT_CAM("Parrot"),  VNT_CAM("Sequioa RGB"),             6.17,    4.63,   4608, 3456, 4.9,  true, false, 1,   true  },
        { VNT_CAM("Parrot Sequioa Monochrome"),    VNT_CAM("Parrot"),  VNT_CAM("Sequioa Monochrome"),      4.8,     3.6,    1280, 960,  4,    true, false, 0.8, true  },
        { VNT_CAM("RedEdge"),                      VNT_CAM("RedEdge"), VNT_CAM("RedEdge"),                 4.8,     3.6,    1280, 960,  5.5,  true, false, 0,   true  },
        { VNT_CAM("Ricoh GR II"),                  VNT_CAM("Ricoh"),   VNT_CAM("GR II"),                   23.7,    15.7,   4928, 3264, 18.3, true, false, 0,   true  },
        { VNT_CAM("Sentera Double 4K Sensor"),     VNT_CAM("Sentera"), VNT_CAM("Double 4K Sensor"),        6.2,     4.65,   4000, 3000, 5.4,  true, false, 0,   true  },
        { VNT_CAM("Sentera NDVI Single Sensor"),   VNT_CAM("Sentera"), VNT_CAM("NDVI Single Sensor"),      4.68,    3.56,   1248, 952,  4.14, true, false, 0,   true  },
        { VNT_CAM("Sony a6000 16mm"),              VNT_CAM("Sony"),    VNT_CAM("a6000 16mm"),              23.5,    15.6,   6000, 4000, 16,   true, false, 2,   true  },
        { VNT_CAM("Sony a6000 35mm"),              VNT_CAM("Sony"),    VNT_CAM("a6000 35mm"),              23.5,    15.6,   6000, 4000, 35,   true, false, 2,   false },
        { VNT_CAM("Sony a6300 Zeiss 21mm f/2.8"),  VNT_CAM("Sony"),    VNT_CAM("a6300 Zeiss 21mm f/2.8"),  23.5,    15.6,   6000, 4000, 21,   true, false, 2,   true  },
        { VNT_CAM("Sony a6300 Sony 28mm f/2.0"),   VNT_CAM("Sony"),    VNT_CAM("a6300 Sony 28mm f/2.0"),   23.5,    15.6,   6000, 4000, 28,   true, false, 2,   true  },
        { VNT_CAM("Sony a7R II Zeiss 21mm f/2.8"), VNT_CAM("Sony"),    VNT_CAM("a7R II Zeiss 21mm f/2.8"), 35.814,  23.876, 7952, 5304, 21,   true, true,  2,   true  },
        { VNT_CAM("Sony a7R II Sony 28mm f/2.0"),  VNT_CAM("Sony"),    VNT_CAM("a7R II Sony 28mm f/2.0"),  35.814,  23.876, 7952, 5304, 28,   true, true,  2,   true  },
        { VNT_CAM("Sony a7r III 35mm"),            VNT_CAM("Sony"),    VNT_CAM("a7r III 35mm"),            35.9,    24,     7952, 5304, 35,   true, false, 2,   false },
        { VNT_CAM("Sony a7r IV 35mm"),             VNT_CAM("Sony"),    VNT_CAM("a7r IV 35mm"),             35.7,    23.8,   9504, 6336, 35,   true, false, 2,   false },
        { VNT_CAM("Sony DSC-QX30U @ 4.3mm f/3.5"), VNT_CAM("Sony"),    VNT_CAM("DSC-QX30U @ 4.3mm f/3.5"), 7.82,    5.865,  5184, 3888, 4.3,  true, false, 2,   true  },
        { VNT_CAM("Sony DSC-RX0"),                 VNT_CAM("Sony"),    VNT_CAM("DSC-RX0"),                 13.2,    8.8,    4800, 3200, 7.7,  true, false, 0,   true  },
        { VNT_CAM("Sony DSC-RX1R II 35mm"),        VNT_CAM("Sony"),    VNT_CAM("DSC-RX1R II 35mm"),        35.9,    24,     7952, 5304, 35,   true, false, 2,   false },
        { VNT_CAM("Sony ILCE-QX1"),                VNT_CAM("Sony"),    VNT_CAM("ILCE-QX1"),                23.2,    15.4,   5456, 3632, 16,   true, false, 0,   true  },
        { VNT_CAM("Sony NEX-5R 20mm"),             VNT_CAM("Sony"),    VNT_CAM("NEX-5R 20mm"),             23.2,    15.4,   4912, 3264, 20,   true, false, 1,   true  },
        { VNT_CAM("Sony RX100 II 28mm"),           VNT_CAM("Sony"),    VNT_CAM("RX100 II 28mm"),           13.2,    8.8,    5472, 3648, 10.4, true, false, 0,   true  },
        { VNT_CAM("Yuneec CGOET"),                 VNT_CAM("Yuneec"),  VNT_CAM("CGOET"),                   5.6405,  3.1813, 1920, 1080, 3.5,  true, true,  1.3, true  },
        { VNT_CAM("Yuneec E10T"),                  VNT_CAM("Yuneec"),  VNT_CAM("E10T"),                    5.6405,  3.1813, 1920, 1080, 23,   true, true,  1.3, true  },
        { VNT_CAM("Yuneec E50"),                   VNT_CAM("Yuneec"),  VNT_CAM("E50"),                     6.2372,  4.7058, 4000, 3000, 7.2,  true, true,  1.3, true  },
        { VNT_CAM("Yuneec E90"),                   VNT_CAM("Yuneec"),  VNT_CAM("E90"),                     13.3056, 8.656,  5472, 3648, 8.29, true, true,  1.3, true  },
        { VNT_CAM("Flir Duo R"),                   VNT_CAM("Flir"),    VNT_CAM("Duo R"),                   160,     120,    1920, 1080, 1.9,  true, false, 0,   true  },
    };

    // The list holds plain pointers and does not delete the cameras; their lifetime hangs on the
    // parent, or on the caller if that is null.
    QList<CameraMetaData*> cameras;
    // Room for all 30 rows is made up front, so appending does not reallocate. The count comes
    // from the array itself and follows when a row is added.
    cameras.reserve(static_cast<int>(std::size(table)));
    for (const BuiltIn& entry : table) {
        // Table order becomes list order, so moving a row changes its index for callers.
        cameras.append(new CameraMetaData(entry, parent));
    }
    return cameras;
}

// Each setter stores and signals only a real change, so bindings do not loop.
template<typename T, typename Signal>
static void setIfChanged(CameraMetaData* camera, T& field, const T& value, Signal signal)
{
    // The comparison is exact, with no tolerance: setting 16 on a 16 mm lens does nothing, while
    // 16.0001 is stored and signalled. A NaN differs even from itself, so setting it signals each
    // time.
    if (field != value) {
        // Stored before the signal goes out, so a slot that reads the property back already sees
        // the new value.
        field = value;
        emit (camera->*signal)();
    }
}

// Renaming touches this one field; brand, model and the deprecated name stay as they were.
void CameraMetaData::setCanonicalName(const QString& canonicalName)  { setIfChanged(this, _canonicalName, canonicalName, &CameraMetaData::canonicalNameChaned); }
// Width and height are independent: no aspect ratio is kept, and changing both raises two signals,
// with a mixed size visible between them.
void CameraMetaData::setSensorWidth(double sensorWidth)               { setIfChanged(this, _sensorWidth, sensorWidth, &CameraMetaData::sensorWidthChaned); }
void CameraMetaData::setSensorHeight(double sensorHeight)             { setIfChanged(this, _sensorHeight, sensorHeight, &CameraMetaData::sensorHeightChaned); }
void CameraMetaData::setImageWidth(double imageWidth)                 { setIfChanged(this, _imageWidth, imageWidth, &CameraMetaData::imageWidthChaned); }
void CameraMetaData::setImageHeight(double imageHeight)               { setIfChanged(this, _imageHeight, imageHeight, &CameraMetaData::imageHeightChaned); }
void CameraMetaData::setFocalLength(double focalLength)               { setIfChanged(this, _focalLength, focalLength, &CameraMetaData::focalLengthChaned); }
// Like the other setters, this leaves the customised flag alone, so an edited built-in camera
// still reports itself as built in.
void CameraMetaData::setMinTriggerInterval(double minTriggerInterval) { setIfChanged(this, _minTriggerInterval, minTriggerInterval, &CameraMetaData::minTriggerIntervalChaned); }
