/*
 * Replaces joystick hardware with plain containers that a test fills in. FakeJoystick answers the
 * reading hooks of Joystick from its vectors, either on the polling thread or when the test calls
 * pass(). FakeBackend hands such devices to a joystick manager: the test edits the list of names
 * and queues an event, and the next discover() reflects the change.
 */
#pragma once

#include "Joystick.h"
#include "JoystickBackend.h"

#include <QMap>
#include <QStringList>
#include <QVector>

#include <atomic>

// Joystick devices for tests: readings set by the test instead of SDL.

// A device whose readings the test sets; the passes are driven by the test.
class FakeJoystick : public Joystick
{
public:
    FakeJoystick(const QString& name, int axes, int buttons, int hats, MultiVehicleManager* registry = nullptr)
        : Joystick(name, axes, buttons, hats, registry)
        , axisValues(axes, 0), buttonValues(buttons, false), hatValues(hats * 4, false) {}

    // Runs one polling round on the caller's thread without waiting for the axis interval. The
    // timer has to be expired first, or the round could skip sending the axes.
    void pass() { _expireAxisTimer(); _pollOnce(); }

    QVector<int>  axisValues;
    QVector<bool> buttonValues;
    QVector<bool> hatValues;
    // Atomic because the polling thread may count while the test reads.
    std::atomic<int> opens{0};
    std::atomic<int> closes{0};

protected:
    bool _open() override                  { opens++; return true; }
    void _close() override                 { closes++; }
    bool _update() override                { return true; }
    bool _getButton(int i) override        { return buttonValues.value(i); }
    int  _getAxis(int i) override          { return axisValues.value(i); }
    // Each hat takes four entries, so hat 1, direction 2 is entry 6. value() yields false past the
    // end.
    bool _getHat(int hat, int d) override  { return hatValues.value(hat * 4 + d); }
};

class FakeBackend : public JoystickBackend
{
public:
    bool init() override { return initOk; }
    void loadGameControllerMappings() override {}
    QMap<QString, Joystick*> discover(MultiVehicleManager* registry) override
    {
        QMap<QString, Joystick*> map;
        for (const QString& name : qAsConst(names)) {
            if (!known.contains(name)) {
                // A name keeps the same object across calls, so an attached device is not replaced
                // by a rescan.
                known[name] = new FakeJoystick(name, 4, 4, 0, registry);
            }
            map[name] = known[name];
        }
        // keys() returns a copy, so entries can be removed inside the loop. Removal only forgets
        // the pointer; a name that returns later gets a new object.
        for (const QString& name : known.keys()) {
            if (!names.contains(name)) {
                known.remove(name);
            }
        }
        return map;
    }
    QList<DeviceEvent> pollEvents() override
    {
        polls++;
        // Queued events are handed out once; the following poll finds none.
        QList<DeviceEvent> e = events;
        events.clear();
        return e;
    }
    QStringList deviceFolders() const override { return folders; }

    bool                     initOk = true;
    int                      polls  = 0;
    QStringList              folders;   // empty: the devices cannot be observed
    QStringList              names;
    QMap<QString, Joystick*> known;
    QList<DeviceEvent>       events;
};

