// The station's deferred receivers: no FFmpeg receiver (and in the station no
// FFmpeg library) before a stream is started; then FFmpeg receivers in the
// order the deferred ones were made, whose reports pass through unchanged.
// This class takes two stream slots.
#include "DeferredVideoReceiver.h"
#include "FFmpegVideoReceiver.h"
#include "VideoReceiverModule.h"
#include "VideoTestHost.h"
#include "VntLoggingCategory.h"

#include <QSignalSpy>
#include <QtTest>

class DeferredVideoReceiverTest : public QObject
{
    Q_OBJECT

private slots:
    // Everything but start and takeScreenshot leaves the module alone; a stop
    // reports "stopped", as a receiver that never started does.
    void nothingMadeBeforeAStart()
    {
        VideoTestHost host;
        DeferredVideoReceiver receiver(&host, nullptr);
        QSignalSpy stopped(&receiver, &VideoReceiver::onStopComplete);

        receiver.stop();
        receiver.startDecoding(nullptr);
        receiver.stopDecoding();
        receiver.startRecording(QStringLiteral("/tmp/never.mp4"), VideoReceiver::FILE_FORMAT_MP4);
        receiver.stopRecording();

        QCOMPARE(receiver.receiver(), nullptr);
        QCOMPARE(stopped.count(), 1);
        QCOMPARE(stopped.first().first().value<VideoReceiver::STATUS>(), VideoReceiver::STATUS_OK);
        QVERIFY(host.messages().isEmpty());
    }

    // Starting the side stream first still gives the main stream slot 0: the
    // receivers made earlier are made first. A refused address comes back as
    // the FFmpeg receiver reports it.
    void startMakesReceiversInOrder()
    {
        VideoTestHost host;
        DeferredVideoReceiver mainReceiver(&host, nullptr);
        DeferredVideoReceiver sideReceiver(&host, nullptr);
        QSignalSpy started(&sideReceiver, &VideoReceiver::onStartComplete);

        sideReceiver.start(QStringLiteral("file:///etc/passwd"), 0);

        auto* main = qobject_cast<FFmpegVideoReceiver*>(mainReceiver.receiver());
        auto* side = qobject_cast<FFmpegVideoReceiver*>(sideReceiver.receiver());
        QVERIFY(main);
        QVERIFY(side);
        QCOMPARE(main->slotIndex(), 0);
        QCOMPARE(side->slotIndex(), 1);
        QVERIFY(started.wait(kVntWaitMs));
        QCOMPARE(started.first().first().value<VideoReceiver::STATUS>(), VideoReceiver::STATUS_INVALID_URL);

        // Later calls reach the same receivers; a stop is the FFmpeg receiver's.
        QSignalSpy stopped(&mainReceiver, &VideoReceiver::onStopComplete);
        mainReceiver.stop();
        QVERIFY(stopped.wait(kVntWaitMs));
        QCOMPARE(mainReceiver.receiver(), main);
        QVERIFY(VideoReceiverModule::isLoaded());
    }

    // The module's logging categories are listed before it is loaded, once each.
    void moduleCategoriesListed()
    {
        const QStringList names = VntLoggingCategoryRegister::instance()->registeredCategories();
        for (const char* name : { "FFmpegVideoReceiverLog", "VideoClondPushWorkerLog", "VideoDecoderChoiceLog",
                                  "VideoDecodingWorkerLog", "VideoFrameConverterLog", "VideoRecordingWorkerLog" }) {
            QCOMPARE(names.count(QLatin1String(name)), 1);
        }
    }
};

QTEST_GUILESS_MAIN(DeferredVideoReceiverTest)
#include "DeferredVideoReceiverTest.moc"
