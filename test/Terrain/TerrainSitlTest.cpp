#include <QtTest>
class TerrainSitlTest : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(TerrainSitlTest)
#include "TerrainSitlTest.moc"
