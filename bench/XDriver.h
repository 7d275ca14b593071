#pragma once
// The X side of the drag bench, kept apart from Qt's headers: a private X server (Xvfb on
// a free display), a second client connection that moves and presses the pointer through
// XTest, and XDamage notices of what the server has drawn into a window.
#include <string>

namespace kelvo::bench {

// Starts Xvfb with one screen of the given size on a display number it picks itself.
class PrivateX {
public:
    PrivateX() = default;
    PrivateX(const PrivateX&) = delete;
    PrivateX& operator=(const PrivateX&) = delete;
    ~PrivateX() { Stop(); }
    bool Start(int width, int height, std::string& error);
    void Stop();
    const std::string& Display() const { return display_; }

private:
    int pid_ = -1;
    std::string display_;
};

class XDriver {
public:
    XDriver() = default;
    XDriver(const XDriver&) = delete;
    XDriver& operator=(const XDriver&) = delete;
    ~XDriver();
    // The display in $DISPLAY, with XTest and XDamage.
    bool Open(std::string& error);
    // Damage notices for this window from now on.
    void Watch(unsigned long window);
    void Move(int rootX, int rootY);
    void Button(bool down);
    // Takes every notice that has arrived; true when one of them covers part of the
    // rectangle (window coordinates, device pixels).
    bool TakeDamage(int x, int y, int w, int h);
    // Waits until the server has handled everything sent so far.
    void Sync();
    // The connection's socket, to sleep on until the server says something.
    int Fd() const;
    // Notices already read off the socket and waiting in the library's queue.
    bool Queued() const;

private:
    void* display_ = nullptr;
    int damageEvent_ = 0;
    unsigned long damage_ = 0;
};

} // namespace kelvo::bench
