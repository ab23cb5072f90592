#pragma once

#include <QObject>

// The map engine: the offline tile cache and its worker. One per process,
// created on first request by getVntMapEngine() and deleted by main at exit
// through destroyVntMapEngine().
class VntMapEngine : public QObject
{
    Q_OBJECT

public:
    explicit VntMapEngine(QObject* parent = nullptr);
    ~VntMapEngine() override;

    // Prepares the disk cache and starts the cache worker. Called once by main.
    // TODO: the tile cache database and its worker thread.
    void init();

    bool initialized() const { return _initialized; }

    // True when init() had to reset the offline cache database.
    bool wasCacheReset() const { return _cacheWasReset; }

private:
    bool _initialized   = false;
    bool _cacheWasReset = false;
};

// The process-wide engine, created on the first call. GUI thread only.
VntMapEngine* getVntMapEngine();
// Deletes the process-wide engine and clears the pointer.
void destroyVntMapEngine();
