#!/usr/bin/env python3
"""A stand-in for the maker's feedback service, for tests only (not part of
the plug-in). Serves HTTPS on loopback, checks the request the plug-in sends
to POST /v1/zq2/feedback, and answers with a reply signed like the real
service's: HMAC-SHA-256 over "status|message|user" with the shared key.

    zq2-feedback-standin.py --cert C --key K --signing-key S [--mode M]
                            [--record FILE] [--port N]

It prints the port it listens on, then serves until killed. --mode picks
the reply: ok (default), success, bad-signature, no-signature, plain-text,
html, rate-limited, db-error, empty-message, upper-status, upper-signature,
emoji (a message and user with characters beyond the BMP, written as JSON
surrogate-pair escapes, "\\ud83d\\ude00", as json.dumps does by default, and
signed over their real UTF-8), slow (answers after 30 s). Hostile or broken
replies: deep-nesting (60 KB of "["), huge-length (Content-Length:
999999999999), huge-body (200 MB without a length), trickle (one byte
every 2 s), stall (reads the request, never answers), redirect-http (302 to
a plain http:// port of its own, which records any arrival as a request
with method "PLAIN"), redirect-https (302 to https:// on itself),
empty-body, invalid-utf8 (a signed reply with a bad byte). Not HTTP at
all: tls-stall (accepts TCP connections and never answers, so a TLS
handshake stalls) and silent-dns (a UDP port that reads queries and never
answers; with --host and --port 53 it stands for a name server that does
not answer). An unknown mode is refused.
--delay adds seconds before any reply. --record appends one JSON line per
request received (method, path, headers, body, and the message as parsed
by a strict JSON parser).
"""

import argparse
import hashlib
import hmac
import http.server
import json
import socket
import ssl
import sys
import threading
import time

EXPECTED_KEYS = ["category", "message", "plugin_name", "plugin_version", "os_name", "daw_name"]

MODES = ["ok", "success", "bad-signature", "no-signature", "plain-text", "html", "rate-limited", "db-error",
         "empty-message", "upper-status", "upper-signature", "emoji", "slow", "deep-nesting", "huge-length",
         "huge-body", "trickle", "stall", "redirect-http", "redirect-https", "empty-body", "invalid-utf8",
         "tls-stall", "silent-dns"]


def signed(status, message, user, key, upper=False):
    text = f"{status}|{message}|{user}".encode("utf-8")
    digest = hmac.new(key.encode("utf-8"), text, hashlib.sha256).hexdigest()
    return {"status": status, "message": message, "user": user,
            "signature": digest.upper() if upper else digest}


def make_handler(args):
    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *unused):
            pass

        def reply(self, code, body, content_type="application/json"):
            data = body.encode("utf-8")
            self.send_response(code)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def raw_reply(self, head, body=b""):
            self.wfile.write(head.encode("ascii") + body)
            self.wfile.flush()

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            raw = self.rfile.read(length)

            # Strict: invalid UTF-8 or a raw control character in a string
            # makes the body invalid.
            key = args.signing_key
            parsed_message = None
            try:
                request = json.loads(raw.decode("utf-8"), object_pairs_hook=list)
                keys = [k for k, _ in request]
                valid = (self.path == "/v1/zq2/feedback" and keys == EXPECTED_KEYS
                         and all(isinstance(v, str) for _, v in request))
                if valid:
                    parsed_message = dict(request)["message"]
            except (ValueError, UnicodeDecodeError):
                valid = False

            if args.record:
                with open(args.record, "a", encoding="utf-8") as f:
                    f.write(json.dumps({"method": "POST", "path": self.path, "headers": dict(self.headers.items()),
                                        "body": raw.decode("utf-8", "replace"), "valid": valid,
                                        "parsed_message": parsed_message}, ensure_ascii=False) + "\n")
            if args.delay > 0:
                time.sleep(args.delay)

            if valid and self.hostile(args.mode):
                return
            if not valid:
                self.reply(400, json.dumps(signed("error", "bad_request", "", key)))
                return

            mode = args.mode
            if mode == "slow":
                time.sleep(30)
                mode = "ok"

            if mode == "plain-text":
                self.reply(200, "thanks", "text/plain")
            elif mode == "html":
                self.reply(502, "<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html")
            elif mode == "no-signature":
                self.reply(200, json.dumps({"status": "ok", "message": "stored", "user": "u1"}))
            elif mode == "bad-signature":
                body = signed("ok", "stored", "u1", key)
                body["signature"] = "0" * 64
                self.reply(200, json.dumps(body))
            elif mode == "rate-limited":
                self.reply(429, json.dumps(signed("error", "rate_limited", "u1", key)))
            elif mode == "db-error":
                self.reply(500, json.dumps(signed("error", "db_error", "u1", key)))
            elif mode == "empty-message":
                self.reply(200, json.dumps(signed("error", "", "u1", key)))
            elif mode == "upper-status":
                self.reply(200, json.dumps(signed("OK", "stored", "u1", key)))
            elif mode == "upper-signature":
                self.reply(200, json.dumps(signed("ok", "stored", "u1", key, upper=True)))
            elif mode == "emoji":
                self.reply(200, json.dumps(signed("ok", "stored \U0001F600", "u\U0001F3B8", key)))
            elif mode == "success":
                self.reply(200, json.dumps(signed("success", "thanks for the report", "u1", key)))
            else:
                self.reply(200, json.dumps(signed("ok", "stored", "u1", key)))

        def hostile(self, mode):
            """Answers in one of the hostile modes; False for the others."""
            key = args.signing_key
            if mode == "deep-nesting":
                self.reply(200, "[" * 60000)  # under the size limit: the nesting guard decides
            elif mode == "huge-length":
                self.raw_reply("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                               "Content-Length: 999999999999\r\n\r\n", b"{")
                time.sleep(5)
            elif mode == "huge-body":
                self.raw_reply("HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n\r\n")
                chunk = b"[" + b" " * 65535
                try:
                    for _ in range(200 * 16):
                        self.wfile.write(chunk)
                except OSError:
                    pass
            elif mode == "trickle":
                self.raw_reply("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n")
                try:
                    for _ in range(1000):
                        self.wfile.write(b" ")
                        self.wfile.flush()
                        time.sleep(2)
                except OSError:
                    pass
            elif mode == "stall":
                time.sleep(600)
            elif mode == "redirect-http":
                self.raw_reply(f"HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:{args.plain_port}/v1/zq2/feedback\r\n"
                               "Content-Length: 0\r\n\r\n")
            elif mode == "redirect-https":
                body = json.dumps(signed("ok", "stored", "u1", key)).encode("utf-8")
                self.raw_reply(f"HTTP/1.1 302 Found\r\nLocation: https://localhost:{self.server.server_address[1]}"
                               f"/v1/zq2/feedback\r\nContent-Type: application/json\r\n"
                               f"Content-Length: {len(body)}\r\n\r\n", body)
            elif mode == "empty-body":
                self.reply(200, "")
            elif mode == "invalid-utf8":
                body = json.dumps(signed("ok", "stored", "u1", key)).encode("utf-8").replace(b"stored", b"st\xffred")
                self.raw_reply("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                               f"Content-Length: {len(body)}\r\n\r\n", body)
            else:
                return False
            return True

    return Handler


def record_plain_arrivals(args, listener):
    """The plain http:// port a redirect points at: anything arriving here
    went out in clear text."""
    while True:
        connection, _ = listener.accept()
        if args.record:
            with open(args.record, "a", encoding="utf-8") as f:
                f.write(json.dumps({"method": "PLAIN", "path": "", "headers": {}, "body": ""}) + "\n")
        connection.close()


def hold_connections(server_socket):
    """Accepts TCP connections and never answers them."""
    held = []
    while True:
        connection, _ = server_socket.accept()
        held.append(connection)


def silent_udp(server_socket):
    while True:
        server_socket.recvfrom(4096)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--signing-key", required=True)
    parser.add_argument("--mode", default="ok", choices=MODES)
    parser.add_argument("--record")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--delay", type=float, default=0.0)
    parser.add_argument("--host", default="127.0.0.1")
    args = parser.parse_args()

    if args.mode == "silent-dns":
        udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        udp.bind((args.host, args.port))
        print(udp.getsockname()[1], flush=True)
        silent_udp(udp)
        return 0
    if args.mode == "tls-stall":
        tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        tcp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        tcp.bind((args.host, args.port))
        tcp.listen(16)
        print(tcp.getsockname()[1], flush=True)
        hold_connections(tcp)
        return 0

    args.plain_port = 0
    if args.mode == "redirect-http":
        plain = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        plain.bind(("127.0.0.1", 0))
        plain.listen(16)
        args.plain_port = plain.getsockname()[1]
        threading.Thread(target=record_plain_arrivals, args=(args, plain), daemon=True).start()

    server = http.server.ThreadingHTTPServer((args.host, args.port), make_handler(args))
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
