#pragma once
#include "machine/virtual_clock.h"

namespace machine {

// A device with something to do at known virtual times (timer edges, retraces, scheduled keys).
class TimedDevice {
public:
    virtual ~TimedDevice() = default;
    virtual Ticks next_event() const = 0; // `never` when nothing is due
    virtual void run_event(Ticks now) = 0; // called at exactly next_event()
};

// Read-only view of the machine's current virtual time, handed to devices.
class Clock {
public:
    Ticks now() const { return now_; }

protected:
    Ticks now_ = 0;
};

} // namespace machine
