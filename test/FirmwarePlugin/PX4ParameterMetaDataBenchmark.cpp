// Cost of reading parameter metadata files and of looking up one parameter's
// metadata, which the parameter manager does for every parameter it receives.

#include "PX4ParameterMetaData.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Quiet: the reader's debug lines would dominate the time.
void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

// A file of parameterCount parameters in groups of 50, each with the usual details
// and every fifth with an enumeration.
QString writeGeneratedFile(const QTemporaryDir& dir, int parameterCount)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<parameters><version>3</version>"
                     "<parameter_version_major>1</parameter_version_major><parameter_version_minor>15</parameter_version_minor>"
                     "<category name=\"Generated\">";
    for (int i = 0; i < parameterCount; ++i) {
        if (i % 50 == 0) {
            xml += (i ? "</group>" : "") + QByteArray("<group name=\"Group ") + QByteArray::number(i / 50) + "\">";
        }
        xml += "<parameter name=\"GEN_P" + QByteArray::number(i) + "\" type=\"FLOAT\" default=\"1\">"
               "<short_desc>Generated parameter</short_desc><long_desc>A longer text that explains the parameter.</long_desc>"
               "<min>0</min><max>100</max><unit>m/s</unit><decimal>2</decimal><increment>0.5</increment>";
        if (i % 5 == 0) {
            xml += "<values><value code=\"0\">Off</value><value code=\"1\">Slow</value><value code=\"2\">Fast</value></values>";
        }
        xml += "</parameter>";
    }
    xml += "</group></category></parameters>\n";

    const QString path = dir.filePath(QStringLiteral("generated%1.xml").arg(parameterCount));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(xml);
    return path;
}

void loadFile(benchmark::State& state, const QString& path)
{
    int entries = 0;
    for (auto _ : state) {
        PX4ParameterMetaData metaData;
        metaData.loadParameterFactMetaDataFile(path);
        entries = metaData.metaDataMap().count();
    }
    state.counters["entries"] = entries;
}

void BM_LoadBuiltInEnglish(benchmark::State& state)
{
    loadFile(state, QString::fromLatin1(PX4ParameterMetaData::englishMetaDataFile));
}
BENCHMARK(BM_LoadBuiltInEnglish)->Unit(benchmark::kMillisecond);

void BM_LoadBuiltInChinese(benchmark::State& state)
{
    loadFile(state, QString::fromLatin1(PX4ParameterMetaData::chineseMetaDataFile));
}
BENCHMARK(BM_LoadBuiltInChinese)->Unit(benchmark::kMillisecond);

void BM_LoadGenerated10000(benchmark::State& state)
{
    QTemporaryDir dir;
    loadFile(state, writeGeneratedFile(dir, 10000));
}
BENCHMARK(BM_LoadGenerated10000)->Unit(benchmark::kMillisecond);

// One lookup of a name the file describes, across all names in turn.
void BM_LookupKnownName(benchmark::State& state)
{
    QTemporaryDir dir;
    PX4ParameterMetaData metaData;
    metaData.loadParameterFactMetaDataFile(writeGeneratedFile(dir, 10000));
    const QStringList names = metaData.metaDataMap().keys();
    int index = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(metaData.getMetaDataForFact(names.at(index), 2, FactMetaData::valueTypeFloat));
        index = (index + 1) % names.count();
    }
}
BENCHMARK(BM_LookupKnownName);

// A name without an entry: generic metadata on the first ask, the same object after.
void BM_LookupGenericName(benchmark::State& state)
{
    PX4ParameterMetaData metaData;
    metaData.loadParameterFactMetaDataFile(QString::fromLatin1(PX4ParameterMetaData::englishMetaDataFile));
    const QString name = QStringLiteral("BAT_CAPACITY");
    metaData.getMetaDataForFact(name, 2, FactMetaData::valueTypeFloat);
    for (auto _ : state) {
        benchmark::DoNotOptimize(metaData.getMetaDataForFact(name, 2, FactMetaData::valueTypeFloat));
    }
}
BENCHMARK(BM_LookupGenericName);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(dropMessage);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
