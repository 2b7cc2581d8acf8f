#!/usr/bin/env python3
"""The far side of the Windows HTTPS client's tests, run on the Linux side on 127.0.0.1.

  net_peer.py DIR

Makes a throwaway certificate authority (DIR/trusted-ca.pem, which the tests add to their
Wine prefix's trusted roots) and a second one nobody trusts, then listens on four ports and
writes "<http> <https> <https-untrusted> <proxy>" to DIR/ports once ready:
  http, https   POST /record?tag=T      answers "recorded T", keeps the request in DIR/record-T
                POST /pieces?tag=T&n=N  sends piece i, then waits for DIR/ack-T-i before all
                                        but the first byte of i + 1 (DIR/late-T-i if in vain)
                POST /endless?tag=T     sends a piece, then waits for the client to close
                POST /status?code=C&size=S  an error status with an S-byte body
  proxy         records each connection's request head in DIR/proxy.log, answers 403.
Waits are bounded (WAIT seconds), so a client that never answers still gets an ended reply.
"""
import os
import socket
import ssl
import sys
import threading
import time
from http.server import ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "chat"))
import chat_server  # noqa: E402  the certificates and the stream's framing

WAIT = 30.0


def wait_for(path):
    end = time.monotonic() + WAIT
    while time.monotonic() < end:
        if os.path.exists(path):
            return True
        time.sleep(0.02)
    return False


class Handler(chat_server.Handler):
    def do_POST(self):
        url = urlsplit(self.path)
        query = {k: v[0] for k, v in parse_qs(url.query).items()}
        tag = query.get("tag", "none")
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        if url.path == "/record":
            head = self.raw_requestline + b"".join(
                b"%s: %s\r\n" % (k.encode("latin-1"), v.encode("latin-1"))
                for k, v in self.headers.items())
            path = os.path.join(self.directory, "record-" + tag)
            with open(path + ".tmp", "wb") as f:
                f.write(head + b"\r\n" + body)
            os.replace(path + ".tmp", path)
            reply = b"recorded " + tag.encode()
            self.send_response(200)
            self.send_header("Content-Length", str(len(reply)))
            self.end_headers()
            self.wfile.write(reply)
        elif url.path == "/pieces":
            self.start_stream()
            pieces = [("piece %d of %s: \u00e9\u0416\u4e2d\U0001F600\n" % (i, tag)).encode()
                      for i in range(int(query.get("n", "3")))]
            # Wine's WinHTTP hands a chunk on only once a byte of the next one is in, so the
            # first byte of piece i + 1 goes before the wait, the rest of it after.
            self.chunk(pieces[0])
            for i in range(len(pieces) - 1):
                self.chunk(pieces[i + 1][:1])
                if not wait_for(os.path.join(self.directory, "ack-%s-%d" % (tag, i))):
                    open(os.path.join(self.directory, "late-%s-%d" % (tag, i)), "w").close()
                self.chunk(pieces[i + 1][1:])
            self.end_stream()
        elif url.path == "/endless":
            self.start_stream()
            self.chunk(b"data: first\n\n")
            self.chunk(b"\n")  # for Wine (see /pieces); a blank line means nothing here
            # The request is all read: the next thing the socket says is the client's close.
            self.connection.settimeout(WAIT)
            try:
                closed = self.connection.recv(1) == b""
            except ConnectionResetError:
                closed = True
            except socket.timeout:
                closed = False
            name = ("closed-" if closed else "open-") + tag
            open(os.path.join(self.directory, name), "w").close()
            if not closed:
                self.end_stream()
            self.close_connection = True
        elif url.path == "/status":
            size = int(query.get("size", "0"))
            text = (b'{"error":"' + tag.encode() + b'"}' + b"x" * size)[:size]
            self.send_response(int(query.get("code", "500")))
            self.send_header("Content-Length", str(len(text)))
            self.end_headers()
            self.wfile.write(text)
        else:
            self.send_error(404)


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client that closes early (a cut error body, a request it stopped) is expected.
        if not isinstance(sys.exc_info()[1], (ConnectionError, ssl.SSLError)):
            super().handle_error(request, client_address)


def serve(directory, certificate=None):
    handler = type("Bound", (Handler,), {"directory": directory})
    server = Server(("127.0.0.1", 0), handler)
    if certificate:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certificate[1], certificate[0])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def proxy(directory):
    lock = threading.Lock()

    def one(connection):
        with connection:
            connection.settimeout(WAIT)
            head = b""
            try:
                while b"\r\n\r\n" not in head and len(head) < 65536:
                    data = connection.recv(4096)
                    if not data:
                        break
                    head += data
            except OSError:
                pass
            with lock, open(os.path.join(directory, "proxy.log"), "ab") as log:
                log.write(head.split(b"\r\n\r\n")[0] + b"\r\n----\r\n")
            try:
                connection.sendall(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n"
                                   b"Connection: close\r\n\r\n")
            except OSError:
                pass

    return chat_server.serve_connections(one)


def main():
    directory = sys.argv[1]
    open(os.path.join(directory, "proxy.log"), "wb").close()
    ca_key, ca_pem = chat_server.make_authority(directory, "trusted")
    stranger_key, stranger_pem = chat_server.make_authority(directory, "stranger")
    ports = (serve(directory),
             serve(directory, chat_server.make_server_cert(directory, "trusted", ca_key, ca_pem)),
             serve(directory, chat_server.make_server_cert(directory, "stranger", stranger_key,
                                                           stranger_pem)),
             proxy(directory))
    with open(os.path.join(directory, "ports.tmp"), "w") as f:
        f.write(" ".join(map(str, ports)) + "\n")
    os.replace(os.path.join(directory, "ports.tmp"), os.path.join(directory, "ports"))
    threading.Event().wait()


if __name__ == "__main__":
    main()
