#!/usr/bin/env python3
"""The Quillets files and `quillets lsp` in a real editor: Neovim, headless,
runs session.lua on a scratch copy of the example board (with a few files
of its own) and reports what failed.

Usage: editor_in_neovim.py QUILLETS EXAMPLE_BOARD EDITORS_DIR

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


def main(arguments):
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
