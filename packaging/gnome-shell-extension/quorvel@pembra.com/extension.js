// GNOME Shell 43 and 44 entry point (the legacy importer).
const {Gio, GLib} = imports.gi;
const Me = imports.misc.extensionUtils.getCurrentExtension();
const {QuorvelService} = Me.imports.service;

class Extension {
    enable() {
        this._service = new QuorvelService({Gio, GLib, display: global.display});
        this._service.enable();
    }

    disable() {
        this._service.disable();
        this._service = null;
    }
}

function init() {
    return new Extension();
}
