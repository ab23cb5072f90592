// Run by PeerSkipTest only: a test class whose one function misses its peer.
#include "VntPeerSkip.h"

#include <QtTest>

class PeerSkipProbe : public QObject
{
    Q_OBJECT

private slots:
    void needsPeer_data()
    {
        QTest::addColumn<int>("unused");
        QTest::newRow("row one") << 1;
    }

    void needsPeer()
    {
        VNT_SKIP_WITHOUT_PEER("probe peer not installed");
    }
};

QTEST_APPLESS_MAIN(PeerSkipProbe)
#include "PeerSkipProbe.moc"
