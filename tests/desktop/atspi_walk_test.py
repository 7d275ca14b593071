"""The keyboard walk as a screen reader hears it: the real window on its own X display and
accessibility bus, Tab after Tab, the focused control read over at-spi at each step. On
every page the walk reaches every enabled control shown and comes back to the page tabs;
every control it reaches has a name no other has; toggles say that they are toggles and
whether they are on, and a toggle pressed with Space says so at once."""
import argparse
import os
import re
import subprocess
import sys
import tempfile

from xsession import Process, Xvfb, fail, need, wait_for

WINDOW = "Kelvo SV-1.04"
PAGES = 10
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
# Toggles every walk must find, each with its checked state.
KNOWN_TOGGLES = ("Music Vol Mute", "Music Left", "EQ Bypass")
MODE_LIST = "Easy/Full Mode"


def can_import_pyatspi(python):
    return subprocess.run([python, "-c", "import pyatspi"], capture_output=True).returncode == 0


def in_own_session(argv):
    """Runs this script again inside a private D-Bus session, with an interpreter that has
    Debian's at-spi bindings."""
    need("dbus-run-session")
    python = sys.executable
    if not can_import_pyatspi(python):
        python = "/usr/bin/python3"
        if not can_import_pyatspi(python):
            fail("python3-pyatspi is not installed")
    env = dict(os.environ, KELVO_ATSPI_SESSION="1")
    return subprocess.run(["dbus-run-session", "--", python, os.path.abspath(__file__), *argv], env=env).returncode


class Reader:
    """The focused accessible, as at-spi tells of it."""

    def __init__(self, pyatspi, glib):
        self.pyatspi = pyatspi
        self.context = glib.MainContext.default()
        self.focused = []
        pyatspi.Registry.registerEventListener(self._on_focus, "object:state-changed:focused")

    def _on_focus(self, event):
        if event.detail1:
            self.focused.append(event.source)

    def pump(self):
        while self.context.pending():
            self.context.iteration(False)

    def drain(self):
        self.pump()
        self.focused.clear()

    def after(self, action, what):
        """Does action and gives the accessible that has the focus once its events are in."""
        self.drain()
        action()
        wait_for(lambda: self.pump() or self.focused, 10, "a focus event after " + what)
        # A call to the window: every event it sent before answering is queued by then.
        self.focused[-1].getState()
        self.pump()
        return self.focused[-1]


def toggle_roles(pyatspi):
    return (pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON)


def state(acc, pyatspi, name):
    return acc.getState().contains(getattr(pyatspi, name))


def stop_of(acc, pyatspi):
    """A page tab stands for the tab list that has the focus."""
    if acc.getRole() == pyatspi.ROLE_PAGE_TAB:
        return acc.parent
    return acc


def key(acc):
    # An object's D-Bus path names it for as long as it lives.
    return acc.path


def find_app(pyatspi):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is None:
            continue
        for j in range(app.childCount):
            frame = app.getChildAtIndex(j)
            if frame is not None and frame.name == WINDOW:
                return frame
    return None


def shown_controls(frame, pyatspi):
    """Every enabled control a user can see and focus in the window."""
    out = {}
    todo = [frame]
    while todo:
        acc = todo.pop()
        s = acc.getState()
        if not s.contains(pyatspi.STATE_SHOWING):
            continue
        # An unnamed panel takes the focus from a click only, to end typing in a box.
        panel = acc.getRole() in (pyatspi.ROLE_FILLER, pyatspi.ROLE_PANEL) and not acc.name
        if acc is not frame and s.contains(pyatspi.STATE_FOCUSABLE) and s.contains(pyatspi.STATE_SENSITIVE) and \
                acc.getRole() != pyatspi.ROLE_PAGE_TAB and not panel:
            out[key(acc)] = acc
        if acc.getRole() == pyatspi.ROLE_COMBO_BOX:
            continue  # its children are the list's items
        for i in range(acc.childCount):
            child = acc.getChildAtIndex(i)
            if child is not None:
                todo.append(child)
    return out


def describe(acc):
    return "%s \"%s\"" % (acc.getRoleName(), acc.name)


def walk_page(x, reader, frame, pyatspi, page):
    """Tab from the page tabs round to them again; the stops in order."""
    start = reader.after(lambda: x.xdotool("key", "ctrl+Tab"), "Ctrl+Tab")
    start = stop_of(start, pyatspi)
    if start.getRole() != pyatspi.ROLE_PAGE_TAB_LIST:
        fail("page %d: Ctrl+Tab left the focus on %s, not on the page tabs" % (page, describe(start)))
    # What a screen reader reads there: the shown page's tab, focused and selected.
    tab = wait_for(lambda: reader.pump() or next((a for a in reader.focused if a.getRole() == pyatspi.ROLE_PAGE_TAB), None),
                   10, "the shown page's tab to take the focus")
    if not (state(tab, pyatspi, "STATE_SELECTED") and state(tab, pyatspi, "STATE_FOCUSED")):
        fail("page %d: the focused tab \"%s\" does not say it is the selected one" % (page, tab.name))
    expected = shown_controls(frame, pyatspi)
    stops = [start]
    seen = {key(start)}
    for _ in range(2 * len(expected) + 4):
        now = stop_of(reader.after(lambda: x.xdotool("key", "Tab"), "Tab"), pyatspi)
        if key(now) == key(start):
            break
        if key(now) in seen:
            fail("page %d: %s came round twice before the walk was back at the page tabs" % (page, describe(now)))
        if key(now) == key(stops[-1]):
            fail("page %d: Tab was held by %s" % (page, describe(now)))
        seen.add(key(now))
        stops.append(now)
    else:
        fail("page %d: the walk never came back to the page tabs; it went %s" %
             (page, ", ".join(describe(a) for a in stops)))
    missed = [describe(a) for k, a in expected.items() if k not in seen]
    if missed:
        fail("page %d: Tab never reached %s" % (page, ", ".join(missed)))
    return stops


def check_names_and_toggles(stops, pyatspi, page, toggles):
    names = {}
    for acc in stops:
        name = acc.name
        if not name:
            fail("page %d: a %s has no name" % (page, acc.getRoleName()))
        if name in names:
            fail("page %d: two controls are called \"%s\"" % (page, name))
        if re.search(r"\(\d+\)$", name):
            fail("page %d: \"%s\" is told apart by a number, not by what it is" % (page, name))
        names[name] = acc
        # A toggle says so by its role (Qt 6.4's bridge sends no CHECKABLE state; a later
        # one does) and whether it is on by CHECKED.
        if acc.getRole() in toggle_roles(pyatspi) or state(acc, pyatspi, "STATE_CHECKABLE"):
            toggles[name] = state(acc, pyatspi, "STATE_CHECKED")


def check_tab_list(tabs, pyatspi):
    """The page tabs: one tab per page, named by its caption, the shown one selected; the
    pages themselves follow them in the list."""
    children = [tabs.getChildAtIndex(i) for i in range(tabs.childCount)]
    children = [c for c in children if c is not None and c.getRole() == pyatspi.ROLE_PAGE_TAB]
    if len(children) != PAGES:
        fail("the page tab list has %d tabs, not %d" % (len(children), PAGES))
    if any(not c.name for c in children):
        fail("a page tab has no name")
    if len({c.name for c in children}) != PAGES:
        fail("two page tabs share a name")
    selected = [c.name for c in children if state(c, pyatspi, "STATE_SELECTED")]
    if len(selected) != 1:
        fail("%d page tabs say they are selected" % len(selected))
    return selected[0]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kelvo", required=True)
    ap.add_argument("--sim", required=True)
    args = ap.parse_args()
    if not os.environ.get("KELVO_ATSPI_SESSION"):
        sys.exit(in_own_session(sys.argv[1:]))
    for tool in ("Xvfb", "xdotool", BUS_LAUNCHER):
        need(tool)

    with tempfile.TemporaryDirectory() as tmp, Xvfb(1920, 1080) as x:
        env = x.env(HOME=tmp, XDG_CONFIG_HOME=tmp, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        # The accessibility bus of this session, ours to stop; the bindings connect on import,
        # so they are loaded once it is there.
        with Process([BUS_LAUNCHER, "--launch-immediately"], env=env):
            wait_for(lambda: bus_owned("org.a11y.Bus"), 20, "the accessibility bus")
            import gi
            gi.require_version("Atspi", "2.0")
            from gi.repository import GLib
            import pyatspi
            with Process([args.kelvo, "--demo", "--no-settings", "--lang", "en"], env=env) as app:
                walk(x, app, pyatspi, GLib)
    print("PASS", flush=True)


def bus_owned(name):
    r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                        "org.freedesktop.DBus.NameHasOwner", "string:" + name], capture_output=True, text=True)
    return r.returncode == 0 and "boolean true" in r.stdout


def read_back_done(frame, pyatspi):
    """The demo processor was read: the window is enabled, the transfer window gone, and the
    status names the simulated processor's mode."""
    if not state(frame, pyatspi, "STATE_SENSITIVE"):
        return False
    app = frame.parent
    for i in range(app.childCount):
        other = app.getChildAtIndex(i)
        if other is not None and other.name != WINDOW and state(other, pyatspi, "STATE_SHOWING"):
            return False
    return any("Sim Mode" in (a.name or "") for a in labels(frame, pyatspi))


def labels(frame, pyatspi):
    todo = [frame]
    while todo:
        acc = todo.pop()
        if acc.getRole() in (pyatspi.ROLE_LABEL, pyatspi.ROLE_STATIC):
            yield acc
        for i in range(acc.childCount):
            child = acc.getChildAtIndex(i)
            if child is not None:
                todo.append(child)


def walk_pages(x, reader, frame, pyatspi, toggles, mode):
    """Every page in turn, Ctrl+Tab ahead of each page's walk (from the last page it goes
    round to the first); the number of stops in all."""
    tab_names = set()
    total = 0
    for _ in range(PAGES):
        stops = walk_page(x, reader, frame, pyatspi, len(tab_names))
        shown = check_tab_list(stops[0], pyatspi)
        if shown in tab_names:
            fail("Ctrl+Tab came back to the page \"%s\" before every page was shown" % shown)
        tab_names.add(shown)
        check_names_and_toggles(stops[1:], pyatspi, len(tab_names) - 1, toggles)
        print("%s, page \"%s\": %d stops" % (mode, shown, len(stops)), flush=True)
        total += len(stops)
    return total


def focus_named(x, reader, name):
    """Tabs on to the control of that name."""
    for _ in range(400):
        acc = reader.after(lambda: x.xdotool("key", "Tab"), "Tab")
        if acc.name == name:
            return acc
    fail("Tab never came to \"%s\"" % name)


def walk(x, app, pyatspi, GLib):
    window = wait_for(lambda: x.find_window(WINDOW), 30, "the console's window")
    frame = wait_for(lambda: find_app(pyatspi), 30, "the console on the accessibility bus")
    wait_for(lambda: read_back_done(frame, pyatspi), 30, "the read-back")
    x.xdotool("windowactivate", "--sync", window, check=False)
    x.xdotool("windowfocus", "--sync", window)
    reader = Reader(pyatspi, GLib)
    toggles = {}
    easy = walk_pages(x, reader, frame, pyatspi, toggles, "Easy Mode")
    # Full Mode enables the expert controls: the same walk over them.
    focus_named(x, reader, MODE_LIST)
    x.xdotool("key", "Down")
    full = walk_pages(x, reader, frame, pyatspi, toggles, "Full Mode")
    if full <= easy:
        fail("Full Mode showed %d stops, Easy Mode %d: the mode did not change or enabled nothing" % (full, easy))

    for name in KNOWN_TOGGLES:
        if name not in toggles:
            fail("the toggle \"%s\" was not reached or does not say it can be switched" % name)
    # The music page shows one channel: one of its two channel buttons is on.
    if [toggles.get("Music Left"), toggles.get("Music Right")].count(True) != 1:
        fail("Music Left and Music Right say %s and %s: one of them must be on" %
             (toggles.get("Music Left"), toggles.get("Music Right")))

    # Space on a mute: at-spi hears of the new state.
    mute = focus_named(x, reader, KNOWN_TOGGLES[0])
    before = state(mute, pyatspi, "STATE_CHECKED")
    x.xdotool("key", "space")
    wait_for(lambda: state(mute, pyatspi, "STATE_CHECKED") != before, 10, "the mute to say it changed")
    x.xdotool("key", "space")
    wait_for(lambda: state(mute, pyatspi, "STATE_CHECKED") == before, 10, "the mute to say it changed back")
    if not app.alive():
        fail("the console ended")


if __name__ == "__main__":
    main()
