#!/usr/bin/env python3
"""A Chromium window with one <textarea>, for the end-to-end tests.

    chromium_target.py TITLE OUT_FILE [CHROMIUM_ARGS...]

Serves a page on 127.0.0.1 whose textarea has the focus when it loads and posts its whole value
after every change; each value is written to OUT_FILE (replaced at once, so a reader never sees
half of one). Posts carry a sequence number, so one overtaken on its way cannot put an older
value back. OUT_FILE.focused appears once the textarea has the keyboard focus; OUT_FILE.erased
counts the changes that made the value shorter (Backspace reached the page). Chromium runs
with a fresh profile and talks to nothing but this server, which ends with it.
"""

import http.server
import os
import shutil
import sys
import tempfile
import threading
import time

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>{title}</title>
<style>html, body, textarea {{ margin: 0; width: 100%; height: 100%; box-sizing: border-box; }}</style>
</head><body><textarea id="t" spellcheck="false" autocomplete="off"></textarea>
<script>
const t = document.getElementById("t");
let seq = 0;
function post() {{
  seq += 1;
  fetch("/value?seq=" + seq, {{method: "POST", body: t.value,
    headers: {{"Content-Type": "text/plain;charset=utf-8"}}}});
}}
t.addEventListener("input", post);
// Keys typed before the text area has the keyboard would go elsewhere (the address bar).
t.addEventListener("focus", () => fetch("/focused", {{method: "POST"}}));
window.addEventListener("focus", () => t.focus());
t.focus();
</script></body></html>
"""


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    title, out = sys.argv[1], sys.argv[2]
    extra = sys.argv[3:]
    page = PAGE.format(title=title).encode()
    lock = threading.Lock()
    last = [0]
    state = {"length": 0, "erased": 0}

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(page)))
            self.end_headers()
            self.wfile.write(page)

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            if self.path == "/focused":
                open(out + ".focused", "wb").close()
            else:
                seq = int(self.path.partition("seq=")[2] or "0")
                with lock:
                    if seq > last[0]:
                        last[0] = seq
                        if len(body) < state["length"]:
                            state["erased"] += 1
                            with open(out + ".erased", "w") as f:
                                f.write("%d\n" % state["erased"])
                        state["length"] = len(body)
                        with open(out + ".part", "wb") as f:
                            f.write(body)
                        os.replace(out + ".part", out)
            self.send_response(204)
            self.end_headers()

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    url = "http://127.0.0.1:%d/" % server.server_address[1]
    # Beside OUT_FILE, so that a test which removes its own files removes the profile too.
    profile = tempfile.mkdtemp(prefix="chromium-profile.", dir=os.path.dirname(os.path.abspath(out)))

    # This process becomes Chromium, so that a test finds the browser's window by its own pid
    # and ends it with one signal; a child serves the page until it is gone.
    parent = os.getpid()
    if os.fork() == 0:
        threading.Thread(target=server.serve_forever, daemon=True).start()
        while os.getppid() == parent:
            time.sleep(0.2)
        shutil.rmtree(profile, ignore_errors=True)
        os._exit(0)
    server.socket.close()

    args = ["chromium", "--user-data-dir=" + profile, "--no-first-run",
            "--no-default-browser-check", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--disable-quic",
            "--disable-features=Translate,MediaRouter,OptimizationHints",
            "--password-store=basic", "--disable-gpu"]
    # The sandbox refuses to run as root; anyone else keeps it.
    if os.geteuid() == 0:
        args.append("--no-sandbox")
    # The page alone in its window: a browser window starts on a blank tab whose address bar
    # takes the focus when the window gets it before the page has loaded.
    os.execvp(args[0], args + extra + ["--app=" + url])


if __name__ == "__main__":
    sys.exit(main())
