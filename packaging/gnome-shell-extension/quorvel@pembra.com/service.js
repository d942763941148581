// The extension's whole work, shared by both extension formats: it tells the
// Quorvel agent over the session bus which window is in front (app id, title,
// process id), and signals when that changes.
//
// It imports nothing itself: the entry file hands it the shell's modules, so
// the same text serves the GNOME 43/44 importer and GNOME 45+ ES modules.
//
// No key or button counts: with a Wayland client focused, Mutter hands key
// events to the client before the shell's stage sees them, so an extension
// would count clicks but not keys.

var BUS_NAME = 'com.pembra.Quorvel.Shell';
var OBJECT_PATH = '/com/pembra/Quorvel/Shell';

var INTERFACE_XML = `
<node>
  <interface name="com.pembra.Quorvel.Shell1">
    <method name="GetFocus">
      <arg type="s" name="app_id" direction="out"/>
      <arg type="s" name="title" direction="out"/>
      <arg type="u" name="pid" direction="out"/>
    </method>
    <signal name="FocusChanged">
      <arg type="s" name="app_id"/>
      <arg type="s" name="title"/>
      <arg type="u" name="pid"/>
    </signal>
  </interface>
</node>`;

// Empty texts and pid 0 mean unknown, or no window in front.
var QuorvelService = class {
    // shell: {Gio, GLib, display}
    constructor(shell) {
        this._shell = shell;
        this._focus = {appId: '', title: '', pid: 0};
        this._window = null;
        this._windowSignals = [];
    }

    enable() {
        const {Gio, display} = this._shell;
        this._object = Gio.DBusExportedObject.wrapJSObject(INTERFACE_XML, this);
        this._object.export(Gio.DBus.session, OBJECT_PATH);
        this._nameId = Gio.bus_own_name(Gio.BusType.SESSION, BUS_NAME, Gio.BusNameOwnerFlags.NONE,
            null, null, null);
        this._focusSignal = display.connect('notify::focus-window', () => this._followFocus());
        this._followFocus();
    }

    disable() {
        const {Gio, display} = this._shell;
        display.disconnect(this._focusSignal);
        this._watchWindow(null);
        Gio.bus_unown_name(this._nameId);
        this._object.unexport();
        this._object = null;
    }

    GetFocus() {
        return [this._focus.appId, this._focus.title, this._focus.pid];
    }

    _followFocus() {
        const window = this._shell.display.focus_window;
        if (window !== this._window)
            this._watchWindow(window);
        this._report();
    }

    _watchWindow(window) {
        for (const id of this._windowSignals)
            this._window.disconnect(id);
        this._windowSignals = [];
        this._window = window;
        if (!window)
            return;
        for (const property of ['title', 'wm-class', 'gtk-application-id'])
            this._windowSignals.push(window.connect(`notify::${property}`, () => this._report()));
        this._windowSignals.push(window.connect('unmanaged', () => {
            this._watchWindow(null);
            this._report();
        }));
    }

    _report() {
        const window = this._window;
        const focus = {appId: '', title: '', pid: 0};
        if (window) {
            focus.appId = window.get_gtk_application_id() || window.get_wm_class() || '';
            focus.title = window.get_title() || '';
            focus.pid = Math.max(window.get_pid(), 0);
        }
        if (focus.appId === this._focus.appId && focus.title === this._focus.title &&
            focus.pid === this._focus.pid)
            return;
        this._focus = focus;
        this._object.emit_signal('FocusChanged',
            new this._shell.GLib.Variant('(ssu)', [focus.appId, focus.title, focus.pid]));
    }
};
