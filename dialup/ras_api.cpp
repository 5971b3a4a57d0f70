/*
 * Carries out dial-up calls through NetworkManager, using libnm functions bound at run time and a
 * private GLib context. Load binds the library and opens a bus connection and client; the other
 * calls first ask NotReady whether that client still answers. Dial starts an activation and
 * returns, after which signal handlers turn device and connection changes into notifier calls.
 * Those handlers run only while the context is iterated, by Pump or inside another call that
 * drains or waits. Handles given to callers are the D-Bus paths of active connections, looked up
 * afresh on each use. EndDial ends the reporting of a dial, not its connection.
 */
#include "dialup/ras_api.h"

#include <NetworkManager.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string_view>
#include <thread>

#include "strings/string_table.h"

namespace dialup {

namespace {

// Every libnm, GIO, GObject and GLib function the binding calls. They are looked up by name
// in libnm at run time (its handle finds the GLib libraries it depends on), so the program
// starts, without dial-up, on a machine without libnm. The headers give only the types.
#define RAKUDA_NM_FUNCTIONS(X)                  \
    X(g_clear_error)                            \
    X(g_free)                                   \
    X(g_main_context_iteration)                 \
    X(g_main_context_new)                       \
    X(g_main_context_pop_thread_default)        \
    X(g_main_context_push_thread_default)       \
    X(g_main_context_unref)                     \
    X(g_source_attach)                          \
    X(g_source_destroy)                         \
    X(g_source_set_callback)                    \
    X(g_source_unref)                           \
    X(g_timeout_source_new)                     \
    X(g_object_ref)                             \
    X(g_object_unref)                           \
    X(g_object_weak_ref)                        \
    X(g_signal_connect_data)                    \
    X(g_signal_handler_disconnect)              \
    X(g_dbus_address_get_for_bus_sync)          \
    X(g_dbus_connection_close_sync)             \
    X(g_dbus_connection_is_closed)              \
    X(g_dbus_connection_new_for_address_sync)   \
    X(g_dbus_error_quark)                       \
    X(g_initable_new)                           \
    X(nm_active_connection_get_connection)      \
    X(nm_active_connection_get_connection_type) \
    X(nm_active_connection_get_devices)         \
    X(nm_active_connection_get_id)              \
    X(nm_active_connection_get_state)           \
    X(nm_active_connection_get_state_reason)    \
    X(nm_client_activate_connection_async)      \
    X(nm_client_activate_connection_finish)     \
    X(nm_client_deactivate_connection_async)    \
    X(nm_client_deactivate_connection_finish)   \
    X(nm_client_get_active_connections)         \
    X(nm_client_get_connections)                \
    X(nm_client_get_context_busy_watcher)       \
    X(nm_client_get_nm_running)                 \
    X(nm_client_get_type)                       \
    X(nm_connection_get_connection_type)        \
    X(nm_connection_get_id)                     \
    X(nm_connection_get_setting_bluetooth)      \
    X(nm_connection_get_setting_cdma)           \
    X(nm_connection_get_setting_gsm)            \
    X(nm_connection_get_setting_pppoe)          \
    X(nm_device_get_iface)                      \
    X(nm_object_get_path)                       \
    X(nm_setting_bluetooth_get_connection_type) \
    X(nm_setting_cdma_get_number)               \
    X(nm_setting_cdma_get_username)             \
    X(nm_setting_gsm_get_username)              \
    X(nm_setting_pppoe_get_username)

// GObject's macro of this name would turn the table's member into a typed cast.
#undef g_object_ref

// Slots and lookups are both generated from the one list above, so a function added there is
// declared and bound together. The decltype takes only the type from the header and leaves no
// link-time reference to libnm.
struct NmFunctions {
#define RAKUDA_NM_SLOT(name) decltype(&::name) name = nullptr;
    RAKUDA_NM_FUNCTIONS(RAKUDA_NM_SLOT)
#undef RAKUDA_NM_SLOT

    // Looks every function up in the library; true when none is missing.
    bool Bind(void* library) {
        // The lookup goes on past a missing name, so an incomplete table is partly filled. Its
        // functions may be called only after Bind has returned true.
        bool complete = true;
#define RAKUDA_NM_BIND(name)                                           \
    name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
    complete = complete && name != nullptr;
        RAKUDA_NM_FUNCTIONS(RAKUDA_NM_BIND)
#undef RAKUDA_NM_BIND
        return complete;
    }
};

#undef RAKUDA_NM_FUNCTIONS

// The objects libnm hands out are known to be of the type asked for: a plain cast, where
// GObject's checked casts would call into the library behind the table's back.
template <typename To, typename From>
To* As(From* object) {
    // Nothing is checked here, and a null pointer stays null; the caller must know the real type.
    return reinterpret_cast<To*>(object);
}

// The profile kinds that are dialled; everything else (Ethernet, Wi-Fi, bridges...) is
// the machine's own network and never an entry.
constexpr std::string_view kSwitchedKinds[] = {
    NM_SETTING_GSM_SETTING_NAME,       NM_SETTING_CDMA_SETTING_NAME, NM_SETTING_PPPOE_SETTING_NAME,
    NM_SETTING_BLUETOOTH_SETTING_NAME, NM_SETTING_ADSL_SETTING_NAME, NM_SETTING_VPN_SETTING_NAME,
    NM_SETTING_WIREGUARD_SETTING_NAME};

bool IsSwitchedKind(const char* kind) {
    // Null has to be caught first, because the comparison below builds a string_view from the
    // pointer.
    if (!kind) return false;
    return std::find(std::begin(kSwitchedKinds), std::end(kSwitchedKinds), kind) !=
           std::end(kSwitchedKinds);
}

bool IsEntry(const NmFunctions& nm, NMConnection* connection) {
    const char* kind = nm.nm_connection_get_connection_type(connection);
    if (!IsSwitchedKind(kind)) return false;
    if (std::string_view(kind) != NM_SETTING_BLUETOOTH_SETTING_NAME) return true;
    // A Bluetooth profile is a line to dial only as DUN; PAN is a network like any other.
    NMSettingBluetooth* bt = nm.nm_connection_get_setting_bluetooth(connection);
    // A Bluetooth profile whose setting or type is absent counts as no entry.
    const char* type = bt ? nm.nm_setting_bluetooth_get_connection_type(bt) : nullptr;
    return type && std::string_view(type) == NM_SETTING_BLUETOOTH_TYPE_DUN;
}

bool IsEntryConnection(const NmFunctions& nm, NMActiveConnection* active) {
    // An active connection may have no profile to show, for instance one this user may not see; it
    // is then left out as no entry.
    NMRemoteConnection* profile = nm.nm_active_connection_get_connection(active);
    return profile && IsEntry(nm, As<NMConnection>(profile));
}

// The state of a device in the dial-up API's numbering; -1 for none to show.
int StateOfDevice(NMDeviceState state) {
    switch (state) {
        case NM_DEVICE_STATE_PREPARE:
            return kStateOpenPort;
        case NM_DEVICE_STATE_CONFIG:
            return kStateConnectDevice;
        case NM_DEVICE_STATE_NEED_AUTH:
            return kStateAuthenticate;
        case NM_DEVICE_STATE_IP_CONFIG:
        case NM_DEVICE_STATE_IP_CHECK:
        case NM_DEVICE_STATE_SECONDARIES:
            return kStateAuthProject;
        // Activated also ends here: the connected state is reported from the active connection in
        // ReportActiveState, not from its device. Failure never gets this far, as OnDeviceState
        // takes it first.
        default:
            return -1;
    }
}

// Gives the more exact cause of a failed dial, since the modem's own reasons are known only at the
// device. A busy modem becomes kErrorLineBusy, while a reason not listed counts as a plain
// disconnection.
int ErrorOfDeviceReason(guint reason) {
    switch (reason) {
        case NM_DEVICE_STATE_REASON_MODEM_BUSY:
            return kErrorLineBusy;
        case NM_DEVICE_STATE_REASON_MODEM_NO_DIAL_TONE:
            return kErrorNoDialTone;
        case NM_DEVICE_STATE_REASON_MODEM_NO_CARRIER:
            return kErrorNoCarrier;
        case NM_DEVICE_STATE_REASON_MODEM_DIAL_TIMEOUT:
            return kErrorNoAnswer;
        case NM_DEVICE_STATE_REASON_NO_SECRETS:
        case NM_DEVICE_STATE_REASON_PPP_FAILED:
            return kErrorAuthentication;
        default:
            return kErrorDisconnected;
    }
}

// Used when the attempt ends without having connected. It matters most for connections without a
// device, such as a VPN, where no device reason can come first.
int ErrorOfActiveReason(NMActiveConnectionStateReason reason) {
    switch (reason) {
        case NM_ACTIVE_CONNECTION_STATE_REASON_NO_SECRETS:
        case NM_ACTIVE_CONNECTION_STATE_REASON_LOGIN_FAILED:
            return kErrorAuthentication;
        case NM_ACTIVE_CONNECTION_STATE_REASON_CONNECT_TIMEOUT:
        case NM_ACTIVE_CONNECTION_STATE_REASON_SERVICE_START_TIMEOUT:
            return kErrorNoAnswer;
        default:
            return kErrorDisconnected;
    }
}

// The texts of the error codes; any other code has the text of a failed connection.
const std::map<int, int> kErrorTexts = {
    {kErrorAccessDenied, 9700},    {kErrorInvalidHandle, 9701}, {kErrorProcNotFound, 3013},
    {kErrorCannotFindEntry, 9702}, {kErrorDisconnected, 9703},  {kErrorLineBusy, 9704},
    {kErrorNoAnswer, 9705},        {kErrorNoCarrier, 9706},     {kErrorNoDialTone, 9707},
    {kErrorAuthentication, 9708},  {kErrorNotAnswering, 9709},
};

// The bus's own answers for a service that is gone or silent, as against a refusal by
// NetworkManager itself.
constexpr GDBusError kNoServiceErrors[] = {
    G_DBUS_ERROR_SERVICE_UNKNOWN, G_DBUS_ERROR_NAME_HAS_NO_OWNER, G_DBUS_ERROR_NO_REPLY,
    G_DBUS_ERROR_TIMEOUT,         G_DBUS_ERROR_TIMED_OUT,         G_DBUS_ERROR_DISCONNECTED,
    G_DBUS_ERROR_NO_SERVER,
};

// One asynchronous libnm call made synchronous: the context runs until it has answered.
struct Reply {
    // The callbacks are captureless lambdas that get only a pointer to this reply, so the function
    // table has to travel in it.
    const NmFunctions* nm = nullptr;
    GObject* result = nullptr;  // owned; the activation's NMActiveConnection
    GError* error = nullptr;    // owned; why the call failed
    bool done = false;
    bool ok = false;
};

// Makes the binding's context the thread's default for one call: libnm answers an
// asynchronous call in the context that was the default when it was made. Without libnm
// there is no context and nothing to do.
class ContextScope {
public:
    // Both the table and the context must outlive the scope. Scopes have to end in the reverse
    // order of their start, which block scope ensures.
    ContextScope(const NmFunctions& nm, GMainContext* context) : nm_(nm), context_(context) {
        if (context_) nm_.g_main_context_push_thread_default(context_);
    }
    ~ContextScope() {
        if (context_) nm_.g_main_context_pop_thread_default(context_);
    }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    const NmFunctions& nm_;
    GMainContext* context_;
};

}  // namespace

// Holds the library, the client and the dial in progress. Signal handlers and the pending source
// carry its bare address, so it must not move, and EndDial must have detached them before it goes.
struct CRasApiDLL::Impl {
    explicit Impl(std::string name) : library_name(std::move(name)) {}

    std::string library_name;
    // Loaded once and kept for the process's life: GLib's type system does not survive
    // its libraries being unloaded, so Unload only drops the bus connection.
    void* library = nullptr;
    NmFunctions nm;
    bool complete = false;
    GMainContext* context = nullptr;  // made once every function is bound
    // The client works over this bus connection: it is made after the bus and released before it,
    // so a non-null client implies a non-null bus.
    GDBusConnection* bus = nullptr;
    NMClient* client = nullptr;
    // NetworkManager answered once: its absence from then on is a failure, not a machine
    // without dial-up networking.
    bool found = false;

    // The dial in progress.
    NMActiveConnection* dialled = nullptr;
    // Each entry owns one reference to its object, taken in Connect. That keeps the object alive
    // for the disconnect in EndDial even when libnm has let it go.
    std::vector<std::pair<GObject*, gulong>> handlers;
    // Empty while no dial is reported; Notify then drops whatever comes.
    RasNotifier notifier;
    GSource* dropped = nullptr;  // the decision on an attempt that vanished, pending
    // Tells a line that ended after it was up from an attempt that never got there. Both flags are
    // set in Notify and reset by the next Dial, not by EndDial.
    bool connected = false;
    bool failed = false;

    ~Impl() {
        // Without a context the table was never completed and no GLib object was made, so there is
        // nothing to release.
        if (!context) return;
        {
            // The inner block makes the scope pop the context before the last reference to it is
            // dropped below.
            const ContextScope scope(nm, context);
            Close();
        }
        nm.g_main_context_unref(context);
    }

    // Loads libnm by name and binds its functions when not done yet; false when it cannot
    // be loaded.
    bool LoadLibrary() {
        // A library that was loaded but lacked functions also returns true here and is not bound
        // again; `complete` tells the difference. After a failed dlopen the pointer stays null, so
        // the next call tries again.
        if (library) return true;
        library = dlopen(library_name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) return false;
        complete = nm.Bind(library);
        if (complete) context = nm.g_main_context_new();
        return true;
    }

    // Releases in the order dial, client, bus. Null members are skipped, so it can be called
    // repeatedly, and also with an incomplete table, where no function pointer is touched.
    void Close() {
        // The dial's handlers hold references to the client. Were they still there, the unref
        // below would not end the client and the loop would wait for ever.
        EndDial();
        if (client) {
            // libnm cleans up through the context: run it until the client is gone.
            bool gone = false;
            GObject* watcher = nm.nm_client_get_context_busy_watcher(client);
            // The weak reference must be set before the client is released, since the watcher may
            // vanish along with it and the flag would then never be set.
            nm.g_object_weak_ref(
                watcher, [](gpointer flag, GObject*) { *static_cast<bool*>(flag) = true; }, &gone);
            nm.g_object_unref(client);
            client = nullptr;
            while (!gone) nm.g_main_context_iteration(context, TRUE);
        }
        if (bus) {
            // Closed explicitly, because other holders could keep the connection object alive
            // after our reference is gone.
            nm.g_dbus_connection_close_sync(bus, nullptr, nullptr);
            nm.g_object_unref(bus);
            bus = nullptr;
        }
    }

    // Reports no failure itself: whatever could not be made stays null, and the caller asks
    // Running. It overwrites both pointers, so Close must come first, and it needs the context as
    // thread default, because the client binds itself to that context when created.
    void Open() {
        GError* error = nullptr;
        gchar* address = nm.g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
        if (address) {
            // A connection of our own: the shared one ends the process when the bus goes away.
            bus = nm.g_dbus_connection_new_for_address_sync(
                address,
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &error);
            nm.g_free(address);
        }
        // Each step runs only if the one before succeeded, so `error` is still null whenever it is
        // passed on, as GLib demands.
        if (bus) {
            client = static_cast<NMClient*>(nm.g_initable_new(
                nm.nm_client_get_type(), nullptr, &error, NM_CLIENT_DBUS_CONNECTION, bus, nullptr));
        }
        nm.g_clear_error(&error);
    }

    // Pending events are taken in first, so that the answer reflects a bus or service that has
    // just gone. This can run the dial's handlers, and so the notifier, from within any call that
    // checks readiness.
    bool Running() {
        if (!complete) return false;
        Drain();
        return client && !nm.g_dbus_connection_is_closed(bus) &&
               nm.nm_client_get_nm_running(client);
    }

    // Returns 0 when calls can be made. If no Load has reached NetworkManager yet, the answer is
    // kErrorProcNotFound; once one has, a service that stops, or an Unload, gives
    // kErrorNotAnswering instead.
    int NotReady() {
        if (Running()) return 0;
        return complete && found ? kErrorNotAnswering : kErrorProcNotFound;
    }

    // The error code of a failed call: NetworkManager gone or silent, or refusing.
    int CallError(Reply& reply) {
        const GError* e = reply.error;
        // Error codes are unique only within their domain, so the domain is compared before the
        // code is looked up.
        const bool no_service = e && e->domain == nm.g_dbus_error_quark() &&
                                std::find(std::begin(kNoServiceErrors), std::end(kNoServiceErrors),
                                          e->code) != std::end(kNoServiceErrors);
        // The error is freed here, after its last use; `e` must not be read below this line.
        nm.g_clear_error(&reply.error);
        // The service can also have gone while the error itself names another cause, so Running is
        // asked as well. A refusal from a service that still runs gives kErrorAccessDenied.
        return no_service || !Running() ? kErrorNotAnswering : kErrorAccessDenied;
    }

    void Drain() {
        // Takes in what is ready without blocking and ends at the first pass that dispatches
        // nothing.
        while (nm.g_main_context_iteration(context, FALSE)) {
        }
    }

    // The callback writes into the caller's reply on the stack, so leaving before `done` would let
    // it write to a dead object. Handlers of a dial in progress can run meanwhile.
    void Wait(const Reply& reply) {
        while (!reply.done) nm.g_main_context_iteration(context, TRUE);
    }

    // Needs a live client. The pointer returned is borrowed from libnm and must be used before the
    // context runs again, unless a reference is taken; null means that the path is no longer
    // listed.
    NMActiveConnection* FindActive(const std::string& handle) {
        const GPtrArray* all = nm.nm_client_get_active_connections(client);
        for (guint i = 0; i < all->len; ++i) {
            auto* active = static_cast<NMActiveConnection*>(all->pdata[i]);
            if (handle == nm.nm_object_get_path(As<NMObject>(active))) return active;
        }
        return nullptr;
    }

    // Names are compared exactly. Profile names need not be unique in NetworkManager: of two
    // dialled entries with the same name, the first in libnm's list is taken. The result is
    // borrowed.
    NMRemoteConnection* FindEntry(const std::string& name) {
        const GPtrArray* all = nm.nm_client_get_connections(client);
        for (guint i = 0; i < all->len; ++i) {
            auto* profile = static_cast<NMConnection*>(all->pdata[i]);
            const char* id = nm.nm_connection_get_id(profile);
            if (IsEntry(nm, profile) && id && name == id) return As<NMRemoteConnection>(profile);
        }
        return nullptr;
    }

    // Ties a signal to this object for the length of the dial. EndDial undoes both the handler and
    // the reference, so handlers connected elsewhere would escape it.
    void Connect(gpointer object, const char* signal, GCallback callback) {
        handlers.emplace_back(static_cast<GObject*>(object),
                              nm.g_signal_connect_data(object, signal, callback, this, nullptr,
                                                       static_cast<GConnectFlags>(0)));
        nm.g_object_ref(object);
    }

    // Stops reporting and forgets the attempt, while the connection itself stays as it is; HangUp
    // ends that. With no dial there is nothing to undo.
    void EndDial() {
        for (auto& [object, id] : handlers) {
            // Disconnected before the reference goes, as that may have been the last one keeping
            // the object alive.
            nm.g_signal_handler_disconnect(object, id);
            nm.g_object_unref(object);
        }
        handlers.clear();
        if (dropped) {
            // The source may still be waiting or may have run already; destroying covers both, and
            // the unref gives back the reference held in `dropped`.
            nm.g_source_destroy(dropped);
            nm.g_source_unref(dropped);
            dropped = nullptr;
        }
        if (dialled) nm.g_object_unref(dialled);
        dialled = nullptr;
        notifier = nullptr;
    }

    // All reports of a dial pass here, and the first error is the last report. With a busy line
    // the device fails first and sends kErrorLineBusy; the active connection's later deactivation
    // would add kErrorDisconnected, but `failed` holds it back.
    void Notify(int state, int error) {
        if (failed || !notifier) return;
        // The flags are set before the notifier runs, so events taken in from inside it already
        // see them.
        if (error != 0) failed = true;
        if (state == kStateConnected) connected = true;
        notifier(state, error);
    }

    // Called at the start of a dial and again whenever the device list changes, since a device may
    // be assigned late. Devices already in `handlers` are skipped, or each of their states would
    // be reported twice; the references held there keep an address from being reused by another
    // device.
    void WatchDevices() {
        const GPtrArray* devices = nm.nm_active_connection_get_devices(dialled);
        for (guint i = 0; devices && i < devices->len; ++i) {
            auto* device = static_cast<GObject*>(devices->pdata[i]);
            const bool watched = std::any_of(handlers.begin(), handlers.end(),
                                             [&](auto& h) { return h.first == device; });
            if (!watched) Connect(device, "state-changed", G_CALLBACK(OnDeviceState));
        }
    }

    static void OnDeviceState(NMDevice*, guint state, guint, guint reason, gpointer self) {
        auto* impl = static_cast<Impl*>(self);
        // An error is sent with state 0, and the error code alone tells it from progress. States
        // that StateOfDevice maps to -1 are passed over in silence.
        if (state == NM_DEVICE_STATE_FAILED) {
            impl->Notify(0, ErrorOfDeviceReason(reason));
        } else if (const int ras = StateOfDevice(static_cast<NMDeviceState>(state)); ras >= 0) {
            impl->Notify(ras, 0);
        }
    }

    static void OnDevices(GObject*, GParamSpec*, gpointer self) {
        static_cast<Impl*>(self)->WatchDevices();
    }

    static void OnActiveState(GObject*, GParamSpec*, gpointer self) {
        static_cast<Impl*>(self)->ReportActiveState();
    }

    static void OnRemoved(NMClient*, NMActiveConnection* active, gpointer self) {
        auto* impl = static_cast<Impl*>(self);
        // The signal comes for each active connection of the client, hence the comparison. Once
        // connected, the end is reported through the deactivated state instead, and a non-null
        // `dropped` keeps a second removal from starting another decision.
        if (active == impl->dialled && !impl->connected && !impl->dropped) impl->DecideDropped();
    }

    // NetworkManager leaving the bus takes its connections with it before libnm says it
    // has gone: what dropped the attempt is decided once the change is over.
    void DecideDropped() {
        // A timeout of 0 fires in a later pass of the context, after the current signal has been
        // handled. If OnNmRunning has reported kErrorNotAnswering by then, Notify discards this
        // second error.
        dropped = nm.g_timeout_source_new(0);
        nm.g_source_set_callback(
            dropped,
            [](gpointer self) {
                auto* impl = static_cast<Impl*>(self);
                impl->Notify(0, impl->nm.nm_client_get_nm_running(impl->client)
                                    ? kErrorDisconnected
                                    : kErrorNotAnswering);
                // Removes the source from the context only. `dropped` keeps its own reference, and
                // stays set, until EndDial.
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
        nm.g_source_attach(dropped, context);
    }

    // NetworkManager left the bus half-way through the dial.
    static void OnNmRunning(NMClient* client, GParamSpec*, gpointer self) {
        auto* impl = static_cast<Impl*>(self);
        if (!impl->nm.nm_client_get_nm_running(client)) impl->Notify(0, kErrorNotAnswering);
    }

    // Reads the present state rather than a signal's argument, so Dial can also call it directly
    // for the state reached before the handlers existed. It needs `dialled` to be set.
    void ReportActiveState() {
        switch (nm.nm_active_connection_get_state(dialled)) {
            case NM_ACTIVE_CONNECTION_STATE_ACTIVATING:
                // Without a device (a VPN) this is all the progress there is to show.
                if (!nm.nm_active_connection_get_devices(dialled) ||
                    nm.nm_active_connection_get_devices(dialled)->len == 0) {
                    Notify(kStateOpenPort, 0);
                }
                break;
            case NM_ACTIVE_CONNECTION_STATE_ACTIVATED:
                Notify(kStateConnected, 0);
                break;
            case NM_ACTIVE_CONNECTION_STATE_DEACTIVATED:
                // The same state means two things: after a connection it is an ordinary end
                // without an error, before one it is a failed attempt whose reason becomes the
                // error code.
                if (connected) {
                    Notify(kStateDisconnected, 0);
                } else {
                    Notify(0,
                           ErrorOfActiveReason(nm.nm_active_connection_get_state_reason(dialled)));
                }
                break;
            default:
                break;
        }
    }
};

CRasApiDLL::CRasApiDLL(std::string library) : impl_(std::make_unique<Impl>(std::move(library))) {}

CRasApiDLL::~CRasApiDLL() = default;

// Returns 0 when libnm cannot be loaded or NetworkManager is not reached, else 1. It may be called
// again to reconnect after the service has gone.
int CRasApiDLL::Load() {
    Impl& m = *impl_;
    if (!m.LoadLibrary()) return 0;
    // A library without every function is loaded all the same: the callers find it
    // incomplete and say so.
    if (!m.complete) return 1;
    // Only now is there a context to make the default, since LoadLibrary creates it.
    const ContextScope scope(m.nm, m.context);
    // A working client is kept, and with it any dial in progress; going on to Close would end that
    // dial's reports.
    if (m.Running()) return 1;
    m.Close();  // a bus that went away is connected anew
    m.Open();
    if (m.Running()) {
        m.found = true;
        return 1;
    }
    // Drops a half-made connection, such as a bus without a running NetworkManager.
    m.Close();
    return 0;
}

// Asks for more than bound functions: it turns 0 again when NetworkManager stops.
int CRasApiDLL::IsComplete() {
    return NotReadyError() == 0 ? 1 : 0;
}

int CRasApiDLL::NotReadyError() {
    const ContextScope scope(impl_->nm, impl_->context);
    return impl_->NotReady();
}

int CRasApiDLL::Unload() {
    const ContextScope scope(impl_->nm, impl_->context);
    // The library, its context and `found` remain, so a later Load only has to open the bus again.
    impl_->Close();
    return 1;
}

int CRasApiDLL::EnumEntries(std::vector<std::string>* entries) {
    const ContextScope scope(impl_->nm, impl_->context);
    // Cleared before the readiness check, so a failed call leaves an empty list rather than an old
    // one.
    entries->clear();
    if (const int error = impl_->NotReady(); error != 0) return error;
    const NmFunctions& nm = impl_->nm;
    const GPtrArray* all = nm.nm_client_get_connections(impl_->client);
    for (guint i = 0; i < all->len; ++i) {
        auto* profile = static_cast<NMConnection*>(all->pdata[i]);
        const char* id = nm.nm_connection_get_id(profile);
        if (IsEntry(nm, profile) && id) entries->emplace_back(id);
    }
    return 0;
}

int CRasApiDLL::EnumConnections(std::vector<RasConn>* connections) {
    const ContextScope scope(impl_->nm, impl_->context);
    connections->clear();
    if (const int error = impl_->NotReady(); error != 0) return error;
    const NmFunctions& nm = impl_->nm;
    const GPtrArray* all = nm.nm_client_get_active_connections(impl_->client);
    for (guint i = 0; i < all->len; ++i) {
        auto* active = static_cast<NMActiveConnection*>(all->pdata[i]);
        // Deactivated connections can still be listed for a moment; GetConnectStatus would refuse
        // their handles, so they are not offered.
        if (!IsEntryConnection(nm, active) ||
            nm.nm_active_connection_get_state(active) == NM_ACTIVE_CONNECTION_STATE_DEACTIVATED) {
            continue;
        }
        RasConn c;
        // This path is what GetConnectStatus and HangUp expect back as the connection.
        c.handle = nm.nm_object_get_path(As<NMObject>(active));
        const char* id = nm.nm_active_connection_get_id(active);
        c.entry_name = id ? id : "";
        const char* kind = nm.nm_active_connection_get_connection_type(active);
        c.device_type = kind ? kind : "";
        const GPtrArray* devices = nm.nm_active_connection_get_devices(active);
        // Only the first device is named; a connection without one, as a VPN can be, keeps the
        // field's initial value.
        if (devices && devices->len > 0) {
            const char* iface = nm.nm_device_get_iface(static_cast<NMDevice*>(devices->pdata[0]));
            c.device_name = iface ? iface : "";
        }
        connections->push_back(std::move(c));
    }
    return 0;
}

// Gives a coarse state: anything not yet up, on its way down or gone counts as kStateOpenPort. The
// finer steps of a dial reach only its notifier.
int CRasApiDLL::GetConnectStatus(const std::string& connection, RasConnStatus* status) {
    const ContextScope scope(impl_->nm, impl_->context);
    *status = {};
    if (const int error = impl_->NotReady(); error != 0) return error;
    const NmFunctions& nm = impl_->nm;
    NMActiveConnection* active = impl_->FindActive(connection);
    if (!active) return kErrorInvalidHandle;
    switch (nm.nm_active_connection_get_state(active)) {
        case NM_ACTIVE_CONNECTION_STATE_ACTIVATED:
            status->state = kStateConnected;
            break;
        case NM_ACTIVE_CONNECTION_STATE_DEACTIVATING:
            status->state = kStateDisconnected;
            break;
        case NM_ACTIVE_CONNECTION_STATE_DEACTIVATED:
            // A line already down is answered like a handle no longer listed, so a caller waiting
            // for it to go needs to know one answer only.
            return kErrorInvalidHandle;
        default:
            status->state = kStateOpenPort;
            break;
    }
    const char* kind = nm.nm_active_connection_get_connection_type(active);
    status->device_type = kind ? kind : "";
    return 0;
}

// Blocks until NetworkManager has answered the request. A 0 means that it was accepted; whether
// the line has gone is learnt from GetConnectStatus.
int CRasApiDLL::HangUp(const std::string& connection) {
    const ContextScope scope(impl_->nm, impl_->context);
    Impl& m = *impl_;
    if (const int error = m.NotReady(); error != 0) return error;
    NMActiveConnection* active = m.FindActive(connection);
    if (!active) return kErrorInvalidHandle;
    Reply reply;
    reply.nm = &m.nm;
    m.nm.nm_client_deactivate_connection_async(
        m.client, active, nullptr,
        [](GObject* client, GAsyncResult* result, gpointer data) {
            auto* r = static_cast<Reply*>(data);
            r->ok = r->nm->nm_client_deactivate_connection_finish(As<NMClient>(client), result,
                                                                  &r->error);
            r->done = true;
        },
        &reply);
    m.Wait(reply);
    return reply.ok ? 0 : m.CallError(reply);
}

// Takes the entry's name from `params` and fills in the user name, which becomes empty when the
// profile has none. On an error `params` is left untouched.
int CRasApiDLL::GetEntryDialParams(RasDialParams* params) {
    const ContextScope scope(impl_->nm, impl_->context);
    if (const int error = impl_->NotReady(); error != 0) return error;
    const NmFunctions& nm = impl_->nm;
    NMRemoteConnection* entry = impl_->FindEntry(params->entry_name);
    if (!entry) return kErrorCannotFindEntry;
    NMConnection* profile = As<NMConnection>(entry);
    const char* user = nullptr;
    // The settings are asked for instead of the profile's type, because a Bluetooth DUN profile
    // carries its user name in a GSM or CDMA setting too.
    if (NMSettingGsm* gsm = nm.nm_connection_get_setting_gsm(profile)) {
        user = nm.nm_setting_gsm_get_username(gsm);
    } else if (NMSettingCdma* cdma = nm.nm_connection_get_setting_cdma(profile)) {
        user = nm.nm_setting_cdma_get_username(cdma);
        // The phone number is replaced only by a CDMA profile that has one; otherwise the caller's
        // value stays.
        if (const char* number = nm.nm_setting_cdma_get_number(cdma)) {
            params->phone_number = number;
        }
    } else if (NMSettingPppoe* pppoe = nm.nm_connection_get_setting_pppoe(profile)) {
        user = nm.nm_setting_pppoe_get_username(pppoe);
    }
    params->user_name = user ? user : "";
    return 0;
}

// Returns 0 once NetworkManager has accepted the activation, not once the line is up; the outcome
// comes through the notifier. Only the entry name is used from `params`, the rest being taken from
// the stored profile.
int CRasApiDLL::Dial(const RasDialParams& params, RasNotifier notifier, std::string* connection) {
    const ContextScope scope(impl_->nm, impl_->context);
    Impl& m = *impl_;
    // Comes before NotReady, which drains the context and could otherwise still call the former
    // dial's notifier.
    m.EndDial();
    connection->clear();
    if (const int error = m.NotReady(); error != 0) return error;
    NMRemoteConnection* entry = m.FindEntry(params.entry_name);
    if (!entry) return kErrorCannotFindEntry;
    Reply reply;
    reply.nm = &m.nm;
    m.nm.nm_client_activate_connection_async(
        m.client, As<NMConnection>(entry), nullptr, nullptr, nullptr,
        [](GObject* client, GAsyncResult* result, gpointer data) {
            auto* r = static_cast<Reply*>(data);
            NMActiveConnection* active = r->nm->nm_client_activate_connection_finish(
                As<NMClient>(client), result, &r->error);
            r->result = As<GObject>(active);
            r->ok = active != nullptr;
            r->done = true;
        },
        &reply);
    m.Wait(reply);
    if (!reply.ok) return m.CallError(reply);
    // The reference from the finish call passes to `dialled`, and EndDial releases it.
    m.dialled = As<NMActiveConnection>(reply.result);
    // The notifier and cleared flags must be in place before the first report below, or that
    // report would be lost or held back by an earlier failure.
    m.notifier = std::move(notifier);
    m.connected = false;
    m.failed = false;
    *connection = m.nm.nm_object_get_path(As<NMObject>(m.dialled));
    m.Connect(m.dialled, "notify::" NM_ACTIVE_CONNECTION_STATE, G_CALLBACK(Impl::OnActiveState));
    m.Connect(m.dialled, "notify::" NM_ACTIVE_CONNECTION_DEVICES, G_CALLBACK(Impl::OnDevices));
    m.Connect(m.client, NM_CLIENT_ACTIVE_CONNECTION_REMOVED, G_CALLBACK(Impl::OnRemoved));
    m.Connect(m.client, "notify::" NM_CLIENT_NM_RUNNING, G_CALLBACK(Impl::OnNmRunning));
    m.WatchDevices();
    // Changes made while the reply was awaited had no handler, so the current state is reported
    // once by hand. If the line is already up, the notifier gets kStateConnected before Dial
    // returns, with `connection` already filled.
    m.ReportActiveState();
    return 0;
}

void CRasApiDLL::EndDial() {
    impl_->EndDial();
}

std::string CRasApiDLL::ErrorText(int code) {
    const auto text = kErrorTexts.find(code);
    // kErrorLineBusy loads text 9704, for example; an unknown code loads 9703, the same text as
    // kErrorDisconnected.
    return strings::Load(text != kErrorTexts.end() ? text->second : 9703);
}

// The timeout is an upper limit: with Pump(100) and an event after 30 ms, the call returns after
// about 30 ms. Callers that need the full time must loop. With a context, zero or less only takes
// in what is pending.
void CRasApiDLL::Pump(int timeout_ms) {
    Impl& m = *impl_;
    if (!m.context) {
        // Nothing can come: the wait alone is left.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(timeout_ms, 0)));
        return;
    }
    const ContextScope scope(m.nm, m.context);
    if (timeout_ms > 0) {
        GSource* timer = m.nm.g_timeout_source_new(static_cast<guint>(timeout_ms));
        // The callback has nothing to do; its dispatch alone ends the blocking pass below when no
        // other event comes.
        m.nm.g_source_set_callback(
            timer, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        m.nm.g_source_attach(timer, m.context);
        m.nm.g_main_context_iteration(m.context, TRUE);
        // If another event ended the wait, the timer is still attached and would wake a later pass
        // too early.
        m.nm.g_source_destroy(timer);
        m.nm.g_source_unref(timer);
    }
    m.Drain();
}

}  // namespace dialup
