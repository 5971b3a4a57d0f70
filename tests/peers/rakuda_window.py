'''A stand-in for Rakuda's window on the session bus, for the native host's tests.

It owns jp.kaze.Rakuda with the object /jp/kaze/Rakuda and the interface jp.kaze.Rakuda1,
and appends one JSON line per event to the log: ["argv", [...], HOW] at its start (so that
it can stand in for `rakuda URL...` as started by the host; HOW is "detached" when it leads
a session of its own with /dev/null for its standard streams, else "attached"), ["AddUrls", [...]] and
["Extract", "..."] for the calls. AddUrls answers how many URLs it took, leaving out those
it holds already (letter case ignored), as the window does.

  rakuda_window.py --log FILE [--refuse ERROR_NAME MESSAGE] [ARG...]

With --refuse every call is answered with that D-Bus error and message. Once it owns the
name it prints "ready". It ends when its bus goes away.
'''

import argparse
import json
import os

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = 'jp.kaze.Rakuda'
PATH = '/jp/kaze/Rakuda'
INTERFACE = 'jp.kaze.Rakuda1'


class Refusal(dbus.DBusException):
    def __init__(self, name, message):
        super().__init__(message, name=name)


class Window(dbus.service.Object):
    def __init__(self, bus, log, refuse):
        super().__init__(bus, PATH)
        self._log = log
        self._refuse = refuse
        self._held = set()

    def _record(self, *event):
        with open(self._log, 'a', encoding='utf-8') as f:
            f.write(json.dumps(list(event), ensure_ascii=False) + '\n')

    def _check(self):
        if self._refuse:
            raise Refusal(*self._refuse)

    @dbus.service.method(INTERFACE, in_signature='as', out_signature='u')
    def AddUrls(self, urls):
        self._record('AddUrls', [str(u) for u in urls])
        self._check()
        added = 0
        for url in urls:
            if url.lower() not in self._held:
                self._held.add(url.lower())
                added += 1
        return dbus.UInt32(added)

    @dbus.service.method(INTERFACE, in_signature='s', out_signature='')
    def Extract(self, page):
        self._record('Extract', str(page))
        self._check()


def _detached():
    null = [os.path.realpath('/proc/self/fd/%d' % fd) == '/dev/null' for fd in (0, 1, 2)]
    return os.getsid(0) == os.getpid() and all(null)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--log', required=True)
    parser.add_argument('--refuse', nargs=2, metavar=('ERROR_NAME', 'MESSAGE'))
    parser.add_argument('args', nargs='*')
    options = parser.parse_args()
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    window = Window(bus, options.log, options.refuse)
    window._record('argv', options.args, 'detached' if _detached() else 'attached')
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)  # noqa: F841 (held while alive)
    print('ready', flush=True)
    GLib.MainLoop().run()


if __name__ == '__main__':
    main()
