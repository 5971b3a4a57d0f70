#!/usr/bin/python3
"""A scripted HTTP/1.1 server for the tests: the faults nginx cannot show.

Serves the files of --root on a free loopback port, announced as "PORT n" on standard
output. Leading path segments are directives, the rest is the file:

  /busy=N/...          503 the first N times this URL is asked, then go on
  /too-many=N/...      429 the first N times this URL is asked, then go on
  /retry-after=V/...   busy answers (503, 429) carry "Retry-After: V"; V "date+S" is the
                       HTTP date S seconds from now
  /set-cookie=C/...    the file's answer carries "Set-Cookie: C"
  /disposition=V/...   the file's answer carries "Content-Disposition: V", V percent-decoded
                       to the header's bytes
  /status=CODE/...     answer CODE with a short body
  /redirect=CODE/...   redirect (301, 302, ...) to the same URL without this segment
  /redirect-host=H/... 302 to http://H:PORT/ and the rest (another host name, same server)
  /redirect-loop/...   302 to the very same URL, for ever
  /auth=USER:PASS/...  401 with WWW-Authenticate: Basic realm="Rakuda peer" unless the
                       request carries those credentials (Basic)
  /nolength/...        no Content-Length; the connection closes after the body
  /ignore-range/...    a Range header is ignored: 200 with the whole file
  /wrong-range/...     206 whose Content-Range does not start at the asked offset
  /drop=N/...          the full Content-Length, then N bytes and the connection closes
  /stall=N/...         the full Content-Length, then N bytes and nothing more, ever;
                       once the N bytes are sent, "STALL <client port>" on standard output
  /second-length=N/... a second Content-Length header of N after the true one, then the
                       whole file and the connection closes
  /stall-ranges=N/...  as stall=N, but only for answers to a Range (206)
  /changes-after=K/... answers carry ETag "1" the first K times this URL is asked, then the
                       file NAME.changed with ETag "2" (and never a stall)

The file's name after the directives is percent-decoded to bytes, so names in UTF-8 or
Shift_JIS reach files named so.

Every request is appended to --log before it is answered, as "REQUEST <client port>
<length> <seconds since 1970>\\n" and the raw header block, so a test reads exactly what
went on the wire and when.
"""
import argparse
import base64
import email.utils
import os
import re
import socket
import sys
import threading
import time
import urllib.parse

REALM = "Rakuda peer"
DIRECTIVE = re.compile(r"^(busy|too-many|retry-after|set-cookie|disposition|status|redirect|"
                       r"redirect-host|auth|drop|stall|stall-ranges|changes-after|second-length)=(.+)$|"
                       r"^(nolength|ignore-range|wrong-range|redirect-loop)$")


class Server:
    def __init__(self, root, log_path):
        self.root = os.path.realpath(os.fsencode(root))
        self.log_path = log_path
        self.lock = threading.Lock()
        self.busy_counts = {}
        self.port = 0
        self.stopping = threading.Event()

    def record(self, client_port, raw):
        with self.lock, open(self.log_path, "ab") as log:
            log.write(b"REQUEST %d %d %.3f\n" % (client_port, len(raw), time.time()))
            log.write(raw)
            log.write(b"\n")

    def announce(self, line):
        with self.lock:
            sys.stdout.write(line + "\n")
            sys.stdout.flush()

    def busy(self, key, times):
        return self.count(key) < times

    # How often `key` was asked before this time.
    def count(self, key):
        with self.lock:
            seen = self.busy_counts.get(key, 0)
            self.busy_counts[key] = seen + 1
            return seen


def read_block(conn, pending):
    while b"\r\n\r\n" not in pending:
        chunk = conn.recv(65536)
        if not chunk:
            return None, b""
        pending += chunk
    end = pending.index(b"\r\n\r\n") + 4
    return pending[:end], pending[end:]


def parse(raw):
    lines = raw.decode("latin-1").split("\r\n")
    method, target, version = (lines[0].split(" ") + ["", "", ""])[:3]
    headers = {}
    for line in lines[1:]:
        if ":" in line:
            name, value = line.split(":", 1)
            headers[name.strip().lower()] = value.strip()
    return method, target, version, headers


def split_directives(path):
    segments = path.lstrip("/").split("/")
    directives = []
    while segments and DIRECTIVE.match(segments[0]):
        m = DIRECTIVE.match(segments[0])
        directives.append((m.group(1) or m.group(3), m.group(2)))
        segments = segments[1:]
    return directives, segments


def response(status, headers, body=b"", length=True):
    reasons = {200: "OK", 206: "Partial Content", 301: "Moved Permanently", 302: "Found",
               401: "Unauthorized", 404: "Not Found", 416: "Range Not Satisfiable",
               429: "Too Many Requests", 503: "Service Unavailable"}
    head = "HTTP/1.1 %d %s\r\n" % (status, reasons.get(status, "Status"))
    if length:
        headers = [("Content-Length", str(len(body)))] + headers
    for name, value in headers:
        head += "%s: %s\r\n" % (name, value)
    return head.encode("latin-1") + b"\r\n"


def retry_after(value):
    if value.startswith("date+"):
        return email.utils.formatdate(time.time() + float(value[5:]), usegmt=True)
    return value


def parse_range(value, size):
    m = re.match(r"^bytes=(\d+)-(\d*)$", value or "")
    if not m:
        return None
    start = int(m.group(1))
    end = int(m.group(2)) if m.group(2) else size - 1
    return start, min(end, size - 1)


class Handler:
    def __init__(self, server, conn, client_port):
        self.server, self.conn, self.client_port = server, conn, client_port

    def send(self, data):
        self.conn.sendall(data)

    def simple(self, status, text, extra=()):
        body = text.encode()
        self.send(response(status, list(extra), body) + body)

    def serve(self):
        pending = b""
        while True:
            raw, pending = read_block(self.conn, pending)
            if raw is None:
                return
            self.server.record(self.client_port, raw)
            method, target, version, headers = parse(raw)
            keep = self.answer(method, target, headers)
            if not keep or version != "HTTP/1.1" or headers.get("connection", "") == "close":
                return

    # Answers one request; False when the connection must close afterwards.
    def answer(self, method, target, headers):
        path = urllib.parse.urlsplit(target).path
        directives, segments = split_directives(path)
        options = dict((name, value) for name, value in directives
                       if name in ("retry-after", "set-cookie"))
        busy_headers = [("Retry-After", retry_after(options["retry-after"]))] \
            if "retry-after" in options else []
        for index, (name, value) in enumerate(directives):
            busy_code = {"busy": 503, "too-many": 429}.get(name)
            if busy_code and self.server.busy(target, int(value)):
                self.simple(busy_code, "busy\n", busy_headers)
                return True
            if name == "status":
                self.simple(int(value), "status %s\n" % value)
                return True
            if name in ("redirect", "redirect-host"):
                rest = "/".join(seg for i, seg in enumerate(path.lstrip("/").split("/"))
                                if i != index)
                if name == "redirect":
                    code, location = int(value), "/" + rest
                else:
                    code, location = 302, "http://%s:%d/%s" % (value, self.server.port, rest)
                self.simple(code, "moved\n", [("Location", location)])
                return True
            if name == "redirect-loop":
                self.simple(302, "moved\n", [("Location", target)])
                return True
            if name == "auth":
                expected = "Basic " + base64.b64encode(value.encode()).decode()
                if headers.get("authorization") != expected:
                    self.simple(401, "authorization required\n",
                                [("WWW-Authenticate", 'Basic realm="%s"' % REALM)])
                    return True
            options[name] = value
        return self.serve_file(method, target, segments, headers, options)

    def serve_file(self, method, target, segments, headers, options):
        relative = urllib.parse.unquote_to_bytes("/".join(segments))
        version = []
        if "changes-after" in options:
            changed = self.server.count(("changes", target)) >= int(options["changes-after"])
            if changed:
                relative += b".changed"
                options.pop("stall", None)
                options.pop("stall-ranges", None)
            version = [("ETag", '"2"' if changed else '"1"')]
        full = os.path.realpath(os.path.join(self.server.root, relative))
        if not full.startswith(self.server.root + os.sep.encode()) or not os.path.isfile(full):
            self.simple(404, "not found\n")
            return True
        with open(full, "rb") as f:
            data = f.read()
        size = len(data)
        status, start = 200, 0
        extra = version + ([("Set-Cookie", options["set-cookie"])] if "set-cookie" in options else [])
        if "disposition" in options:
            value = urllib.parse.unquote_to_bytes(options["disposition"]).decode("latin-1")
            extra.append(("Content-Disposition", value))
        wanted = None if "ignore-range" in options else parse_range(headers.get("range"), size)
        if wanted:
            start, end = wanted
            if start >= size:
                self.simple(416, "", [("Content-Range", "bytes */%d" % size)])
                return True
            if "wrong-range" in options:
                start = 0 if start > 0 else min(1, end)
            data = data[start:end + 1]
            status = 206
            extra = extra + [("Content-Range", "bytes %d-%d/%d" % (start, start + len(data) - 1, size))]
        if "nolength" in options:
            self.send(response(status, extra + [("Connection", "close")], length=False))
            if method != "HEAD":
                self.send(data)
            return False
        if "second-length" in options:
            extra = extra + [("Content-Length", options["second-length"]), ("Connection", "close")]
        self.send(response(status, [("Content-Length", str(len(data)))] + extra, length=False))
        if "second-length" in options:
            self.send(data)
            return False
        if method == "HEAD":
            return True
        if "drop" in options:
            self.send(data[:int(options["drop"])])
            return False
        stall = options.get("stall", options.get("stall-ranges") if status == 206 else None)
        if stall is not None:
            self.send(data[:int(stall)])
            self.server.announce("STALL %d" % self.client_port)
            # Hold the connection until the client gives up or the server stops.
            while not self.server.stopping.is_set():
                try:
                    if not self.conn.recv(65536):
                        break
                except OSError:
                    break
            return False
        self.send(data)
        return True


def handle(server, conn, client_port):
    try:
        Handler(server, conn, client_port).serve()
    except (OSError, ValueError):
        pass
    finally:
        conn.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    server = Server(args.root, args.log)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    server.port = listener.getsockname()[1]
    print("PORT %d" % server.port, flush=True)
    while True:
        conn, address = listener.accept()
        threading.Thread(target=handle, args=(server, conn, address[1]), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
