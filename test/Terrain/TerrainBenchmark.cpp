#include <QtTest>
class TerrainBenchmark : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(TerrainBenchmark)
#include "TerrainBenchmark.moc"
