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
// GUI thread only; not guarded.
class AirframeCatalog
{
public:
    // The process-wide catalogue the airframe and summary pages read. It is
    // filled by PX4AirframeLoader and never cleared.
    static AirframeCatalog& instance();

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

// Reads the airframe metadata file into the process-wide AirframeCatalog: a file
// "PX4AirframeFactMetaData.xml" beside the settings file when there is one, else
// the built-in Chinese or English edition chosen by the language setting.
//
// The catalogue is read once per run. While nothing could be read, the next
// vehicle's setup plugin tries again; a file that stopped part-way leaves its
// airframes in the catalogue and is not read again. Problems go to the log only.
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

    // Reads one file into a catalogue. True when the reader went through to the
    // end of the document; false when it stopped early (the airframes inserted
    // before the stop stay).
    static bool readAirframeFile(const QString& path, AirframeCatalog& catalog);
};
