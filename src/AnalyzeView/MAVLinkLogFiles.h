#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

class MAVLinkLogManager;

// One streamed log file of the log folder, as the logging settings list it.
// An existing file counts as uploaded when its empty ".uploaded" companion
// (the same path with ".ulg" replaced) is there. GUI thread only.
class MAVLinkLogFiles : public QObject
{
    Q_OBJECT

    Q_PROPERTY(QString name      READ name      CONSTANT)
    Q_PROPERTY(uint    size      READ size      NOTIFY sizeChanged)
    Q_PROPERTY(bool    selected  READ selected  WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(bool    uploading READ uploading NOTIFY uploadingChanged)
    Q_PROPERTY(qreal   progress  READ progress  NOTIFY progressChanged)
    Q_PROPERTY(bool    writing   READ writing   NOTIFY writingChanged)
    Q_PROPERTY(bool    uploaded  READ uploaded  NOTIFY uploadedChanged)

public:
    // name is the file's base name; a new file (being written) starts empty.
    MAVLinkLogFiles(MAVLinkLogManager* manager, const QString& filePath, bool newFile = false);

    QString  name() const      { return _name; }
    uint32_t size() const      { return _size; }
    bool     selected() const  { return _selected; }
    bool     uploading() const { return _uploading; }
    qreal    progress() const  { return _progress; }
    bool     writing() const   { return _writing; }
    bool     uploaded() const  { return _uploaded; }

    // Also tells the manager (selectedCountChanged).
    void setSelected(bool selected);
    void setSize(uint32_t size);
    void setUploading(bool uploading);
    void setProgress(qreal progress);
    void setWriting(bool writing);
    void setUploaded(bool uploaded);

signals:
    void sizeChanged();
    void selectedChanged();
    void uploadingChanged();
    void progressChanged();
    void writingChanged();
    void uploadedChanged();

private:
    MAVLinkLogManager* _manager;
    QString  _name;
    uint32_t _size      = 0;
    bool     _selected  = false;
    bool     _uploading = false;
    qreal    _progress  = 0;
    bool     _writing   = false;
    bool     _uploaded  = false;
};
