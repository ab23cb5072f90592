#pragma once

#include "FactMetaData.h"

#include <array>

// The user's unit choices, read once on the window's thread, for metadata
// built on a worker thread.
//
// Metadata with units picks its translators from the unit settings, which are
// facts of the window's thread. A worker that builds metadata (a large
// parameter metadata file is read off the window's thread) must not read those
// facts: it takes a snapshot on the window's thread before it starts, and
// holds a Scope while it builds. Within a Scope, FactMetaData::unitsSetting()
// on that thread answers from the snapshot and never reads the settings.
class FactMetaDataUnitsSnapshot
{
public:
    // Window's thread: the unit choices in force now.
    static FactMetaDataUnitsSnapshot capture();

    uint setting(FactMetaData::UnitKind kind) const { return _settings[static_cast<size_t>(kind)]; }

    // Makes unitsSetting() of the current thread answer from snapshot until
    // the Scope ends. Scopes do not nest across snapshots: the inner one wins
    // until it ends, then none is in force.
    class Scope
    {
    public:
        explicit Scope(const FactMetaDataUnitsSnapshot& snapshot);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

private:
    static constexpr size_t kindCount = FactMetaData::UnitKindWeight + 1;
    std::array<uint, kindCount> _settings {};
};
