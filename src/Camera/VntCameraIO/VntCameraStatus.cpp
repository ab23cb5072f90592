// The status a MAVLink camera reports: its settings, storage, battery and
// capture status, the requests for the first two, and the local snapshots
// taken while the camera shoots at intervals.

#include "VntCameraControl.h"

#include "AppSettings.h"
#include "SettingsManager.h"
#include "VideoManager.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include <QDateTime>
#include <QDir>

#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(CameraControlLog)

void VntCameraControl::_requestCameraSettings()
{
    qCDebug(CameraControlLog) << "_requestCameraSettings()";
    _sendQueued(cmdRequestCameraSettings, 1, 0);
}

void VntCameraControl::handleSettings(const mavlink_camera_settings_t& settings)
{
    qCDebug(CameraControlLog) << "handleSettings() Mode:" << settings.mode_id;
    _setCameraMode(static_cast<CameraMode>(settings.mode_id));
    // MAVLink uses NaN for an unknown focus level. NaN compares unequal to everything, so without
    // the isfinite test each such message would store it and emit the signal.
    if (std::isfinite(settings.focusLevel) && static_cast<qreal>(settings.focusLevel) != _focusLevel) {
        _focusLevel = static_cast<qreal>(settings.focusLevel);
        emit focusLevelChanged();
    }
}

void VntCameraControl::handleStorageInfo(const mavlink_storage_information_t& storage)
{
    qCDebug(CameraControlLog) << "handleStorageInfo:" << storage.available_capacity << storage.status << storage.storage_count
                              << storage.storage_id << storage.total_capacity << storage.used_capacity;
    // Capacities count only while the storage is ready; in any other state the last known figures
    // stay and only the status below changes.
    if (storage.status == STORAGE_READY) {
        // The message carries fractional MiB and the cast drops the fraction: 1023.9 becomes 1023.
        // Changes below one MiB therefore often emit nothing.
        const auto total = static_cast<quint32>(storage.total_capacity);
        if (total != _storageTotal) {
            _storageTotal = total;
            emit storageTotalChanged();
        }
        const auto available = static_cast<quint32>(storage.available_capacity);
        if (available != _storageFree) {
            _storageFree = available;
            emit storageFreeChanged();
        }
    }
    // Set after the capacities, so a listener to storageStatusChanged already finds the new
    // figures.
    if (static_cast<StorageStatus>(storage.status) != _storageStatus) {
        _storageStatus = static_cast<StorageStatus>(storage.status);
        emit storageStatusChanged();
    }
}

void VntCameraControl::handleBatteryStatus(const mavlink_battery_status_t& battery)
{
    qCDebug(CameraControlLog) << "handleBatteryStatus:" << battery.battery_remaining;
    // -1 means no estimate: it never replaces a known figure.
    if (battery.battery_remaining >= 0 && battery.battery_remaining != _batteryRemaining) {
        _batteryRemaining = battery.battery_remaining;
        emit batteryRemainingChanged();
    }
}

void VntCameraControl::handleCaptureStatus(const mavlink_camera_capture_status_t& capture)
{
    qCDebug(CameraControlLog) << "handleCaptureStatus:" << capture.available_capacity << capture.image_interval
                              << capture.image_status << capture.recording_time_ms << capture.video_status;

    // Shares _storageFree with handleStorageInfo; whichever message came last decides the figure.
    // Here it is taken without looking at the storage status.
    const auto available = static_cast<quint32>(capture.available_capacity);
    if (available != _storageFree) {
        _storageFree = available;
        emit storageFreeChanged();
    }
    // A zero time leaves the last recording time and start as they were.
    if (capture.recording_time_ms != 0) {
        _recordTime  = capture.recording_time_ms;
        // Works out the start from the elapsed time: 90000 ms reported at 12:01:30 gives 12:00:00.
        // QTime wraps at midnight, so the same report at 00:00:30 gives 23:59:00.
        _recordStart = QTime::currentTime().addMSecs(-static_cast<int>(capture.recording_time_ms));
        emit recordTimeChanged();
    }
    // A status byte beyond the known range becomes UNDEFINED instead of an enum value that no
    // switch expects. The photo status below is treated the same way.
    _setVideoStatus(capture.video_status < VIDEO_CAPTURE_STATUS_LAST ? static_cast<VideoStatus>(capture.video_status)
                                                                     : VIDEO_CAPTURE_STATUS_UNDEFINED);
    _setPhotoStatus(capture.image_status < PHOTO_CAPTURE_LAST ? static_cast<PhotoStatus>(capture.image_status)
                                                              : PHOTO_CAPTURE_STATUS_UNDEFINED);

    // The same count with a failure: the camera refused the photo.
    if (capture.image_count <= _imageCount && capture.image_status == PHOTO_CAPTURE_FAIL) {
        _say(tr("photo capture denied"));
    }
    // Stored only after the check above, which needs the previous count. The signal goes out with
    // each status message, even when the count is the same.
    _imageCount = capture.image_count;
    emit imageCountChanged();

    // Relies on _setPhotoStatus having run above. Each capture status that arrives in an interval
    // state asks for one local picture, so the message rate sets the number of snapshots; the
    // milliseconds in the name keep those of the same second apart.
    if (_photoStatus == PHOTO_CAPTURE_INTERVAL_IDLE || _photoStatus == PHOTO_CAPTURE_INTERVAL_IN_PROGRESS) {
        VideoManager* videoManager = _videoManager();
        VntApplication* app = vntApp();
        if (videoManager && app && app->toolbox() && app->toolbox()->settingsManager()) {
            QString folder = app->toolbox()->settingsManager()->appSettings()->savePath()->rawValue().toString();
            folder += photoFolderName();
            // Creates missing parent folders too and succeeds when the folder already exists, so
            // it can run for each picture.
            QDir().mkpath(folder);
            const QString name = folder + QStringLiteral("/")
                                 + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh.mm.ss.zzz"))
                                 + QStringLiteral(".jpg");
            // Through the meta-object: the video manager's library links this one.
            QMetaObject::invokeMethod(static_cast<QObject*>(videoManager), "grabImage", Q_ARG(QString, name));
        }
    }
}
