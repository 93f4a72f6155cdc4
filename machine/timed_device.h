#pragma once
#include "machine/virtual_clock.h"

namespace machine {

// A device with something to do at known virtual times (timer edges, retraces, scheduled keys). The machine
// keeps the earliest of its devices' next events and asks them again only once time reaches it, so a device
// whose next event moves for any other reason than its own run_event must say so with rescheduled().
class TimedDevice {
  public:
    virtual ~TimedDevice() = default;
    virtual Ticks next_event() const = 0;  // `never` when nothing is due
    virtual void run_event(Ticks now) = 0; // called at exactly next_event()

    // Where the machine keeps the earliest next event; rescheduled() clears it so that it is asked again.
    void report_to(Ticks* earliest_event) { earliest_event_ = earliest_event; }

  protected:
    void rescheduled() {
        if (earliest_event_) *earliest_event_ = 0;
    }

  private:
    Ticks* earliest_event_ = nullptr;
};

// Read-only view of the machine's current virtual time, handed to devices.
class Clock {
  public:
    Ticks now() const { return now_; }

  protected:
    Ticks now_ = 0;
};

} // namespace machine
