#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// One satellite seen in the NTRIP correction stream, with its carrier-to-noise
// ratio in dB-Hz. The ratio turns invalid (-1) when it is not refreshed within
// five seconds. GUI thread.
class satelliteInfo : public QObject
{
    Q_OBJECT

    Q_PROPERTY(int     cnr  READ cnr  WRITE setCnr  NOTIFY cnrChanged)
    Q_PROPERTY(int     id   READ id   WRITE setId   NOTIFY infoChanged)
    Q_PROPERTY(QString type READ type WRITE setType NOTIFY infoChanged)

public:
    static constexpr int invalidCnr        = -1;
    static constexpr int validityTimeoutMs = 5000;

    // type: "G" GPS, "R" GLONASS, "B" BeiDou. The validity timer starts here.
    satelliteInfo(int cnr, int id, const QString& type, QObject* parent = nullptr);

    int     cnr() const  { return _cnr; }
    int     id() const   { return _id; }
    QString type() const { return _type; }

    // Each stores and signals only a change.
    void setCnr(int cnr);
    void setId(int id);
    void setType(const QString& type);

    // A fresh ratio arrived: the validity period starts again.
    void restartValidity() { _validityTimer.start(); }

signals:
    void infoChanged();
    void cnrChanged();

private slots:
    void setCnrInvalid();

private:
    int     _cnr;
    int     _id;
    QString _type;
    QTimer  _validityTimer;
};
