#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QMap>
#include <QObject>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(PX4AirframeLoaderLog)

// One airframe of an airframe type: its name and its "AC_UAVType" value.
struct AirframeEntry
{
    QString name;
    int     id = 0;
};

// One airframe type (quadrotor X, hexarotor +, ...) with its pictures and its
// airframes: the normal one and, for most types, the reversed motor-direction one.
struct AirframeGroupEntry
{
    QString              name;
    QString              imageResource;     // "qrc:..." URL of the type's picture
    QString              subImageResource;  // "qrc:..." URL of the reversed variant's picture, or empty
    QList<AirframeEntry> airframes;         // in insertion order
};

// The airframe types the vendor's flight controller supports, by type name.
// GUI thread only; not guarded (the loader's worker fills a catalogue of its
// own, handed over on the window's thread).
class AirframeCatalog
{
public:
    // The process-wide catalogue the airframe and summary pages read. It is
    // filled by PX4AirframeLoader and never cleared. It never waits: while the
    // loader's read is still running it is empty, and when the read ends it
    // takes the result over and AirframeCatalogNotifier::catalogChanged says so.
    static AirframeCatalog& instance();
    // True from the start of the loader's read until instance() took it over.
    static bool reading();

    // Adds an airframe to its type, making the type on its first airframe. The
    // pictures of a type are those of its first insert; later ones are ignored.
    void insert(const QString& groupName, const QString& image, const QString& subImage, const QString& airframeName, int id);

    // The types in ascending order of their names (not in file order).
    const QMap<QString, AirframeGroupEntry>& entries() const { return _entries; }
    bool isEmpty() const { return _entries.isEmpty(); }

    // Shown for a type without a picture of its own.
    static const char* const unknownImageResource;

private:
    static QString _pictureResource(const QString& baseName);

    QMap<QString, AirframeGroupEntry> _entries;
};

// Tells the pages on the window's thread that the process-wide catalogue
// changed: the loader's read ended and AirframeCatalog::instance() holds its
// result. One object per process, made on the window's thread by the first
// call to instance(); never deleted (the read may end as the process exits).
class AirframeCatalogNotifier : public QObject
{
    Q_OBJECT

public:
    static AirframeCatalogNotifier* instance();

signals:
    void catalogChanged();

private:
    AirframeCatalogNotifier() = default;
};

// Reads the airframe metadata file into the process-wide AirframeCatalog: a file
// "PX4AirframeFactMetaData.xml" beside the settings file when there is one, else
// the built-in Chinese or English edition chosen by the language setting.
//
// The catalogue is read once per run, on a worker thread (a file beside the
// settings may be large): loadAirframeMetaData() returns at once, and the
// result is handed to AirframeCatalog::instance() on the window's thread by a
// queued call, followed by AirframeCatalogNotifier::catalogChanged. A file beside the settings that is
// garbage, too large, nested too deeply or stops part-way is not used: the
// built-in edition is read instead. Problems go to the log only.
class PX4AirframeLoader : public QObject
{
    Q_OBJECT

public:
    explicit PX4AirframeLoader(QObject* parent = nullptr);

    void loadAirframeMetaData();

    static const char* const chineseAirframeFile;
    static const char* const englishAirframeFile;

    // The file loadAirframeMetaData() reads now.
    static QString airframeMetaDataFile();

    // The built-in edition chosen by the language setting.
    static QString builtInAirframeMetaDataFile();

    // Reads one file into a catalogue. True when the reader went through to the
    // end of the document; false when it stopped early (the airframes inserted
    // before the stop stay). complete, when given, tells whether the document
    // was also free of XML errors (a truncated file reads "to the end" too).
    // Files above the metadata size limit or nested too deeply are refused.
    static bool readAirframeFile(const QString& path, AirframeCatalog& catalog, bool* complete = nullptr);
};
