"""A private X display for desktop tests: Xvfb on a free display number of its own,
the console started on it, and xdotool to drive it. Everything started is stopped."""
import os
import random
import shutil
import socket
import subprocess
import sys
import time


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


def wait_for(cond, timeout, what):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = cond()
        if value:
            return value
        time.sleep(0.02)
    fail("timed out waiting for " + what)


class Xvfb:
    def __init__(self, width=1920, height=1080, dpi=96, fbdir=None):
        self.width, self.height, self.dpi = width, height, dpi
        # Where the server keeps its screen as a file, for screenshots without a tool.
        self.fbdir = fbdir
        self.proc = None
        self.display = None

    def __enter__(self):
        for _ in range(50):
            n = random.randint(120, 980)
            if n == 99 or os.path.exists("/tmp/.X%d-lock" % n) or os.path.exists("/tmp/.X11-unix/X%d" % n):
                continue
            self.proc = subprocess.Popen(
                ["Xvfb", ":%d" % n, "-screen", "0", "%dx%dx24" % (self.width, self.height), "-dpi", str(self.dpi),
                 "-nolisten", "tcp", "-noreset"] + (["-fbdir", self.fbdir] if self.fbdir else []), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            end = time.monotonic() + 10
            while time.monotonic() < end and self.proc.poll() is None:
                if os.path.exists("/tmp/.X11-unix/X%d" % n):
                    self.display = ":%d" % n
                    return self
                time.sleep(0.02)
            self.stop()
        fail("no free X display")

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc = None

    def __exit__(self, *exc):
        self.stop()

    def env(self, **extra):
        e = dict(os.environ)
        e.update({"DISPLAY": self.display, "QT_QPA_PLATFORM": "xcb", "LANG": "C.UTF-8"})
        e.pop("WAYLAND_DISPLAY", None)
        e.update(extra)
        return e

    def xdotool(self, *args, check=True):
        r = subprocess.run(["xdotool", *args], env=self.env(), capture_output=True, text=True, timeout=30)
        if check and r.returncode != 0:
            fail("xdotool %s: %s" % (" ".join(args), r.stderr.strip()))
        return r.stdout.strip()

    def find_window(self, name):
        """The id of a visible window of that exact name, or None."""
        out = self.xdotool("search", "--onlyvisible", "--name", "^%s$" % name, check=False)
        ids = out.split()
        return ids[0] if ids else None

    def geometry(self, window):
        values = {}
        for line in self.xdotool("getwindowgeometry", "--shell", window).splitlines():
            key, _, value = line.partition("=")
            values[key] = int(value)
        return values


class Process:
    """A child process, stopped on exit."""

    def __init__(self, argv, env=None, stdout=subprocess.DEVNULL):
        self.proc = subprocess.Popen(argv, env=env, stdout=stdout, stderr=subprocess.STDOUT if stdout != subprocess.DEVNULL else subprocess.DEVNULL, text=True)

    def alive(self):
        return self.proc.poll() is None

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def need(tool):
    if not shutil.which(tool):
        fail("%s is not installed" % tool)
