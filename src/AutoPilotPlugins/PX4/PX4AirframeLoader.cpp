#include "PX4AirframeLoader.h"
#include "PX4MetaDataLanguage.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"

#include <QFile>
#include <QXmlStreamReader>

#include <future>

#include "VntXmlLimits.h"

VNT_LOGGING_CATEGORY(PX4AirframeLoaderLog, "PX4AirframeLoaderLog")

const char* const AirframeCatalog::unknownImageResource   = "qrc:/qmlimages/Airframe/AirframeUnknown";
const char* const PX4AirframeLoader::chineseAirframeFile = ":/AutoPilotPlugins/PX4/AirframeFactMetaData.xml";
const char* const PX4AirframeLoader::englishAirframeFile = ":/AutoPilotPlugins/PX4/AirframeFactMetaDataEn.xml";

// The airframe files and pictures are compiled into this static library.
static void initPX4AirframeResources()
{
    static const bool initialised = [] {
        Q_INIT_RESOURCE(PX4AirframeLoader);
        return true;
    }();
    Q_UNUSED(initialised)
}

namespace {

// Set once the catalogue's read has begun: it is read once per run.
bool airframeMetaDataLoaded = false;
// Set while the worker reads (window's thread only).
bool airframeCatalogReading = false;

// The worker reading the catalogue. A firmware image may leave a file of up to
// the metadata size limit beside the settings: reading that takes seconds,
// which the window's thread must not spend. Kept so that the process waits
// for the worker at exit instead of leaving it running.
std::future<void>& airframeCatalogWorker()
{
    static std::future<void> worker;
    return worker;
}

// Runs on the worker thread: the file beside the settings when it reads
// whole, else the built-in edition (never half a list).
AirframeCatalog readAirframeCatalog(const QString& file, const QString& builtIn)
{
    if (file != builtIn) {
        AirframeCatalog scratch;
        bool            complete = false;
        if (PX4AirframeLoader::readAirframeFile(file, scratch, &complete) && complete && !scratch.isEmpty()) {
            return scratch;
        }
        qCWarning(PX4AirframeLoaderLog) << "Airframe file unusable, using the built-in list instead:" << file;
    }
    AirframeCatalog catalog;
    PX4AirframeLoader::readAirframeFile(builtIn, catalog);
    return catalog;
}

} // namespace

// ---------------------------------------------------------------------------
// AirframeCatalog

AirframeCatalog& AirframeCatalog::instance()
{
    static AirframeCatalog catalog;
    return catalog;
}

bool AirframeCatalog::reading()
{
    return airframeCatalogReading;
}

AirframeCatalogNotifier* AirframeCatalogNotifier::instance()
{
    // Never deleted: a read still running at exit posts to it.
    static AirframeCatalogNotifier* notifier = new AirframeCatalogNotifier;
    return notifier;
}

QString AirframeCatalog::_pictureResource(const QString& baseName)
{
    initPX4AirframeResources();
    const QString path = QStringLiteral(":/qmlimages/MorvikAirFrame/") + baseName;
    return QFile::exists(path) ? QStringLiteral("qrc") + path : QString();
}

void AirframeCatalog::insert(const QString& groupName, const QString& image, const QString& subImage, const QString& airframeName, int id)
{
    auto group = _entries.find(groupName);
    if (group == _entries.end()) {
        AirframeGroupEntry entry;
        entry.name = groupName;
        if (!image.isEmpty()) {
            entry.imageResource = _pictureResource(image);
        }
        if (entry.imageResource.isEmpty()) {
            entry.imageResource = QString::fromLatin1(unknownImageResource);
        }
        // A named but missing reversed picture stays empty: the page then shows
        // none rather than suggesting an unknown airframe.
        entry.subImageResource = subImage.isEmpty() ? QString::fromLatin1(unknownImageResource) : _pictureResource(subImage);
        group = _entries.insert(groupName, entry);
    }
    group->airframes.append(AirframeEntry { airframeName, id });
}

// ---------------------------------------------------------------------------
// PX4AirframeLoader

PX4AirframeLoader::PX4AirframeLoader(QObject* parent)
    : QObject(parent)
{
}

QString PX4AirframeLoader::airframeMetaDataFile()
{
    const QString localFile = VntApplication::cachedAirframeMetaDataFile();
    if (QFile::exists(localFile)) {
        return localFile;
    }
    return builtInAirframeMetaDataFile();
}

QString PX4AirframeLoader::builtInAirframeMetaDataFile()
{
    initPX4AirframeResources();
    return QString::fromLatin1(PX4MetaDataLanguage::chineseEdition() ? chineseAirframeFile : englishAirframeFile);
}

void PX4AirframeLoader::loadAirframeMetaData()
{
    if (airframeMetaDataLoaded) {
        return;
    }

    qCDebug(PX4AirframeLoaderLog) << "Loading PX4 airframe fact meta data";

    if (!AirframeCatalog::instance().isEmpty()) {
        // Filled by other means: reading a file on top would mix them.
        qCWarning(PX4AirframeLoaderLog) << "Internal error";
        return;
    }
    airframeMetaDataLoaded = true;

    // The choice of file reads settings, and the notifier must live on the
    // window's thread: both are made here.
    initPX4AirframeResources();
    const QString file    = airframeMetaDataFile();
    const QString builtIn = builtInAirframeMetaDataFile();
    AirframeCatalogNotifier* notifier = AirframeCatalogNotifier::instance();
    airframeCatalogReading = true;
    airframeCatalogWorker() = std::async(std::launch::async, [file, builtIn, notifier]() {
        // Worker thread: reads into a catalogue of its own, handed over by a
        // queued call that runs on the notifier's (the window's) thread.
        const AirframeCatalog catalog = readAirframeCatalog(file, builtIn);
        QMetaObject::invokeMethod(notifier, [catalog, notifier]() {
            AirframeCatalog::instance() = catalog;
            airframeCatalogReading = false;
            qCDebug(PX4AirframeLoaderLog) << "Airframe catalogue read:" << catalog.entries().count() << "types";
            emit notifier->catalogChanged();
        }, Qt::QueuedConnection);
    });
}

bool PX4AirframeLoader::readAirframeFile(const QString& path, AirframeCatalog& catalog, bool* complete)
{
    qCDebug(PX4AirframeLoaderLog) << "Loading meta data file:" << path;
    initPX4AirframeResources();
    if (complete) {
        *complete = false;
    }

    if (!QFile::exists(path)) {
        qCWarning(PX4AirframeLoaderLog) << "Internal error" << path;
        return false;
    }
    QByteArray bytes;
    QString    readError;
    if (!VntXmlLimits::readFile(path, VntXmlLimits::maxMetaDataFileBytes, bytes, readError)) {
        qCWarning(PX4AirframeLoaderLog) << "Failed opening airframe XML" << path << readError;
        return false;
    }

    QXmlStreamReader xml(bytes);
    if (xml.hasError()) {
        qCWarning(PX4AirframeLoaderLog) << "Badly formed XML" << xml.errorString();
        return false;
    }

    enum class State { None, InAirframes, VersionSeen, InGroup, InAirframe };
    State   state = State::None;
    QString groupName;
    QString image;
    QString subImage;

    auto badlyFormed = [&xml, &path]() {
        qCWarning(PX4AirframeLoaderLog) << "Badly formed XML" << xml.name() << "line" << xml.lineNumber() << path;
        return false;
    };

    if (!VntXmlLimits::nestingWithin(bytes)) {
        return badlyFormed();
    }
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QStringRef name = xml.name();
            if (name == QLatin1String("airframes")) {
                if (state != State::None) {
                    return badlyFormed();
                }
                state = State::InAirframes;
            } else if (name == QLatin1String("version")) {
                if (state != State::InAirframes) {
                    return badlyFormed();
                }
                bool ok = false;
                const int version = xml.readElementText().toInt(&ok);
                if (!ok) {
                    return badlyFormed();
                }
                if (version < 1) {
                    qCDebug(PX4AirframeLoaderLog) << "Airframe version stamp too old, skipping load. Found:" << version << "Want: 3 File:" << path;
                    return false;
                }
                state = State::VersionSeen;
            } else if (name == QLatin1String("airframe_version_major") || name == QLatin1String("airframe_version_minor")) {
                // Not needed: the format has not changed within version 1.
            } else if (name == QLatin1String("airframe_group")) {
                if (state != State::VersionSeen) {
                    qCDebug(PX4AirframeLoaderLog) << "Parameter version stamp not found, skipping load" << path;
                    return false;
                }
                const QXmlStreamAttributes attributes = xml.attributes();
                if (!attributes.hasAttribute(QLatin1String("name")) || !attributes.hasAttribute(QLatin1String("image"))) {
                    return badlyFormed();
                }
                groupName = attributes.value(QLatin1String("name")).toString();
                image     = attributes.value(QLatin1String("image")).toString();
                subImage  = attributes.value(QLatin1String("subimage")).toString();
                qCDebug(PX4AirframeLoaderLog) << "Found group: " << groupName;
                state = State::InGroup;
            } else if (name == QLatin1String("airframe")) {
                if (state != State::InGroup) {
                    return badlyFormed();
                }
                const QXmlStreamAttributes attributes = xml.attributes();
                if (!attributes.hasAttribute(QLatin1String("name")) || !attributes.hasAttribute(QLatin1String("id"))) {
                    return badlyFormed();
                }
                const QString airframeName = attributes.value(QLatin1String("name")).toString();
                const QString idText       = attributes.value(QLatin1String("id")).toString();
                qCDebug(PX4AirframeLoaderLog) << "Found airframe name:" << airframeName << " type:" << groupName << " id:" << idText;
                catalog.insert(groupName, image, subImage, airframeName, idText.toInt()); // 0 when not a number
                state = State::InAirframe;
            } else if (state != State::InAirframe) {
                // Anything may describe an airframe; nothing else is allowed elsewhere.
                return badlyFormed();
            }
        } else if (xml.isEndElement()) {
            const QStringRef name = xml.name();
            if (name == QLatin1String("airframe")) {
                state = State::InGroup;
            } else if (name == QLatin1String("airframe_group")) {
                state = State::VersionSeen;
            } else if (name == QLatin1String("airframes")) {
                state = State::InAirframes;
            }
        }
    }

    if (xml.hasError()) {
        // The airframes before the fault stay; the file is not read again.
        qCWarning(PX4AirframeLoaderLog) << "Badly formed XML" << xml.errorString() << "line" << xml.lineNumber() << path;
    } else if (complete) {
        *complete = true;
    }
    return true;
}
