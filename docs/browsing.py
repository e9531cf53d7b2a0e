"""What the tests of the HTML copy share: a folder served on this machine's loopback, so that a
page that looks at another in a frame is of its origin, as pages of files are not; headless
Chromium showing such a page at a width; and the text that the page's script leaves in a
<pre> of its own."""

import functools
import html.parser
import http.server
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import threading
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


if __name__ == "__main__":
    # One line on whether the browser's tests run Chromium in its sandbox, as this user; with
    # --options, the options that run it so (for the configure step's probe of it).
    why = sandboxless()
    if sys.argv[1:] == ["--options"]:
        print("--no-sandbox" if why else "")
    else:
        print("Chromium runs %s" % ("in its sandbox" if not why else "without its sandbox: " + why))
    sys.exit(0)
