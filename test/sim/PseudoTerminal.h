#pragma once

#include <QIODevice>
#include <QString>

class QSocketNotifier;

// A pseudo-terminal pair for serial-link tests: the station opens the
// terminal side by name (slaveName) like any serial port, the test reads and
// writes the other side through this device. Raw mode, no echo.
//
// The terminal side stays open here as well, so the controlling side never
// reads a hang-up while the station closes and reopens its port.
class PseudoTerminal : public QIODevice
{
    Q_OBJECT

public:
    explicit PseudoTerminal(QObject* parent = nullptr);
    ~PseudoTerminal() override;

    // Creates the pair and opens this device; false on failure.
    bool open(OpenMode mode = ReadWrite) override;
    void close() override;

    bool    isSequential() const override { return true; }
    qint64  bytesAvailable() const override;

    // Path of the terminal side, e.g. "/dev/pts/3".
    QString slaveName() const { return _slaveName; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    int              _masterFd = -1;
    int              _slaveFd  = -1;
    QString          _slaveName;
    QSocketNotifier* _notifier = nullptr;
};
