"""What the tests of the HTML copy share: a folder served on this machine's loopback, so that a
page that looks at another in a frame is of its origin, as pages of files are not; headless
Chromium showing such a page at a width; and the text that the page's script leaves in a
<pre> of its own."""

import base64
import functools
import html.parser
import http.server
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path


class Site:
    """A folder served on loopback, each path asked for kept (asked)."""

    def __init__(self, root):
        self.root, self.asked = root, []
        site = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *_):
                site.asked.append(self.path)
        handler = functools.partial(Handler, directory=str(root))
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.address = "http://127.0.0.1:%d" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def sandboxless(chromium="chromium"):
    """Why Chromium runs without its sandbox here, or None where it has one: as root, which it
    will not run as with it, or where no process may make a user namespace (in a chroot, or a
    container that forbids them), which its sandbox needs, and no setuid sandbox of root's is
    installed beside it, which it takes there."""
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        return "it runs as root, which Chromium will not run as with its sandbox"
    made = subprocess.run(["unshare", "--user", "true"], capture_output=True, text=True,
                          check=False)
    if made.returncode == 0:
        return None
    found = shutil.which(chromium)
    helper = Path(os.path.realpath(found)).parent / "chrome-sandbox" if found else None
    if helper and helper.exists():
        mode = helper.stat()
        if mode.st_uid == 0 and mode.st_mode & stat.S_ISUID:
            return None
    return "this system lets no process make a user namespace (%s), which its sandbox needs, " \
        "and no setuid sandbox is installed" % " ".join(made.stderr.split())


def show(chromium, site, look, width, height, screenshot=None):
    """Headless Chromium showing the site's page `look` in a window for a frame of that width
    (its headless window is 500 pixels wide at least): the page as it left it, or a picture of
    it where `screenshot` names a file. Its sandbox is left out only where the system gives
    none (sandboxless)."""
    with tempfile.TemporaryDirectory() as profile:
        command = [chromium, "--headless", "--disable-gpu", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update",
                   "--disable-sync", "--user-data-dir=" + profile,
                   "--window-size=%d,%d" % (max(width, 500) + 40, height + 40),
                   "--hide-scrollbars", "--virtual-time-budget=20000"]
        if sandboxless(chromium):
            command.append("--no-sandbox")
        command += ["--screenshot=" + str(screenshot)] if screenshot else ["--dump-dom"]
        return subprocess.run(command + ["%s/%s" % (site.address, look)], capture_output=True,
                              text=True, timeout=180, check=False)


class LeftText(html.parser.HTMLParser):
    """The text of <pre id=NAME> in a page as the browser left it; None where there is none."""

    def __init__(self, name, page):
        super().__init__()
        self.name, self.inside, self.text = name, False, None
        self.feed(page)

    def handle_starttag(self, tag, attributes):
        if tag == "pre" and ("id", self.name) in attributes:
            self.inside, self.text = True, ""

    def handle_endtag(self, tag):
        if tag == "pre":
            self.inside = False

    def handle_data(self, data):
        if self.inside:
            self.text += data


def installCopy(build, folder):
    """The build's documents' folder as it is installed, copied into folder/installed; False
    where the build makes no HTML copy of the walkthrough (said in a line)."""
    facts = dict(line.split("\t", 1) for line in
                 (Path(build) / "build.tsv").read_text().splitlines() if "\t" in line)
    if not facts.get("walkthrough-html"):
        print("this build makes no HTML copy of the walkthrough")
        return False
    with tempfile.TemporaryDirectory() as prefix:
        subprocess.run(["cmake", "--install", str(build), "--prefix", prefix],
                       check=True, stdout=subprocess.DEVNULL)
        shutil.copytree(Path(prefix) / facts["docdir"], Path(folder) / "installed")
    return True


class DevTools:
    """Headless Chromium driven through its DevTools protocol on a pipe (descriptors 3 and 4 of
    the browser, a message a NUL-ended JSON text), so that a test gives it real key and mouse
    events, as a reader's, and reads the page it shows; the window a device's size, as a phone's
    or a desk's screen."""

    def __init__(self, chromium):
        self.profile = tempfile.TemporaryDirectory()
        toBrowser, self.commands = os.pipe()
        self.replies, fromBrowser = os.pipe()

        def descriptors():
            # By way of copies, as either end may be 3 or 4 already.
            reads, writes = os.dup(toBrowser), os.dup(fromBrowser)
            os.dup2(reads, 3)
            os.dup2(writes, 4)
        command = [chromium, "--headless", "--disable-gpu", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update",
                   "--disable-sync", "--hide-scrollbars", "--remote-debugging-pipe",
                   "--allow-file-access-from-files", "--user-data-dir=" + self.profile.name]
        if sandboxless(chromium):
            command.append("--no-sandbox")
        self.process = subprocess.Popen(command + ["about:blank"], pass_fds=(3, 4),
                                        preexec_fn=descriptors, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        os.close(toBrowser)
        os.close(fromBrowser)
        self.reader = os.fdopen(self.replies, "rb")
        self.writer = os.fdopen(self.commands, "wb")
        self.counter, self.events, self.left = 0, [], b""
        self.session = None
        targets = self.send("Target.getTargets")["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self.session = self.send("Target.attachToTarget", targetId=page["targetId"],
                                 flatten=True)["sessionId"]
        for domain in ("Page", "Runtime", "Network"):
            self.send(domain + ".enable")

    def send(self, method, **parameters):
        self.counter += 1
        message = {"id": self.counter, "method": method, "params": parameters}
        if self.session:
            message["sessionId"] = self.session
        self.writer.write(json.dumps(message).encode() + b"\0")
        self.writer.flush()
        while True:
            reply = self.receive()
            if reply.get("id") == self.counter:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})
            self.events.append(reply)

    def receive(self):
        while b"\0" not in self.left:
            chunk = self.reader.read1(1 << 16)
            if not chunk:
                raise RuntimeError("the browser ended")
            self.left += chunk
        message, _, self.left = self.left.partition(b"\0")
        return json.loads(message)

    def wait(self, method, timeout=30):
        """The first event of that name, of those not yet taken."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            for index, event in enumerate(self.events):
                if event.get("method") == method:
                    return self.events.pop(index)
            self.events.append(self.receive())
        raise RuntimeError("no %s in %d seconds" % (method, timeout))

    def open(self, url, width, height):
        """The page at a window of that size (a phone's, touch and all, below 500 pixels)."""
        self.send("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=1, mobile=width < 500)
        # By way of a blank page: from the same page, only an address's fragment changed
        # would load nothing.
        for address in ("about:blank", url):
            self.events = [e for e in self.events if e.get("method") != "Page.loadEventFired"]
            self.send("Page.navigate", url=address)
            self.wait("Page.loadEventFired")

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError("the page's script failed: %s" % result["exceptionDetails"])
        return result["result"].get("value")

    KEYS = {"ArrowRight": 39, "ArrowLeft": 37, "ArrowDown": 40, "ArrowUp": 38, "Home": 36,
            "End": 35, "Tab": 9}

    def press(self, key):
        for kind in ("rawKeyDown", "keyUp"):
            self.send("Input.dispatchKeyEvent", type=kind, key=key, code=key,
                      windowsVirtualKeyCode=self.KEYS[key], nativeVirtualKeyCode=self.KEYS[key])

    def click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left",
                      clickCount=1)

    def screenshot(self, path):
        data = self.send("Page.captureScreenshot", format="png")["data"]
        Path(path).write_bytes(base64.b64decode(data))

    def errors(self):
        """What the page's scripts threw, since the last ask."""
        thrown = [e for e in self.events if e.get("method") == "Runtime.exceptionThrown"]
        self.events = [e for e in self.events if e.get("method") != "Runtime.exceptionThrown"]
        return [e["params"]["exceptionDetails"].get("exception", {}).get("description")
                or e["params"]["exceptionDetails"].get("text") for e in thrown]

    def requested(self):
        """Each address the page asked for, since the last ask."""
        asked = [e["params"]["request"]["url"] for e in self.events
                 if e.get("method") == "Network.requestWillBeSent"]
        self.events = [e for e in self.events if e.get("method") != "Network.requestWillBeSent"]
        return asked

    def close(self):
        self.session = None
        try:
            self.send("Browser.close")
        except (RuntimeError, OSError):
            pass
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.reader.close()
        self.writer.close()
        self.profile.cleanup()

if __name__ == "__main__":
    # One line on whether the browser's tests run Chromium in its sandbox, as this user; with
    # --options, the options that run it so (for the configure step's probe of it).
    why = sandboxless()
    if sys.argv[1:] == ["--options"]:
        print("--no-sandbox" if why else "")
    else:
        print("Chromium runs %s" % ("in its sandbox" if not why else "without its sandbox: " + why))
    sys.exit(0)
