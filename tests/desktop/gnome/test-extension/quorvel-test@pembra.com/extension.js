// Tests only. A headless shell starts in the overview, where new windows do
// not get the focus: the tests leave it and pick the window in front here.
const {Gio} = imports.gi;
const Main = imports.ui.main;

const INTERFACE_XML = `
<node>
  <interface name="com.pembra.Quorvel.ShellTest">
    <method name="HideOverview"/>
    <method name="ActivatePid">
      <arg type="u" name="pid" direction="in"/>
      <arg type="b" name="found" direction="out"/>
    </method>
  </interface>
</node>`;

class TestHelper {
    enable() {
        this._object = Gio.DBusExportedObject.wrapJSObject(INTERFACE_XML, this);
        this._object.export(Gio.DBus.session, '/com/pembra/Quorvel/ShellTest');
        this._nameId = Gio.bus_own_name(Gio.BusType.SESSION, 'com.pembra.Quorvel.ShellTest',
            Gio.BusNameOwnerFlags.NONE, null, null, null);
    }

    disable() {
        Gio.bus_unown_name(this._nameId);
        this._object.unexport();
    }

    HideOverview() {
        Main.overview.hide();
    }

    ActivatePid(pid) {
        const actor = global.get_window_actors().find(a => a.get_meta_window().get_pid() === pid);
        if (!actor)
            return false;
        Main.activateWindow(actor.get_meta_window());
        return true;
    }
}

function init() {
    return new TestHelper();
}
