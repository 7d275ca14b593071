"""While the console reconnects to a network port that cannot be reached, the window
answers keys at once: F1 brings up the About box within 300 ms, with a device server that
accepts and never answers and with one whose connects are dropped. When the server is
back the console reconnects by itself."""
import argparse
import os
import socket
import subprocess
import tempfile
import threading
import time

from xsession import Process, Xvfb, fail, free_port, need, wait_for

WINDOW = "Kelvo SV-1.04"
ABOUT = "About Kelvo"
LIMIT_S = 0.300


class SilentServer:
    """Accepts every connection and never sends a byte."""

    def __init__(self, port):
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", port))
        self.sock.listen(8)
        self.accepted = []
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.accepted.append(conn)

    def close(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()
        self.thread.join(5)
        for c in self.accepted:
            c.close()


class DroppingServer:
    """Listens with a full queue: further connects get no answer until they time out."""

    def __init__(self, port):
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", port))
        self.sock.listen(0)
        # The queue's one place, taken by the test itself.
        self.filler = socket.create_connection(("127.0.0.1", port), timeout=2)

    def close(self):
        self.filler.close()
        self.sock.close()


def connects_in_flight(port):
    out = subprocess.run(["ss", "-Htn", "state", "syn-sent", "( dport = :%d )" % port], capture_output=True,
                         text=True).stdout
    return out.strip() != ""


def log_lines(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return sum(1 for _ in f)
    except FileNotFoundError:
        return 0


def start_sim(sim, port, log):
    p = Process([sim, "--tcp", "127.0.0.1:%d" % port, "--log", log], stdout=subprocess.PIPE)
    line = p.proc.stdout.readline()
    if not line.startswith("TCP "):
        p.stop()
        fail("kelvo-sim did not start: " + line)
    return p


def f1_latency(x, window):
    x.xdotool("windowfocus", "--sync", window)
    start = time.monotonic()
    x.xdotool("key", "F1")
    about = wait_for(lambda: x.find_window(ABOUT), 10, "the About box")
    elapsed = time.monotonic() - start
    x.xdotool("windowfocus", "--sync", about)
    x.xdotool("key", "Return")
    wait_for(lambda: x.find_window(ABOUT) is None, 10, "the About box to close")
    return elapsed


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kelvo", required=True)
    ap.add_argument("--sim", required=True)
    args = ap.parse_args()
    for tool in ("Xvfb", "xdotool", "ss"):
        need(tool)

    with tempfile.TemporaryDirectory() as tmp, Xvfb(1920, 1080) as x:
        port = free_port()
        first_log = os.path.join(tmp, "first.log")
        sim = start_sim(args.sim, port, first_log)
        with Process([args.kelvo, "--port", "tcp://127.0.0.1:%d" % port, "--no-settings", "--lang", "en"],
                     env=x.env(HOME=tmp, XDG_CONFIG_HOME=tmp)) as app:
            window = wait_for(lambda: x.find_window(WINDOW), 20, "the console's window")
            wait_for(lambda: log_lines(first_log) >= 25, 30, "the first read-back")
            sim.stop()  # the link is lost; the console watches for the server

            silent = SilentServer(port)
            wait_for(lambda: silent.accepted, 10, "a reconnect attempt on the silent server")
            took = f1_latency(x, window)
            print("accepts, never answers: F1 handled in %.0f ms" % (took * 1000), flush=True)
            if took > LIMIT_S:
                fail("the key took %.0f ms while the console reconnected to a silent server" % (took * 1000))
            silent.close()

            dropping = DroppingServer(port)
            wait_for(lambda: connects_in_flight(port), 10, "a connect to the server that drops them")
            took = f1_latency(x, window)
            print("connects dropped: F1 handled in %.0f ms" % (took * 1000), flush=True)
            if took > LIMIT_S:
                fail("the key took %.0f ms while a connect waited for its time-out" % (took * 1000))
            dropping.close()

            back_log = os.path.join(tmp, "back.log")
            with start_sim(args.sim, port, back_log):
                wait_for(lambda: log_lines(back_log) >= 25, 30, "the read-back after the server came back")
                if not app.alive():
                    fail("the console ended")
    print("PASS", flush=True)


if __name__ == "__main__":
    main()
