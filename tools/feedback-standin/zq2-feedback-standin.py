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
slow (answers after 30 s). --delay adds seconds before any reply. --record
appends one JSON line per request received (method, path, headers, body).
"""

import argparse
import hashlib
import hmac
import http.server
import json
import ssl
import sys
import time

EXPECTED_KEYS = ["category", "message", "plugin_name", "plugin_version", "os_name", "daw_name"]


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

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            raw = self.rfile.read(length)
            if args.record:
                with open(args.record, "a", encoding="utf-8") as f:
                    f.write(json.dumps({"method": "POST", "path": self.path, "headers": dict(self.headers.items()),
                                        "body": raw.decode("utf-8", "replace")}) + "\n")
            if args.delay > 0:
                time.sleep(args.delay)

            key = args.signing_key
            try:
                request = json.loads(raw.decode("utf-8"), object_pairs_hook=list)
                keys = [k for k, _ in request]
                valid = (self.path == "/v1/zq2/feedback" and keys == EXPECTED_KEYS
                         and all(isinstance(v, str) for _, v in request))
            except (ValueError, UnicodeDecodeError):
                valid = False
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
            elif mode == "success":
                self.reply(200, json.dumps(signed("success", "thanks for the report", "u1", key)))
            else:
                self.reply(200, json.dumps(signed("ok", "stored", "u1", key)))

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--signing-key", required=True)
    parser.add_argument("--mode", default="ok")
    parser.add_argument("--record")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--delay", type=float, default=0.0)
    args = parser.parse_args()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), make_handler(args))
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
