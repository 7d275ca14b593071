#include "XDriver.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace kelvo::bench {

bool PrivateX::Start(int width, int height, std::string& error)
{
    int fds[2];
    if (pipe(fds) != 0) {
        error = "no pipe for Xvfb";
        return false;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        error = "cannot fork Xvfb";
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        const std::string fd = std::to_string(fds[1]);
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               "+extension", "DAMAGE", "+extension", "XTEST", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    pid_ = pid;
    // Xvfb writes the display number it took once it accepts clients.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty()) {
        error = "Xvfb did not start (is it installed?)";
        Stop();
        return false;
    }
    display_ = ":" + number;
    return true;
}

void PrivateX::Stop()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

XDriver::~XDriver()
{
    auto* dpy = static_cast<::Display*>(display_);
    if (!dpy)
        return;
    if (damage_)
        XDamageDestroy(dpy, damage_);
    XCloseDisplay(dpy);
}

bool XDriver::Open(std::string& error)
{
    auto* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        error = "cannot open the X display";
        return false;
    }
    display_ = dpy;
    int ev, err, major, minor;
    if (!XTestQueryExtension(dpy, &ev, &err, &major, &minor)) {
        error = "the X server has no XTest";
        return false;
    }
    if (!XDamageQueryExtension(dpy, &damageEvent_, &err)) {
        error = "the X server has no XDamage";
        return false;
    }
    return true;
}

void XDriver::Watch(unsigned long window)
{
    auto* dpy = static_cast<::Display*>(display_);
    damage_ = XDamageCreate(dpy, window, XDamageReportNonEmpty);
    XSync(dpy, False);
}

void XDriver::Move(int rootX, int rootY)
{
    auto* dpy = static_cast<::Display*>(display_);
    XTestFakeMotionEvent(dpy, -1, rootX, rootY, CurrentTime);
    XFlush(dpy);
}

void XDriver::Button(bool down)
{
    auto* dpy = static_cast<::Display*>(display_);
    XTestFakeButtonEvent(dpy, 1, down ? True : False, CurrentTime);
    XFlush(dpy);
}

bool XDriver::TakeDamage(int x, int y, int w, int h)
{
    auto* dpy = static_cast<::Display*>(display_);
    bool hit = false;
    while (XPending(dpy)) {
        XEvent e;
        XNextEvent(dpy, &e);
        if (e.type != damageEvent_ + XDamageNotify)
            continue;
        const auto* d = reinterpret_cast<const XDamageNotifyEvent*>(&e);
        // Cleared at once, so the next drawing sends the next notice.
        XDamageSubtract(dpy, d->damage, None, None);
        const XRectangle& a = d->area;
        if (a.x < x + w && x < a.x + a.width && a.y < y + h && y < a.y + a.height)
            hit = true;
    }
    return hit;
}

void XDriver::Sync() { XSync(static_cast<::Display*>(display_), False); }

int XDriver::Fd() const { return ConnectionNumber(static_cast<::Display*>(display_)); }

bool XDriver::Queued() const { return QLength(static_cast<::Display*>(display_)) > 0; }

} // namespace kelvo::bench
