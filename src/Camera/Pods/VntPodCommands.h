#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The command frames one gimbal pod is sent for the operator's operations,
// with the state that belongs to that one pod: the zoom toggle and zoom step
// of INYYO and Viewlink pods and the sequence number of SIYI stop frames.
// Every camera holds its own, so two pods of one family never disturb each
// other's frames.
//
// An operation a family has no frame for gives an empty list.
class VntPodCommands
{
public:
    enum Family { NoPod, Skydroid3Axis, Inyyo, Viewlink, Siyi };

    explicit VntPodCommands(Family family = NoPod) : _family(family) {}

    // The family of a camera model name ("SkydroidCameral-3Axis", "INYYO",
    // "Viewling", "A8MINI"); NoPod for any other name.
    static Family familyOf(const QString& modelName);

    Family family() const { return _family; }

    QList<QByteArray> gimbalUp() const;
    QList<QByteArray> gimbalDown() const;
    QList<QByteArray> gimbalCenter() const;
    // pitchRate and yawRate as the operator gives them; speed is the camera
    // manager's speed factor (INYYO only).
    QList<QByteArray> gimbalMotion(float pitchRate, float yawRate, double speed);
    QList<QByteArray> takePhoto() const;
    QList<QByteArray> startVideo() const;
    QList<QByteArray> stopVideo() const;
    QList<QByteArray> videoMode(int mode) const;
    QList<QByteArray> irColor(int index) const;
    QList<QByteArray> yawMode(int index) const;
    QList<QByteArray> stopTracking() const;
    QList<QByteArray> trackPoint(int x, int y) const;
    QList<QByteArray> startZoom(int direction);
    QList<QByteArray> stopZoom() const;
    QList<QByteArray> reboot() const;

    // Frames of the link itself.
    static QByteArray siyiInitRequest();      // 0x15
    static QByteArray siyiConfigRequest();    // 0x0A
    static QByteArray siyiHardwareIdRequest(); // 0x02
    static QByteArray siyiHeartbeat();
    static QList<QByteArray> viewlinkInit();
    static QList<QByteArray> inyyoRequests();

    bool    zoomToggle() const   { return _zoomToggle; }
    int     zoomStep() const     { return _zoomStep; }
    quint16 siyiSequence() const { return _siyiSequence; }

    // The SIYI pitch and yaw bytes of a moving frame: rates clamped to -15..15,
    // yaw reversed, integer parts.
    static void siyiRateBytes(float pitchRate, float yawRate, qint8& pitchByte, qint8& yawByte);

private:
    Family  _family       = NoPod;
    bool    _zoomToggle   = false;
    int     _zoomStep     = 0;
    quint16 _siyiSequence = 0;
};
