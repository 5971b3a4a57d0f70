#!/usr/bin/python3
"""An anonymous, read-only FTP server on a free loopback port for the tests.

Serves --root; passive data ports are taken from the loopback address as well. The port is
announced as "PORT n" on standard output. With --no-rest the server refuses REST, as an
old server would.
"""
import argparse
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--no-rest", action="store_true")
    args = parser.parse_args()
    logging.basicConfig(level=logging.WARNING)

    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(args.root, perm="elr")

    class Handler(FTPHandler):
        pass

    Handler.authorizer = authorizer
    if args.no_rest:
        Handler.proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items() if k != "REST"}

    server = FTPServer(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.address[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    sys.exit(main())
