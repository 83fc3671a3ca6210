#!/usr/bin/env python3
"""A local SMTP sink for the outbox tests.

smtpsink.py PORT FOLDER accept|refuse|login

Listens on 127.0.0.1:PORT. Every RCPT is appended to FOLDER/rcpt.log; with
"accept" each message is written as FOLDER/NNNN.eml exactly as received,
with "refuse" every recipient is refused with a 550 reply, with "login" mail
is taken only after a login as kolvar / gizli (each login tried is appended
to FOLDER/login.log). Prints "ready"
once it listens and runs until it is terminated.
"""
import os
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


class Sink:
    def __init__(self, folder, refuse):
        self.folder = folder
        self.refuse = refuse

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        with open(os.path.join(self.folder, "rcpt.log"), "a", encoding="utf-8") as f:
            f.write(address + "\n")
        if self.refuse:
            return "550 5.7.1 Relaying denied for " + address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        n = len([x for x in os.listdir(self.folder) if x.endswith(".eml")])
        tmp = os.path.join(self.folder, "%04d.tmp" % n)
        with open(tmp, "wb") as f:
            f.write(envelope.original_content)
        os.rename(tmp, os.path.join(self.folder, "%04d.eml" % n))
        return "250 Message accepted"


def authenticator(folder):
    def check(server, session, envelope, mechanism, auth_data):
        ok = isinstance(auth_data, LoginPassword) and auth_data.login == b"kolvar" and auth_data.password == b"gizli"
        with open(os.path.join(folder, "login.log"), "a", encoding="utf-8") as f:
            f.write("%s %s %s\n" % (mechanism, auth_data.login.decode() if auth_data else "", "ok" if ok else "refused"))
        return AuthResult(success=ok, handled=False)

    return check


def main():
    port, folder, mode = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    options = {}
    if mode == "login":
        options = dict(authenticator=authenticator(folder), auth_required=True, auth_require_tls=False)
    controller = Controller(Sink(folder, mode == "refuse"), hostname="127.0.0.1", port=port, **options)
    controller.start()
    print("ready", flush=True)
    threading.Event().wait()


if __name__ == "__main__":
    main()
