'''NetworkManager with switched lines, a template for python3-dbusmock.

The stock NetworkManager template plus what a dial needs: profiles from the parameters,
a modem device, and activations that go through the device's states as the scenario says.

Parameters (JSON):
  entries   [[id, type, {setting: {key: value}}], ...]  profiles, in order
  active    [id, ...]   profiles already up at the start
  scenario  "connect"   each dial reaches ACTIVATED
            "busy"      each dial fails with the modem-busy reason
            "fail"      each dial fails with the device state reason "reason"
            "hold"      each dial stays in the device's PREPARE state
  reason    NMDeviceStateReason of "fail"
  hangup    "ok" (default), or "refuse": DeactivateConnection answers an error

A dial that failed is logged, once its last step is taken, as "AttemptFailed PATH".
'''

import uuid

import dbus
from gi.repository import GLib

import dbusmock
from dbusmock.templates.networkmanager import *  # noqa: F401,F403 (the mock's methods)
from dbusmock.templates import networkmanager as _nm

MODEM = '/org/freedesktop/NetworkManager/Devices/modem0'
ACTIVE_PREFIX = '/org/freedesktop/NetworkManager/ActiveConnection/'
STEP_MS = 20
MODEM_BUSY = 23
DEVICE_DISCONNECTED = 3
USER_DISCONNECTED = 2

_state = {}


def _set_device(state, reason):
    dev = dbusmock.get_object(MODEM)
    old = dev.Get(_nm.DEVICE_IFACE, 'State')
    # One change of both, as NetworkManager sends it: the reason comes with the state.
    changed = {'State': dbus.UInt32(state),
               'StateReason': dbus.Struct((dbus.UInt32(state), dbus.UInt32(reason)),
                                          signature='uu')}
    dev.props[_nm.DEVICE_IFACE].update(changed)
    dev.EmitSignal('org.freedesktop.DBus.Properties', 'PropertiesChanged', 'sa{sv}as',
                   [_nm.DEVICE_IFACE, dbus.Dictionary(changed, signature='sv'),
                    dbus.Array([], signature='s')])
    dev.EmitSignal(_nm.DEVICE_IFACE, 'StateChanged', 'uuu',
                   [dbus.UInt32(state), old, dbus.UInt32(reason)])


def _set_active(path, state, reason):
    ac = dbusmock.get_object(path)
    ac.Set(_nm.ACTIVE_CONNECTION_IFACE, 'State', dbus.UInt32(state))
    ac.EmitSignal(_nm.ACTIVE_CONNECTION_IFACE, 'StateChanged', 'uu',
                  [dbus.UInt32(state), dbus.UInt32(reason)])


def _remove_active(path):
    manager = dbusmock.get_object(_nm.MANAGER_OBJ)
    actives = [a for a in manager.Get(_nm.MANAGER_IFACE, 'ActiveConnections') if a != path]
    manager.SetProperty(_nm.MANAGER_OBJ, _nm.MANAGER_IFACE, 'ActiveConnections',
                        dbus.Array(actives, signature='o'))
    _state['mock'].object_manager_emit_removed(path)
    _state['mock'].RemoveObject(path)


def _add_active(conn_path, state):
    settings = dbusmock.get_object(conn_path).settings
    kind = str(settings['connection']['type'])
    devices = [] if kind in ('vpn', 'wireguard') else [dbus.ObjectPath(MODEM)]
    _state['count'] += 1
    path = ACTIVE_PREFIX + str(_state['count'])
    _state['mock'].AddObject(path, _nm.ACTIVE_CONNECTION_IFACE, {
        'Devices': dbus.Array(devices, signature='o'),
        'Default6': False, 'Default': False, 'Type': kind, 'Vpn': kind == 'vpn',
        'Connection': dbus.ObjectPath(conn_path), 'Master': dbus.ObjectPath('/'),
        'SpecificObject': dbus.ObjectPath('/'), 'Uuid': settings['connection']['uuid'],
        'State': dbus.UInt32(state), 'Id': settings['connection']['id'],
    }, [])
    _state['mock'].object_manager_emit_added(path)
    manager = dbusmock.get_object(_nm.MANAGER_OBJ)
    actives = list(manager.Get(_nm.MANAGER_IFACE, 'ActiveConnections')) + [dbus.ObjectPath(path)]
    manager.SetProperty(_nm.MANAGER_OBJ, _nm.MANAGER_IFACE, 'ActiveConnections',
                        dbus.Array(actives, signature='o'))
    return path


def _note_failed(path):
    _state['mock'].log('AttemptFailed ' + path)


def _run_steps(steps):
    '''Runs the (function, args) steps one after another, STEP_MS apart.'''
    def next_step():
        if not steps:
            return False
        fn, args = steps.pop(0)
        fn(*args)
        return bool(steps)
    GLib.timeout_add(STEP_MS, next_step)


def dial(_manager, conn_path):
    path = _add_active(conn_path, _nm.NMActiveConnectionState.NM_ACTIVE_CONNECTION_STATE_ACTIVATING)
    d = _nm.DeviceState
    scenario = _state['scenario']
    if scenario == 'connect':
        steps = [(_set_device, (s, 0)) for s in (d.PREPARE, d.CONFIG, d.NEED_AUTH, d.IP_CONFIG,
                                                  d.ACTIVATED)]
        steps.append((_set_active, (path, 2, 0)))
    elif scenario in ('busy', 'fail'):
        reason = MODEM_BUSY if scenario == 'busy' else _state['reason']
        steps = [(_set_device, (d.PREPARE, 0)), (_set_device, (d.FAILED, reason)),
                 (_set_active, (path, 4, DEVICE_DISCONNECTED)), (_remove_active, (path,)),
                 (_set_device, (d.DISCONNECTED, 0)), (_note_failed, (path,))]
    else:
        steps = [(_set_device, (d.PREPARE, 0))]
    _run_steps(steps)
    return dbus.ObjectPath(path)


def hang_up(_manager, active_path):
    if _state['hangup'] == 'refuse':
        raise dbus.exceptions.DBusException('refused', name=_nm.MANAGER_IFACE + '.PermissionDenied')
    _run_steps([(_set_active, (active_path, 3, USER_DISCONNECTED)),
                (_set_active, (active_path, 4, USER_DISCONNECTED)),
                (_remove_active, (active_path,)),
                (_set_device, (_nm.DeviceState.DISCONNECTED, 0))])


def load(mock, parameters):
    _nm.load(mock, parameters)
    _state.update(mock=mock, count=0, scenario=parameters.get('scenario', 'connect'),
                  reason=parameters.get('reason', 0), hangup=parameters.get('hangup', 'ok'))

    mock.AddObject(MODEM, 'org.freedesktop.NetworkManager.Device.Modem',
                   {'ModemCapabilities': dbus.UInt32(4), 'CurrentCapabilities': dbus.UInt32(4)}, [])
    dbusmock.get_object(MODEM).AddProperties(_nm.DEVICE_IFACE, {
        'DeviceType': dbus.UInt32(8), 'State': dbus.UInt32(_nm.DeviceState.DISCONNECTED),
        'StateReason': (dbus.UInt32(_nm.DeviceState.DISCONNECTED), dbus.UInt32(0)),
        'Interface': 'ttyUSB0', 'IpInterface': '', 'ActiveConnection': dbus.ObjectPath('/'),
        'AvailableConnections': dbus.Array([], signature='o'), 'Managed': True,
        'Driver': 'dbusmock', 'AutoConnect': False})
    mock.object_manager_emit_added(MODEM)
    manager = dbusmock.get_object(_nm.MANAGER_OBJ)
    manager.Set(_nm.MANAGER_IFACE, 'Devices', dbus.Array([dbus.ObjectPath(MODEM)], signature='o'))

    manager.dial = dial
    manager.hang_up = hang_up
    manager.AddMethod(_nm.MANAGER_IFACE, 'ActivateConnection', 'ooo', 'o',
                      'ret = self.dial(self, args[0])')
    manager.AddMethod(_nm.MANAGER_IFACE, 'DeactivateConnection', 'o', '',
                      'self.hang_up(self, args[0])')

    settings = dbusmock.get_object(_nm.SETTINGS_OBJ)
    by_id = {}
    for entry in parameters.get('entries', []):
        name, kind = entry[0], entry[1]
        profile = {'connection': {'id': name, 'type': kind, 'uuid': str(uuid.uuid4())}}
        if len(entry) > 2:
            profile.update(entry[2])
        by_id[name] = settings.SettingsAddConnection(profile)
    for name in parameters.get('active', []):
        _add_active(by_id[name], _nm.NMActiveConnectionState.NM_ACTIVE_CONNECTION_STATE_ACTIVATED)
