#!/usr/bin/env python3
"""The Quillets files and `quillets lsp` in a real editor: Neovim, headless,
runs session.lua on a scratch copy of the example board (with a few files
of its own) and reports what failed.

Usage: editor_in_neovim.py QUILLETS EXAMPLE_BOARD EDITORS_DIR
       editor_in_neovim.py --picture QUILLETS EXAMPLE_BOARD EDITORS_DIR PNG
The second form writes the guide's picture (docs/neovim.png): Neovim in a
terminal (tmux, 100 by 10), a diagnostic beside its line and the hover of a
fact open, taken with headless Chromium from the terminal's screen.

The editor is the one QUILLETS_NVIM names, else nvim on PATH. Without one the
test is skipped with exit status 77, unless QUILLETS_REQUIRE_EDITOR or CI is
set (as scripts/test and .ci/run set them, after scripts/setup installed
Neovim): there a missing editor fails. The session has a deadline, and the
editor runs in a process group of its own that is ended at the end, server
and all, whatever happens.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile

SKIP = 77
DEADLINE_SECONDS = 90

FILES = {
    "bad.mac": "$AGE >= 18 AND $CREDIT > 5\n",
    "late.mac": "$TIME >= 2300 AND $TIME < 500\n",
    "messy.mac": "$age>=18 || $female\n",
    "fix.mac": "$AGE >= 18 AND $KEY_VIPP\n",
}


# The xterm palette of 256 colours, for a screen taken with its escapes.
def palette(n):
    base = ["000000", "cd0000", "00cd00", "cdcd00", "0000ee", "cd00cd", "00cdcd", "e5e5e5",
            "7f7f7f", "ff0000", "00ff00", "ffff00", "5c5cff", "ff00ff", "00ffff", "ffffff"]
    if n < 16:
        return "#" + base[n]
    if n < 232:
        n -= 16
        steps = [0, 95, 135, 175, 215, 255]
        return "#%02x%02x%02x" % (steps[n // 36], steps[(n // 6) % 6], steps[n % 6])
    gray = 8 + (n - 232) * 10
    return "#%02x%02x%02x" % (gray, gray, gray)


def screen_html(ansi):
    """A terminal screen with its SGR escapes as an HTML page."""
    import html
    import re
    out, fg, bg, bold = [], None, None, False
    for piece in re.split(r"(\x1b\[[0-9;]*m)", ansi):
        if piece.startswith("\x1b["):
            codes = [int(c) if c else 0 for c in piece[2:-1].split(";")]
            i = 0
            while i < len(codes):
                c = codes[i]
                if c == 0:
                    fg, bg, bold = None, None, False
                elif c == 1:
                    bold = True
                elif c == 22:
                    bold = False
                elif 30 <= c <= 37 or 90 <= c <= 97:
                    fg = palette(c - 30 if c < 90 else c - 82)
                elif 40 <= c <= 47 or 100 <= c <= 107:
                    bg = palette(c - 40 if c < 100 else c - 92)
                elif c == 39:
                    fg = None
                elif c == 49:
                    bg = None
                elif c in (38, 48) and i + 1 < len(codes):
                    if codes[i + 1] == 5 and i + 2 < len(codes):
                        colour, i = palette(codes[i + 2]), i + 2
                    elif codes[i + 1] == 2 and i + 4 < len(codes):
                        colour, i = "#%02x%02x%02x" % tuple(codes[i + 2:i + 5]), i + 4
                    else:
                        colour = None
                    if c == 38:
                        fg = colour
                    else:
                        bg = colour
                i += 1
            continue
        if piece:
            style = "color:%s;background:%s;%s" % (fg or "#d0d0d0", bg or "transparent",
                                                    "font-weight:bold;" if bold else "")
            out.append('<span style="%s">%s</span>' % (style, html.escape(piece)))
    return ("<!doctype html><meta charset=utf-8><body style='margin:0;background:#1c1c1c'>"
            "<pre style='margin:12px;font:15px/1.25 \"DejaVu Sans Mono\",monospace'>" + "".join(out) +
            "</pre></body>")


def picture(quillets, example, editors, png):
    import time
    chromium = os.environ.get("QUILLETS_CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
    nvim = os.environ.get("QUILLETS_NVIM") or shutil.which("nvim")
    tmux = shutil.which("tmux")
    if not (chromium and nvim and tmux):
        print("editor_in_neovim: the picture needs Chromium, Neovim and tmux", file=sys.stderr)
        return 1
    scratch = tempfile.mkdtemp(prefix="quillets-neovim-picture-")
    socket = "quillets-picture-%d" % os.getpid()
    try:
        board = os.path.join(scratch, "board")
        shutil.copytree(example, board)
        with open(os.path.join(board, "keys", "bad.mac"), "w") as f:
            f.write(FILES["bad.mac"])
        result = os.path.join(scratch, "ready")
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "picture.lua")
        command = "env QUILLETS_BIN=%s QUILLETS_RESULT=%s HOME=%s XDG_CONFIG_HOME=%s XDG_DATA_HOME=%s XDG_STATE_HOME=%s %s --clean --cmd 'set runtimepath^=%s' -c 'luafile %s'" % (
            quillets, result, scratch, scratch, scratch, scratch, nvim, os.path.join(editors, "vim"), script)
        subprocess.run([tmux, "-L", socket, "-f", "/dev/null", "new-session", "-d", "-x", "100", "-y", "10",
                        "-c", board, command], check=True, env=dict(os.environ, TERM="xterm-256color"), timeout=30)
        deadline = time.monotonic() + 60
        while not os.path.exists(result):
            if time.monotonic() > deadline:
                print("editor_in_neovim: the editor was not ready in time", file=sys.stderr)
                return 1
            time.sleep(0.1)
        time.sleep(0.5)
        ansi = subprocess.run([tmux, "-L", socket, "capture-pane", "-p", "-e"], check=True,
                              capture_output=True, timeout=30).stdout.decode(errors="replace")
        page = os.path.join(scratch, "screen.html")
        with open(page, "w") as f:
            f.write(screen_html(ansi))
        subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                        "--window-size=960,250", "--screenshot=" + os.path.abspath(png), "file://" + page],
                       check=True, capture_output=True, timeout=60, start_new_session=True)
        return 0
    finally:
        subprocess.run([tmux, "-L", socket, "kill-server"], capture_output=True)
        shutil.rmtree(scratch, ignore_errors=True)


def main(arguments):
    if arguments[:1] == ["--picture"]:
        if len(arguments) != 5:
            print("usage: editor_in_neovim.py --picture QUILLETS EXAMPLE_BOARD EDITORS_DIR PNG", file=sys.stderr)
            return 2
        return picture(*(os.path.abspath(a) for a in arguments[1:]))
    if len(arguments) != 3:
        print("usage: editor_in_neovim.py QUILLETS EXAMPLE_BOARD EDITORS_DIR", file=sys.stderr)
        return 2
    quillets, example, editors = (os.path.abspath(a) for a in arguments)
    nvim = os.environ.get("QUILLETS_NVIM") or shutil.which("nvim")
    if not nvim:
        if os.environ.get("QUILLETS_REQUIRE_EDITOR") or os.environ.get("CI"):
            print("editor_in_neovim: no Neovim (nvim) found; scripts/setup installs it", file=sys.stderr)
            return 1
        print("editor_in_neovim: no Neovim found: skipped", file=sys.stderr)
        return SKIP
    scratch = tempfile.mkdtemp(prefix="quillets-neovim-")
    try:
        board = os.path.join(scratch, "board")
        shutil.copytree(example, board)
        for name, text in FILES.items():
            with open(os.path.join(board, "keys", name), "w") as f:
                f.write(text)
        result = os.path.join(scratch, "result.json")
        env = dict(os.environ, QUILLETS_BIN=quillets, QUILLETS_BOARD=board, QUILLETS_RESULT=result,
                   HOME=scratch, XDG_CONFIG_HOME=scratch, XDG_DATA_HOME=scratch, XDG_STATE_HOME=scratch,
                   XDG_CACHE_HOME=scratch)
        session = os.path.join(os.path.dirname(os.path.abspath(__file__)), "session.lua")
        editor = subprocess.Popen(
            [nvim, "--headless", "--clean", "--cmd", "set runtimepath^=" + os.path.join(editors, "vim"),
             "-c", "luafile " + session],
            cwd=board, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
            start_new_session=True)
        try:
            output, _ = editor.communicate(timeout=DEADLINE_SECONDS)
        except subprocess.TimeoutExpired:
            print("editor_in_neovim: the session passed its deadline of %d s" % DEADLINE_SECONDS, file=sys.stderr)
            return 1
        finally:
            try:
                os.killpg(editor.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            editor.wait()
        if not os.path.exists(result):
            print("editor_in_neovim: the session wrote no result; Neovim said:\n" + output.decode(errors="replace"),
                  file=sys.stderr)
            return 1
        with open(result) as f:
            failures = json.load(f)
        for failure in failures:
            print("editor_in_neovim: " + failure, file=sys.stderr)
        return 1 if failures else 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
