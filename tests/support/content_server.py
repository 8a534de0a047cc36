#!/usr/bin/python3
"""A content server for tests and for running the application by hand.

Serves, over HTTPS (or plain HTTP with --plain):
  /api1709/getbundleinfo            the bundle information, as JSON
  /api1709/getzip?fpath=/qvlN.zip   the archive qvlN.zip of the bundle folder

Every request line is appended to the log, as it arrived on the wire, before anything is answered.
The behaviour comes from a JSON config file that is read again for every connection and every
request, so a test can change it while the server runs. See README.md next to this file.

Python standard library only.
"""

import argparse
import base64
import json
import os
import socketserver
import ssl
import sys
import threading
import time
import traceback
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

API_PREFIX = "/api1709/"
HOP_PREFIX = "/hop/"
FOREVER = 24 * 3600.0


class Settings:
    """Command-line settings, fixed for the server's life."""

    def __init__(self, args):
        self.bundles = os.path.abspath(args.bundles) if args.bundles else None
        self.config = args.config
        self.log = args.log
        self.log_lock = threading.Lock()
        self.stopping = threading.Event()

    def read_config(self):
        if not self.config:
            return {}
        try:
            with open(self.config, "r", encoding="utf-8") as f:
                text = f.read()
            return json.loads(text) if text.strip() else {}
        except (OSError, ValueError) as e:
            print("content_server: unreadable config: %s" % e, file=sys.stderr)
            return {}

    def record(self, entry):
        if not self.log:
            return
        with self.log_lock:
            with open(self.log, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry) + "\n")
                f.flush()

    def wait(self, seconds):
        """Sleeps, but ends early when the server shuts down."""
        self.stopping.wait(seconds)


def endpoint_of(path):
    return path[len(API_PREFIX):] if path.startswith(API_PREFIX) else None


def bundle_name_of(query):
    """The fpath value of a getzip query, decoded, or None."""
    values = urllib.parse.parse_qs(query or "", keep_blank_values=True).get("fpath")
    return values[0] if values else None


def behaviour_for(config, endpoint, bundle):
    """Merges the misbehaviour for this request: defaults, then the endpoint's, then the bundle's."""
    merged = {}
    merged.update(config.get("default", {}))
    merged.update(config.get("endpoints", {}).get(endpoint or "", {}))
    if bundle is not None:
        merged.update(config.get("bundles", {}).get(bundle, {}))
    return merged


def body_from(spec):
    """The body given literally by a behaviour or by bundleinfo, or None when it gives none."""
    if "body_base64" in spec:
        return base64.b64decode(spec["body_base64"])
    if "body" in spec:
        return spec["body"].encode("utf-8")
    if "body_file" in spec:
        with open(spec["body_file"], "rb") as f:
            return f.read()
    if "json" in spec:
        return json.dumps(spec["json"]).encode("utf-8")
    return None


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "QuenvaleTestServer/1.0"

    def log_message(self, fmt, *args):
        pass

    @property
    def settings(self):
        return self.server.settings

    # ------------------------------------------------------------------------------------------
    def handle(self):
        self.requests_seen = 0
        try:
            super().handle()
        finally:
            if self.requests_seen == 0:
                # curl checks the certificate after the handshake and then hangs up without a request.
                self.settings.record({"event": "closed-without-request"})

    def do_GET(self):
        self.handle_request()

    def do_POST(self):
        self.handle_request()

    def do_HEAD(self):
        self.handle_request()

    def handle_request(self):
        self.requests_seen += 1
        raw_path, has_query, raw_query = self.path.partition("?")
        self.settings.record({
            "method": self.command,
            "line": self.requestline,
            "path": raw_path,
            "query": raw_query if has_query else None,
            "headers": [[k, v] for k, v in self.headers.items()],
        })
        self.close_connection = True

        hops_left, original = self.split_hops(raw_path, raw_query if has_query else None)
        path, _, query = original.partition("?")
        endpoint = endpoint_of(path)
        bundle = bundle_name_of(query) if endpoint == "getzip" else None
        config = self.settings.read_config()
        behaviour = behaviour_for(config, endpoint, bundle)

        if behaviour.get("hang") == "after_request":
            self.settings.wait(FOREVER)
            return

        if hops_left is None:
            hops_left = int(behaviour.get("redirects", 0))
        if hops_left > 0:
            self.send_redirect(hops_left - 1, original, behaviour)
            return

        status, body = self.answer(endpoint, bundle, config, behaviour)
        self.send_answer(status, body, behaviour)

    def split_hops(self, raw_path, raw_query):
        """A redirected request looks like /hop/<left>/<original path and query>."""
        whole = raw_path + ("?" + raw_query if raw_query is not None else "")
        if not raw_path.startswith(HOP_PREFIX):
            return None, whole
        count, _, rest = whole[len(HOP_PREFIX):].partition("/")
        try:
            return int(count), "/" + rest
        except ValueError:
            return None, whole

    # ------------------------------------------------------------------------------------------
    def answer(self, endpoint, bundle, config, behaviour):
        given = body_from(behaviour)
        status = int(behaviour.get("status", 200))
        if given is not None:
            return status, given
        if endpoint == "getbundleinfo":
            return status, self.bundle_info(config)
        if endpoint == "getzip" and bundle is not None:
            archive = self.bundle_file(bundle)
            if archive is not None:
                with open(archive, "rb") as f:
                    return status, f.read()
        return int(behaviour.get("status", 404)), not_found_page(self.path)

    def bundle_info(self, config):
        if "bundleinfo" in config:
            return json.dumps(config["bundleinfo"]).encode("utf-8")
        count = 0
        if self.settings.bundles:
            count = len([n for n in os.listdir(self.settings.bundles) if n.endswith(".zip")])
        return json.dumps({"res": 1, "bundlecount": count, "filecount": 0}).encode("utf-8")

    def bundle_file(self, bundle):
        if not self.settings.bundles:
            return None
        name = os.path.basename(bundle)
        candidate = os.path.join(self.settings.bundles, name)
        return candidate if name and os.path.isfile(candidate) else None

    # ------------------------------------------------------------------------------------------
    def send_redirect(self, hops_left, original, behaviour):
        body = ("redirect %d\n" % hops_left).encode("utf-8")
        if "redirect_body" in behaviour:
            body = behaviour["redirect_body"].encode("utf-8")
        status = int(behaviour.get("redirect_status", 302))
        location = behaviour.get("redirect_prefix", "/") + HOP_PREFIX[1:] + str(hops_left) + original
        if behaviour.get("location_first"):
            # Location right after the status line, before the Server and Date headers.
            self.send_response_only(status)
            self.send_header("Location", location)
            self.send_header("Server", self.version_string())
            self.send_header("Date", self.date_time_string())
        else:
            self.send_response(status)
            self.send_header("Location", location)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def send_answer(self, status, body, behaviour):
        announced = behaviour.get("content_length", True)
        self.send_response(status)
        self.send_header("Content-Type", behaviour.get("content_type", "application/octet-stream"))
        if announced is True:
            self.send_header("Content-Length", str(len(body)))
        elif isinstance(announced, int) and not isinstance(announced, bool):
            self.send_header("Content-Length", str(announced))
        for name, value in behaviour.get("headers", {}).items():
            self.send_header(name, value)
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.flush()

        if behaviour.get("hang") == "after_headers":
            self.settings.wait(FOREVER)
            return

        cut_off = "truncate_after" in behaviour
        if cut_off:
            body = body[:int(behaviour["truncate_after"])]
        chunk = int(behaviour.get("chunk_size", 65536)) or len(body) or 1
        delay = float(behaviour.get("chunk_delay", 0))
        for start in range(0, len(body), chunk):
            if start and delay:
                self.settings.wait(delay)
            self.wfile.write(body[start:start + chunk])
            self.wfile.flush()

        if behaviour.get("hang") == "after_body":
            self.settings.wait(FOREVER)
        elif not cut_off:
            self.close_cleanly()

    def close_cleanly(self):
        """Ends TLS with a close_notify, as a real server does; a cut-off body skips this, so that
        the connection breaks off as it would when the server or the network fails."""
        if not isinstance(self.connection, ssl.SSLSocket):
            return
        try:
            self.connection.settimeout(5)
            self.connection.unwrap()
        except (OSError, ValueError):
            pass


def not_found_page(path):
    return ("<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head>\n"
            "<body><h1>Not Found</h1><p>%s</p></body></html>\n" % path.replace("<", "&lt;")).encode("utf-8")


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, settings, context):
        self.settings = settings
        self.context = context
        super().__init__(address, Handler)

    def finish_request(self, request, client_address):
        # Runs on the connection's own thread, so a slow or failed handshake holds up nobody else.
        config = self.settings.read_config()
        if config.get("connection", {}).get("hang") == "before_handshake":
            self.settings.record({"event": "connection-held"})
            self.settings.wait(FOREVER)
            return
        if self.context is None:
            super().finish_request(request, client_address)
            return
        try:
            secure = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError) as e:
            self.settings.record({"event": "handshake-failed", "reason": str(e)})
            return
        try:
            super().finish_request(secure, client_address)
        finally:
            try:
                secure.close()
            except OSError:
                pass

    def handle_error(self, request, client_address):
        # A client that hangs up early is part of the tests; anything else is worth seeing.
        kind = sys.exc_info()[0]
        if kind is not None and not issubclass(kind, (ConnectionError, ssl.SSLError, BrokenPipeError)):
            traceback.print_exc(file=sys.stderr)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=9000)
    parser.add_argument("--cert", help="server certificate chain, PEM (required unless --plain)")
    parser.add_argument("--key", help="server private key, PEM (required unless --plain)")
    parser.add_argument("--plain", action="store_true", help="plain HTTP, no TLS")
    parser.add_argument("--bundles", help="folder holding qvl1.zip, qvl2.zip, ...")
    parser.add_argument("--config", help="JSON config file, read again for every request")
    parser.add_argument("--log", help="file to which every request is appended as a JSON line")
    parser.add_argument("--ready-file", help="written once the server listens")
    parser.add_argument("--errors", help="file to which the server's own errors are appended")
    args = parser.parse_args()
    if not args.plain and not (args.cert and args.key):
        parser.error("--cert and --key are required unless --plain is given")
    if args.errors:
        sys.stderr = open(args.errors, "a", buffering=1, encoding="utf-8")

    context = None
    if not args.plain:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
    settings = Settings(args)
    server = Server((args.bind, args.port), settings, context)

    if args.ready_file:
        with open(args.ready_file + ".part", "w") as f:
            f.write(str(os.getpid()) + "\n")
        os.replace(args.ready_file + ".part", args.ready_file)
    print("content_server: listening on %s://%s:%d/" % ("http" if args.plain else "https", args.bind, args.port), flush=True)

    try:
        server.serve_forever(poll_interval=0.1)
    except KeyboardInterrupt:
        pass
    finally:
        settings.stopping.set()
        server.server_close()


if __name__ == "__main__":
    main()
