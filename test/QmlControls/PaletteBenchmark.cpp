// Theme switch with 2,000 live palettes, each with a receiver that reads a
// colour as a QML binding would; and a check that a colour read allocates
// nothing.

#include "VntPalette.h"
#include "VntTestApp.h"

#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

// Atomic because other threads in the test program may allocate while the test runs.
std::atomic<long> allocations { 0 };

}

// Replaces the global operator new for the whole executable. The default array form forwards here,
// so it is counted too, but memory taken straight from malloc is not.
void* operator new(std::size_t size)
{
    allocations++;
    // malloc(0) may return null, which would look like a failure here, so a zero-size request asks
    // for one byte.
    if (void* memory = std::malloc(size ? size : 1)) {
        return memory;
    }
    throw std::bad_alloc();
}

// The memory came from malloc, so both delete forms must give it back with free.
void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

class PaletteBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void themeSwitchWith2000Palettes()
    {
        std::vector<std::unique_ptr<VntPalette>> palettes;
        QRgb sink = 0;
        for (int i = 0; i < 2000; i++) {
            palettes.push_back(std::make_unique<VntPalette>());
            VntPalette* palette = palettes.back().get();
            connect(palette, &VntPalette::paletteChanged, palette, [palette, &sink]() { sink ^= palette->window().rgb(); });
        }

        // Qt Test reports the time per switch.
        VntPalette::Theme theme = VntPalette::globalTheme();
        // The body may run many times. Flipping the theme on each pass makes each call a real
        // switch, since setting the current theme again signals nothing.
        QBENCHMARK {
            theme = theme == VntPalette::Light ? VntPalette::Dark : VntPalette::Light;
            VntPalette::setGlobalTheme(theme);
        }
        // Using sink keeps the colour reads from being optimised away.
        QVERIFY(sink != 0x12345678);
    }

    void colorReadAllocatesNothing()
    {
        VntPalette palette;
        QRgb sink = 0;
        // Taken after the palette is built, so its construction does not count.
        const long before = allocations.load();
        for (int i = 0; i < 10000; i++) {
            sink ^= palette.window().rgb();
            sink ^= palette.toolStripHoverColor().rgb();
            sink ^= palette.surveyPolygonTerrainCollision().rgb();
        }
        QCOMPARE(allocations.load() - before, 0L);
        QVERIFY(sink != 0x12345678);
    }
};

VNT_TEST_APP_MAIN(PaletteBenchmark)
#include "PaletteBenchmark.moc"
