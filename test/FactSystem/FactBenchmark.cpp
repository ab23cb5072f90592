// Cost of the fact operations on the telemetry path and of their text forms.
// Each benchmark also reports the heap allocations per iteration ("allocs"; glibc
// only, 0 elsewhere).

#include "Fact.h"
#include "FactMetaData.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>

namespace {

// Constant-initialised, so the count is usable even when the allocator runs before any constructor
// of a static object. Atomic because other threads of the process may allocate too; relaxed
// increments are enough, since only the total matters and no other data is published through it.
std::atomic<long long> allocationCount { 0 };

} // namespace

#ifdef __GLIBC__
// Counts every heap allocation of the process, also those made inside the Qt
// libraries (QString data goes through malloc, not operator new), by putting
// counting wrappers in front of glibc's allocator.
extern "C" {
// The wrappers must call these glibc entry points: calling malloc from within malloc would recurse
// without end. The memory still comes from glibc's own heap, so its free, which is not replaced
// here, keeps matching.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);

void* malloc(size_t size)
{
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size)
{
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size)
{
    // Counts each call, also one that only grows a block in place.
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
}
#endif

namespace {

// Counts allocations between construction and report().
class AllocationCounter
{
public:
    // Takes the baseline, so a benchmark constructs this after its fact and listener are set up
    // and directly before the loop; otherwise setup allocations would be charged to the
    // iterations.
    AllocationCounter() : _start(allocationCount.load()) {}
    void report(benchmark::State& state) const
    {
        // Call this after the loop, when iterations() covers the whole run. The quotient is an
        // average: 2000 allocations in 1000 iterations are reported as 2.0.
        state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocationCount.load() - _start) / static_cast<double>(state.iterations()));
    }

private:
    long long _start;
};

// A listener like a QML binding: reads the value it is given.
struct Listener
{
    double sum = 0;
    void connect(Fact& fact)
    {
        // The lambda holds the listener's address and the connection has no context object, so the
        // listener must stay where it is and must exist for as long as the fact can still signal.
        QObject::connect(&fact, &Fact::valueChanged, [this](const QVariant& value) { sum += value.toDouble(); });
    }
};

void BM_SetRawValueChanged(benchmark::State& state)
{
    Fact     fact(1, QStringLiteral("altitude"), FactMetaData::valueTypeDouble);
    Listener listener;
    listener.connect(fact);
    double value = 0;
    AllocationCounter counter;
    for (auto _ : state) {
        // Steps of 0.5 are exact in binary, so the values 0.5, 1.0, 1.5 and so on differ from one
        // pass to the next and the unchanged case is not measured by accident.
        value += 0.5;
        fact.setRawValue(value);
    }
    counter.report(state);
    // Uses the sum, so that the compiler cannot drop the listener's work as having no effect.
    benchmark::DoNotOptimize(listener.sum);
}
BENCHMARK(BM_SetRawValueChanged);

void BM_SetRawValueUnchanged(benchmark::State& state)
{
    Fact     fact(1, QStringLiteral("altitude"), FactMetaData::valueTypeDouble);
    Listener listener;
    listener.connect(fact);
    // The one real change happens before the counter starts; every pass of the loop then sets an
    // equal value.
    fact.setRawValue(12.5);
    // Built once outside the loop, so that making the QVariant is not part of the measured cost.
    const QVariant value(12.5);
    AllocationCounter counter;
    for (auto _ : state) {
        fact.setRawValue(value);
    }
    counter.report(state);
    benchmark::DoNotOptimize(listener.sum);
}
BENCHMARK(BM_SetRawValueUnchanged);

// Telemetry fields arrive as integers of another width than the fact's type.
void BM_SetRawValueConverted(benchmark::State& state)
{
    Fact     fact(1, QStringLiteral("satellites"), FactMetaData::valueTypeUint32);
    Listener listener;
    listener.connect(fact);
    int value = 0;
    AllocationCounter counter;
    for (auto _ : state) {
        // Runs through 1 to 255, then 0, and starts again, so consecutive values differ and each
        // fits the fact's type. The argument is a signed int while the fact is a uint32, which is
        // the mismatch to be measured.
        fact.setRawValue(++value & 0xff);
    }
    counter.report(state);
    benchmark::DoNotOptimize(listener.sum);
}
BENCHMARK(BM_SetRawValueConverted);

// A batching fact group: the change is only recorded.
void BM_SetRawValueBatched(benchmark::State& state)
{
    Fact     fact(1, QStringLiteral("altitude"), FactMetaData::valueTypeDouble);
    Listener listener;
    listener.connect(fact);
    // Nothing in the loop sends the recorded change, so the result is the cost of recording alone.
    fact.setSendValueChangedSignals(false);
    double value = 0;
    AllocationCounter counter;
    for (auto _ : state) {
        value += 0.5;
        fact.setRawValue(value);
    }
    counter.report(state);
    benchmark::DoNotOptimize(listener.sum);
}
BENCHMARK(BM_SetRawValueBatched);

void BM_SetRawValueWithUnits(benchmark::State& state)
{
    Fact fact(1, QStringLiteral("heading"), FactMetaData::valueTypeInt16);
    // Set before the loop, so any translation between raw and cooked value counts towards each
    // change.
    fact.metaData()->setRawUnits(QStringLiteral("centi-degrees"));
    Listener listener;
    listener.connect(fact);
    int value = 0;
    AllocationCounter counter;
    for (auto _ : state) {
        fact.setRawValue(++value % 36000);
    }
    counter.report(state);
    benchmark::DoNotOptimize(listener.sum);
}
BENCHMARK(BM_SetRawValueWithUnits);

void BM_ContainerSetRawValue(benchmark::State& state)
{
    Fact     fact(1, QStringLiteral("PARAM"), FactMetaData::valueTypeFloat);
    Listener listener;
    listener.connect(fact);
    float value = 0;
    AllocationCounter counter;
    for (auto _ : state) {
        value += 0.25f;
        // The QVariant holds a float, the fact's declared type, unlike the int given in
        // BM_SetRawValueConverted.
        fact._containerSetRawValue(QVariant(value));
    }
    counter.report(state);
    benchmark::DoNotOptimize(listener.sum);
}
BENCHMARK(BM_ContainerSetRawValue);

void BM_ValueStringDouble(benchmark::State& state)
{
    Fact fact(1, QStringLiteral("altitude"), FactMetaData::valueTypeDouble);
    fact.metaData()->setDecimalPlaces(2);
    fact.setRawValue(1234.5678);
    AllocationCounter counter;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fact.cookedValueString());
    }
    counter.report(state);
}
BENCHMARK(BM_ValueStringDouble);

void BM_ValueStringFromIncrement(benchmark::State& state)
{
    Fact fact(1, QStringLiteral("speed"), FactMetaData::valueTypeDouble);
    fact.metaData()->setRawUnits(QStringLiteral("radians"));
    // No decimal places are set here, in contrast to BM_ValueStringDouble; the increment is what
    // the metadata offers about precision.
    fact.metaData()->setRawIncrement(0.001);
    fact.setRawValue(1.0);
    AllocationCounter counter;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fact.cookedValueString());
    }
    counter.report(state);
}
BENCHMARK(BM_ValueStringFromIncrement);

void BM_ValueStringElapsed(benchmark::State& state)
{
    Fact fact(1, QStringLiteral("flightTime"), FactMetaData::valueTypeElapsedSeconds);
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds (3600 + 120 + 5), so hours, minutes and
    // seconds are all nonzero.
    fact.setRawValue(3725.0);
    AllocationCounter counter;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fact.cookedValueString());
    }
    counter.report(state);
}
BENCHMARK(BM_ValueStringElapsed);

void BM_EnumStringValue(benchmark::State& state)
{
    Fact fact(1, QStringLiteral("mode"), FactMetaData::valueTypeUint32);
    QStringList  strings;
    QVariantList values;
    for (uint i = 0; i < 16; i++) {
        strings << QStringLiteral("Mode %1").arg(i);
        values << i;
    }
    fact.setEnumInfo(strings, values);
    // Values run from 0 to 15, so 11 belongs to the twelfth pair, "Mode 11", and the lookup hits
    // neither the first nor the last entry.
    fact.setRawValue(11);
    AllocationCounter counter;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fact.enumStringValue());
    }
    counter.report(state);
}
BENCHMARK(BM_EnumStringValue);

} // namespace

BENCHMARK_MAIN();
