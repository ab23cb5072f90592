/*
 * Holds what the list shows of one log file, read from disk once in the constructor and changed
 * through the setters after that. Each setter stores its value before it emits, so a slot that
 * reads it back sees the new one.
 */
#include "MAVLinkLogFiles.h"
#include "MAVLinkLogManager.h"

#include <QFile>
#include <QFileInfo>

MAVLinkLogFiles::MAVLinkLogFiles(MAVLinkLogManager* manager, const QString& filePath, bool newFile)
    : _manager(manager)
    , _name(QFileInfo(filePath).baseName())
{
    // A new file keeps the defaults, size 0 and not uploaded, whatever is on disk.
    if (!newFile) {
        const QFileInfo info(filePath);
        _size = static_cast<uint32_t>(info.size());
        QString companion = filePath;
        companion.replace(MAVLinkLogManager::ulogExtension, MAVLinkLogManager::uploadedExtension);
        _uploaded = QFile::exists(companion);
    }
}

void MAVLinkLogFiles::setSelected(bool selected)
{
    _selected = selected;
    emit selectedChanged();
    // The manager may be null; the entry then announces only its own change.
    if (_manager) {
        emit _manager->selectedCountChanged();
    }
}

void MAVLinkLogFiles::setSize(uint32_t size)
{
    _size = size;
    emit sizeChanged();
}

void MAVLinkLogFiles::setUploading(bool uploading)
{
    _uploading = uploading;
    emit uploadingChanged();
}

void MAVLinkLogFiles::setProgress(qreal progress)
{
    _progress = progress;
    emit progressChanged();
}

void MAVLinkLogFiles::setWriting(bool writing)
{
    _writing = writing;
    emit writingChanged();
}

void MAVLinkLogFiles::setUploaded(bool uploaded)
{
    _uploaded = uploaded;
    emit uploadedChanged();
}
