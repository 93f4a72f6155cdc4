#pragma once
// A virtual X server (Xvfb) to open windows on, started by the constructor and stopped by the destructor.
// It stays up between clients (it would otherwise reset, and end, when the last one leaves).
#include <sys/types.h>

#include <string>

namespace support {

class VirtualDisplay {
  public:
    VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    ~VirtualDisplay();

    // ":N" once the server accepts clients; empty when it could not start (Xvfb is not installed).
    const std::string& display() const { return display_; }

  private:
    void start(int number);

    pid_t pid_ = -1;
    std::string display_;
};

} // namespace support
