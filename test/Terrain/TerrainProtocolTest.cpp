#include <QtTest>
class TerrainProtocolTest : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(TerrainProtocolTest)
#include "TerrainProtocolTest.moc"
