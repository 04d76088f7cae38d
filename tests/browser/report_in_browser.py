#!/usr/bin/env python3
"""The board's page in a real browser: headless Chromium, driven over the
DevTools protocol on a pipe, loads the page that `quillets report` writes and
checks what a person sees there against what the program says elsewhere:

- the matrix's headers, user names and every cell's text against
  `matrix --format json`;
- opening a cell (a click on it) shows its explanation, the text of `why`;
- a hostile user name (quotes, <script>, ESC, a line break) shows as text
  and runs nothing; the page holds no script at all;
- each Quillet's week grid against `week KEY --format json`, and each
  user's strip of one Quillet against `week KEY USER --format json`;
- on boards of 1, 6, 7, 8 and 20 Quillets, the explanation of a cell of the
  first and of the last column opens inside the window, 1,280 and 1,920
  pixels wide, and on top of the page;
- the page logs no error on the console;
- a screenshot of the page is kept as the test's artefact.

Usage: report_in_browser.py QUILLETS EXAMPLE_BOARD ARTEFACT_DIR
       report_in_browser.py --picture QUILLETS BOARD PNG
The second form writes the picture of a board's page that docs/workbench.md shows:
the page at the same moment from its top to the matrix, with Bob's LOUNGE cell
opened.

The browser is the one QUILLETS_CHROMIUM names, else chromium (or
chromium-browser, google-chrome) on PATH. Without one the test is skipped
with exit status 77, unless QUILLETS_REQUIRE_BROWSER or CI is set (as
scripts/test and .ci/run set them, after scripts/setup installed Chromium):
there a missing browser fails. Every wait is bounded and the browser runs in a
process group of its own that is killed at the end, whatever happens.
"""

import base64
import fcntl
import json
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
MOMENT = "1995-03-18 23:30"  # a Saturday night
HOSTILE = "E\"<script>x=1</script>\x1b\n'&"
DEADLINE_SECONDS = 90


class Failure(Exception):
    pass


def shown(text):
    """A name as the host shows it: control bytes escaped."""
    out = []
    for ch in text:
        code = ord(ch)
        if ch == "\n":
            out.append("\\n")
        elif ch == "\t":
            out.append("\\t")
        elif ch == "\r":
            out.append("\\r")
        elif code < 0x20 or code == 0x7F:
            out.append("\\x%02x" % code)
        else:
            out.append(ch)
    return "".join(out)


def find_browser():
    named = os.environ.get("QUILLETS_CHROMIUM")
    if named:
        return named if os.access(named, os.X_OK) else None
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


def run(args, **kwargs):
    result = subprocess.run(args, capture_output=True, text=True, timeout=60, **kwargs)
    if result.returncode != 0:
        raise Failure("%s failed (%d): %s" % (" ".join(args), result.returncode, result.stderr))
    return result.stdout


class Browser:
    """Chromium with --remote-debugging-pipe: commands go in on its fd 3,
    answers and events come out on its fd 4, each a JSON text ended by a
    zero byte."""

    def __init__(self, path, profile, deadline):
        self.deadline = deadline
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        flags = [
            "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--user-data-dir=" + profile, "--remote-debugging-pipe", "--window-size=1280,1000",
            "--hide-scrollbars", "--mute-audio", "--no-default-browser-check",
        ]
        # The sandbox will not start as root; users run it with the sandbox.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            flags.append("--no-sandbox")

        def child_fds():
            # Out of the way first, so that neither end overwrites the other.
            read_end = fcntl.fcntl(to_browser_r, fcntl.F_DUPFD, 10)
            write_end = fcntl.fcntl(from_browser_w, fcntl.F_DUPFD, 10)
            os.dup2(read_end, 3)
            os.dup2(write_end, 4)

        self.process = subprocess.Popen(
            [path] + flags + ["about:blank"], stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(3, 4),
            preexec_fn=child_fds, start_new_session=True)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []

    def close(self):
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait(timeout=10)
        for fd in (self.to_browser, self.from_browser):
            try:
                os.close(fd)
            except OSError:
                pass

    def _read_message(self):
        while b"\0" not in self.buffer:
            left = self.deadline - time.monotonic()
            if left <= 0:
                raise Failure("the browser did not answer in time")
            ready, _, _ = select.select([self.from_browser], [], [], left)
            if not ready:
                continue
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                raise Failure("the browser ended (status %s)" % self.process.poll())
            self.buffer += chunk
        text, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(text)

    def send(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            reply = self._read_message()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise Failure("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})
            self.events.append(reply)

    def wait_event(self, method):
        for i, event in enumerate(self.events):
            if event.get("method") == method:
                return self.events.pop(i)
        while True:
            event = self._read_message()
            if event.get("method") == method:
                return event
            self.events.append(event)


class Page:
    def __init__(self, browser):
        self.browser = browser
        target = browser.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = browser.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime", "Log"):
            self.send(domain + ".enable")

    def send(self, method, params=None):
        return self.browser.send(method, params, self.session)

    def load(self, url):
        self.send("Page.navigate", {"url": url})
        self.browser.wait_event("Page.loadEventFired")

    def value(self, expression):
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        if "exceptionDetails" in result:
            raise Failure("the page's check failed: %s" % result["exceptionDetails"])
        return result["result"].get("value")

    def click(self, selector):
        """A person's click: the mouse pressed and released on the middle of
        the element, scrolled into view first."""
        box = self.value(
            "(() => { const e = document.querySelector(%s); e.scrollIntoView({block: 'center'});"
            " const r = e.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()"
            % json.dumps(selector))
        for kind in ("mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent",
                      {"type": kind, "x": box[0], "y": box[1], "button": "left", "clickCount": 1})

    def errors(self):
        found = []
        for event in self.browser.events:
            method, params = event.get("method"), event.get("params", {})
            if method == "Runtime.exceptionThrown":
                found.append(params["exceptionDetails"].get("text", "exception"))
            elif method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
                found.append(str(params.get("args")))
            elif method == "Log.entryAdded" and params["entry"].get("level") == "error":
                found.append(params["entry"].get("text", ""))
        return found


def check_weeks(page, common, matrix):
    """Every Quillet's grid of counts, and OFFICE's strip for every user, as
    the week command gives them."""
    shown = page.value("""[...document.querySelectorAll('section.quillet')].map(q => ({
      title: q.querySelector('h3').innerText,
      grid: [...q.querySelectorAll('table.grid tbody tr')].map(tr =>
        [...tr.querySelectorAll('td')].map(td => td.innerText)),
      strips: [...q.querySelectorAll('table.strip tbody tr')].map(tr =>
        [...tr.querySelectorAll('td')].map(td => td.innerText)),
    }))""")
    keys = [matrix["prefix"] + q for q in matrix["quillets"]]
    if [q["title"] for q in shown] != keys:
        raise Failure("the Quillets' sections %s are not %s" % ([q["title"] for q in shown], keys))

    def cell_text(cell, count):
        if count:
            return str(cell["pass"]) + ("~" if cell["changes"] else "")
        return "~" if cell["changes"] else "#" if cell["result"] == "PASS" else "."

    for section, key in zip(shown, keys):
        week = json.loads(run(common + ["week", key, "--format", "json"]))
        expected = [[cell_text(c, True) for c in day["cells"]] for day in week["days"]]
        if section["grid"] != expected:
            raise Failure("%s's week grid reads %s, week gives %s" % (key, section["grid"], expected))
        if key.endswith("OFFICE"):
            for row, user in zip(section["strips"], matrix["users"]):
                week = json.loads(run(common + ["week", key, str(user["number"]), "--format", "json"]))
                expected = ["".join(cell_text(c, False) for c in day["cells"]) for day in week["days"]]
                if row != expected:
                    raise Failure("%s's strip of %s reads %s, week gives %s" % (user["user"], key, row, expected))


PANEL_BOARDS = (1, 6, 7, 8, 20)
PANEL_WIDTHS = (1280, 1920)


def panel_board(example, scratch, count):
    """The example board's options and users with `count` Quillets of its own
    (and no expectation file)."""
    board = os.path.join(scratch, "panels-%d" % count)
    shutil.copytree(example, board, ignore=shutil.ignore_patterns("*.mac", "*.test", "*.log"))
    rules = ["$AGE >= %d", "$CREDITS >= %d00", "$HOUR >= %d AND $KEY_VIP", "$DAYS > %d OR $CLASS_SYSOP"]
    for i in range(count):
        with open(os.path.join(board, "keys", "rule%02d.mac" % i), "w") as f:
            f.write(rules[i % len(rules)] % (10 + i) + "\n")
    return board


def check_panels(page, quillets_binary, example, scratch):
    """Each opened panel's box against the window, first and last column."""
    for count in PANEL_BOARDS:
        board = panel_board(example, scratch, count)
        page_file = os.path.join(board, "page.html")
        run([quillets_binary, "--dir", board, "--now", MOMENT, "report", "--out", page_file])
        for width in PANEL_WIDTHS:
            page.send("Emulation.setDeviceMetricsOverride",
                      {"width": width, "height": 900, "deviceScaleFactor": 1, "mobile": False})
            page.load("file://" + page_file)
            for column in sorted({1, count}):
                cell = "table.matrix tbody tr:nth-child(1) td:nth-of-type(%d)" % column
                page.click(cell + " summary")
                box = page.value("""(() => {
                  const why = document.querySelector(%s + ' pre');
                  const r = why.getBoundingClientRect();
                  const top = document.elementFromPoint(Math.min(r.right - 5, r.x + 5), r.y + 5);
                  return {left: r.left, right: r.right, top: r.top, width: window.innerWidth,
                          height: window.innerHeight, shown: why.checkVisibility() && r.height > 0,
                          onTop: top !== null && why.contains(top)};
                })()""" % json.dumps(cell))
                where = "%d Quillets, column %d, %d pixels" % (count, column, width)
                if not box["shown"] or not box["onTop"]:
                    raise Failure("%s: the opened panel does not show: %s" % (where, box))
                if box["left"] < 0 or box["right"] > box["width"] or box["top"] < 0 or box["top"] >= box["height"]:
                    raise Failure("%s: the opened panel %s leaves the window" % (where, box))
                page.click(cell + " summary")
    page.send("Emulation.clearDeviceMetricsOverride")


def make_board(example, scratch):
    """The example board with one more user, whose name is hostile."""
    board = os.path.join(scratch, "board")
    shutil.copytree(example, board)
    with open(os.path.join(board, "users.json")) as f:
        users = json.load(f)
    users["users"].append({"name": HOSTILE, "class": "USER", "sex": "F", "birthdate": "01/01/70"})
    with open(os.path.join(board, "users.json"), "w") as f:
        json.dump(users, f, indent=1)
    return board


def check_page(page, quillets_binary, board, artefacts):
    common = [quillets_binary, "--dir", board, "--now", MOMENT, "--audit", os.path.join(board, "..", "audit.log")]
    matrix = json.loads(run(common + ["matrix", "--format", "json"]))

    seen = page.value("""(() => {
      const table = document.querySelector('table.matrix');
      const heads = [...table.querySelectorAll('thead th')].map(th => th.innerText.trim());
      const rows = [...table.querySelectorAll('tbody tr')].map(tr => ({
        user: tr.querySelector('th').innerText,
        cells: [...tr.querySelectorAll('td')].map(td => td.querySelector('summary').innerText.trim()),
        whyShown: [...tr.querySelectorAll('td pre')].some(p => p.checkVisibility()),
      }));
      return {heads, rows, scripts: document.scripts.length, hostileRan: typeof window.x !== 'undefined'};
    })()""")
    if seen["heads"] != ["User"] + matrix["quillets"]:
        raise Failure("the matrix's headers %s are not the Quillets %s" % (seen["heads"], matrix["quillets"]))
    if len(seen["rows"]) != len(matrix["users"]):
        raise Failure("the matrix shows %d users, matrix gives %d" % (len(seen["rows"]), len(matrix["users"])))
    for row, user in zip(seen["rows"], matrix["users"]):
        if row["user"] != shown(user["user"]):
            raise Failure("user %r shows as %r" % (user["user"], row["user"]))
        expected = [user["results"][q] for q in matrix["quillets"]]
        if row["cells"] != expected:
            raise Failure("%s: the page shows %s, matrix gives %s" % (user["user"], row["cells"], expected))
        if row["whyShown"]:
            raise Failure("%s: an explanation shows before its cell is opened" % user["user"])
    if not any(u["user"] == HOSTILE for u in matrix["users"]):
        raise Failure("the hostile user is not on the board")
    if seen["scripts"] != 0 or seen["hostileRan"]:
        raise Failure("the page holds or ran a script (%d scripts)" % seen["scripts"])

    # Opening a cell: the hostile user's cell of one Quillet and Bob's of the last.
    users = [u["user"] for u in matrix["users"]]
    for user, column in ((HOSTILE, 0), ("Bob", len(matrix["quillets"]) - 1)):
        quillet = matrix["quillets"][column]
        row = users.index(user) + 1
        cell = "table.matrix tbody tr:nth-child(%d) td:nth-of-type(%d)" % (row, column + 1)
        page.click(cell + " summary")
        opened = page.value("""(() => {
          const cell = document.querySelector(%s);
          const why = cell.querySelector('pre');
          const r = why.getBoundingClientRect();
          const top = document.elementFromPoint(r.x + 5, r.y + 5);
          return {open: cell.querySelector('details').open, text: why.innerText,
                  visible: why.checkVisibility() && r.height > 0, onTop: top !== null && why.contains(top)};
        })()""" % json.dumps(cell))
        why = run(common + ["why", user, matrix["prefix"] + quillet]).rstrip("\n")
        if not opened["open"] or not opened["visible"] or not opened["onTop"]:
            raise Failure("opening %s's %s cell shows no explanation: %s" % (user, quillet, opened))
        if opened["text"].rstrip("\n") != why:
            raise Failure("%s's %s explanation reads\n%s\nwhy gives\n%s" % (user, quillet, opened["text"], why))
        if page.value("document.scripts.length") != 0 or page.value("typeof window.x !== 'undefined'"):
            raise Failure("opening a cell ran a script")
        page.click(cell + " summary")  # closed again, for the screenshot

    check_weeks(page, common, matrix)

    errors = page.errors()
    if errors:
        raise Failure("the console shows errors: %s" % errors)

    shot = page.send("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": False})
    path = os.path.join(artefacts, "report-in-browser.png")
    with open(path, "wb") as f:
        f.write(base64.b64decode(shot["data"]))
    return path


def picture(page, png):
    """The page from its top (the summary and the picture of which Quillets
    test which) down to the matrix, with Bob's LOUNGE explanation open."""
    page.click("table.matrix tbody tr:nth-child(3) td:nth-of-type(%d) summary"
               % page.value("[...document.querySelectorAll('table.matrix thead th')]"
                            ".findIndex(th => th.innerText.trim() === 'LOUNGE')"))
    page.value("window.scrollTo(0, 0)")
    bottom = page.value("""(() => {
      const open = document.querySelector('table.matrix details[open] pre');
      return Math.ceil(open.getBoundingClientRect().bottom + window.scrollY + 16);
    })()""")
    shot = page.send("Page.captureScreenshot", {
        "format": "png", "captureBeyondViewport": True,
        "clip": {"x": 0, "y": 0, "width": 1280, "height": bottom, "scale": 1}})
    with open(png, "wb") as f:
        f.write(base64.b64decode(shot["data"]))


def main():
    arguments = sys.argv[1:]
    picture_only = arguments[:1] == ["--picture"]
    if picture_only:
        arguments = arguments[1:]
    if len(arguments) != 3:
        print("usage: report_in_browser.py [--picture] QUILLETS BOARD ARTEFACT_DIR|PNG")
        return 2
    quillets_binary, example, artefacts = arguments
    browser_path = find_browser()
    if browser_path is None:
        message = ("no Chromium found (QUILLETS_CHROMIUM, or chromium on PATH); install Debian's "
                   "chromium to run the report's browser test")
        if os.environ.get("QUILLETS_REQUIRE_BROWSER") or os.environ.get("CI"):
            print("FAILED: " + message + " (scripts/setup installs it)")
            return 1
        print("SKIPPED: " + message)
        return SKIP

    scratch = tempfile.mkdtemp(prefix="quillets-browser-")
    browser = None
    try:
        board = example if picture_only else make_board(example, scratch)
        page_file = os.path.join(scratch, "board.html")
        run([quillets_binary, "--dir", board, "--now", MOMENT, "report", "--out", page_file])
        browser = Browser(browser_path, os.path.join(scratch, "profile"), time.monotonic() + DEADLINE_SECONDS)
        page = Page(browser)
        page.load("file://" + page_file)
        if picture_only:
            picture(page, artefacts)
            print("wrote %s" % artefacts)
            return 0
        os.makedirs(artefacts, exist_ok=True)
        shutil.copy(page_file, os.path.join(artefacts, "report-in-browser.html"))
        shot = check_page(page, quillets_binary, board, artefacts)
        check_panels(page, quillets_binary, example, scratch)
        print("1 passed, 0 failed: the report in %s; screenshot %s" % (browser_path, shot))
        return 0
    except (Failure, subprocess.TimeoutExpired, OSError, json.JSONDecodeError) as error:
        print("FAILED: %s" % error)
        return 1
    finally:
        if browser is not None:
            browser.close()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
