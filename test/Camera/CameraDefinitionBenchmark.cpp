/*
 * Builds a large camera definition in memory and measures how long a VntCameraControl takes to
 * load it. One text from benchmarkDefinition serves seven runs, each on a newly made control. Only
 * the load call is timed; making the control and counting its settings stay outside. The times are
 * then sorted, and the median and best are printed. The 50 ms goal is just part of that message,
 * so a slow load does not fail the test.
 */
#include "Fact.h"
#include "VntCameraControl.h"

#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// About 300 KB: 500 parameters with options, exclusions and ranges, and a
// "zh-CN" locale of 2,000 strings (descriptions and labels among them).
QByteArray benchmarkDefinition()
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<mavlinkcamera>\n"
                     "<definition version=\"3\"><model>Bench</model><vendor>AB</vendor></definition>\n"
                     "<localization><locale name=\"zh-CN\">\n";
    for (int i = 0; i < 2000; i++) {
        xml += "<strings original=\"Text number " + QByteArray::number(i) + "\" translated=\"Translated "
               + QByteArray::number(i) + "\"/>\n";
    }
    xml += "</locale></localization>\n<parameters>\n";
    for (int p = 0; p < 500; p++) {
        const QByteArray name = "CAM_P" + QByteArray::number(p);
        xml += "<parameter name=\"" + name + "\" type=\"uint32\" default=\"0\" min=\"0\" max=\"100\">\n"
               "<description>Text number " + QByteArray::number(p) + "</description>\n  <options>\n";
        // Descriptions use texts 0 to 499 and labels carry on from 500, so the last label (p =
        // 499, o = 2) is 500 + 1497 + 2 = 1999. Each of the 2,000 locale strings therefore matches
        // one text, and the loop counts must change together.
        for (int o = 0; o < 3; o++) {
            xml += "<option name=\"Text number " + QByteArray::number(500 + p * 3 + o) + "\" value=\"" + QByteArray::number(o) + "\">";
            if (o == 1) {
                // The modulo wraps at the end: CAM_P499 excludes CAM_P0, so no exclusion names a
                // parameter that does not exist.
                xml += "<exclusions><exclude>CAM_P" + QByteArray::number((p + 1) % 500) + "</exclude></exclusions>";
            }
            if (o == 2 && p % 2 == 0) {
                xml += "<parameterranges><parameterrange parameter=\"CAM_P" + QByteArray::number((p + 2) % 500)
                       + "\" condition=\"" + name + "=2\"><roption name=\"one\" value=\"1\"/><roption name=\"two\" value=\"2\"/>"
                         "</parameterrange></parameterranges>";
            }
            xml += "</option>\n";
        }
        xml += "  </options>\n</parameter>\n";
    }
    xml += "</parameters>\n</mavlinkcamera>\n";
    return xml;
}

} // namespace

// Loading a large camera definition on the GUI thread. Run with LANG=zh_CN.UTF-8
// (CTest does) so that the locale's strings are applied.
class CameraDefinitionBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The station logs no debug lines unless asked to.
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    }

    void loadLargeDefinition()
    {
        const QByteArray xml = benchmarkDefinition();
        QList<qint64> runs;
        for (int run = 0; run < 7; run++) {
            mavlink_camera_information_t info{};
            std::strncpy(reinterpret_cast<char*>(info.model_name), "Bench", sizeof(info.model_name));
            auto camera = std::make_unique<VntCameraControl>(&info, nullptr, 100);
            // A copy for this run: if the load changes its argument, xml stays as built for the
            // next run.
            QByteArray bytes = xml;
            QElapsedTimer timer;
            timer.start();
            QVERIFY(camera->loadCameraDefinitionFile(bytes));
            // Kept in microseconds; the report divides by 1000 again to get milliseconds.
            runs << timer.nsecsElapsed() / 1000;
            QCOMPARE(camera->settingNames().size(), 500);
        }
        // Once the seven times are sorted, index 7 / 2 = 3 is the median and the first is the
        // best.
        std::sort(runs.begin(), runs.end());
        qInfo("Definition of %d KB, 500 parameters, 2000 strings, locale %s: median %.1f ms, best %.1f ms (goal < 50 ms)",
              xml.size() / 1024, qPrintable(QLocale::system().name()), runs.at(runs.size() / 2) / 1000.0, runs.first() / 1000.0);
    }
};

QTEST_MAIN(CameraDefinitionBenchmark)

#include "CameraDefinitionBenchmark.moc"
