#pragma once

#include <QHash>
#include <QLoggingCategory>
#include <QNetworkRequest>
#include <QObject>
#include <QStringList>

class MapProvider;
class QNetworkAccessManager;

Q_DECLARE_LOGGING_CATEGORY(VntMapUrlEngineLog)

// The table of map types: every map layer the station can show or cache,
// by name, with its provider. A map type's numeric id is derived from its
// name (getIdFromType) and is stored in tile cache databases and tile keys.
//
// The table is filled by the constructor and never changes afterwards, so the
// factory may be read from any thread without a lock. Nothing here may insert
// into the table after construction.
class UrlFactory : public QObject
{
    Q_OBJECT

public:
    explicit UrlFactory(QObject* parent = nullptr);
    ~UrlFactory() override;

    // The request of one tile; an empty request for an unknown map type.
    QNetworkRequest getTileURL(int id, int x, int y, int zoom, QNetworkAccessManager* networkManager);
    QNetworkRequest getTileURL(const QString& type, int x, int y, int zoom, QNetworkAccessManager* networkManager);

    // Format of downloaded tile bytes as the map type's provider sees them;
    // empty for an unknown map type.
    QString getImageFormat(int id, const QByteArray& image) const;
    QString getImageFormat(const QString& type, const QByteArray& image) const;

    // Name of the map type with that id; empty when there is none.
    QString getTypeFromId(int id) const;
    // The id of any name, registered or not: the 32-bit string hash of its
    // UTF-16 code units (h = 31·h + u from 0) shifted right by one bit. It
    // must never change: stored databases and exported files depend on it.
    static int getIdFromType(const QString& type);

    // Expected bytes of one tile; 13652 for an unknown map type.
    quint32 averageSizeForType(const QString& type) const;

    MapProvider* getProviderFromId(int id) const;
    // The provider of a map type name, or null.
    MapProvider* getProvider(const QString& type) const { return _providersTable.value(type, nullptr); }
    // False for an id that is in no row.
    bool isElevationId(int id) const;

    // Names of every map type, in the table's own (undefined) order.
    QStringList mapTypeNames() const { return _providersTable.keys(); }
    const QHash<QString, MapProvider*>& providersTable() const { return _providersTable; }

    static constexpr quint32 unknownTypeAverageSize = 13652;

private:
    QHash<QString, MapProvider*> _providersTable;
    QHash<int, QString>          _typeById;   // the reverse of getIdFromType over the table
};
