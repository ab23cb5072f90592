#pragma once

#include "VntMapTasks.h"

#include <QObject>
#include <QString>

class UrlFactory;

// The map engine: the offline tile cache and its worker. One per process,
// created on first request by getVntMapEngine() and deleted by main at exit
// through destroyVntMapEngine().
// TODO: the tile cache database and its worker thread; until then every
// cache task is refused and nothing is stored.
class VntMapEngine : public QObject
{
    Q_OBJECT

public:
    explicit VntMapEngine(QObject* parent = nullptr);
    ~VntMapEngine() override;

    void init();

    bool initialized() const { return _initialized; }
    bool wasCacheReset() const { return _cacheWasReset; }

    bool addTask(VntMapTask* task);
    void storeTile(const QString& type, const QString& hash, const QByteArray& image, const QString& format,
                   quint64 set = VntDefaultSetId);
    static QString tileHash(const QString& type, int x, int y, int z);

    quint32 maxMemCache() { return 128; }
    void    testInternet() { _internetActive = true; }
    bool    isInternetActive() const { return _internetActive; }
    QString cachePath() const { return QString(); }
    QString userAgent() const { return _userAgent; }
    void    setUserAgent(const QString& ua) { _userAgent = ua; }
    UrlFactory* urlFactory() const { return _urlFactory; }

private:
    UrlFactory* _urlFactory     = nullptr;
    QString     _userAgent;
    bool        _initialized    = false;
    bool        _cacheWasReset  = false;
    bool        _internetActive = false;
};

VntMapEngine* getVntMapEngine();
void destroyVntMapEngine();
