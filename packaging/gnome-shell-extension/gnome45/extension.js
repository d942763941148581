// GNOME Shell 45 and later entry point (ES modules). service.js is the
// 43/44 directory's file with an export line added by the build.
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

import {QuorvelService} from './service.js';

export default class QuorvelExtension extends Extension {
    enable() {
        this._service = new QuorvelService({Gio, GLib, display: global.display});
        this._service.enable();
    }

    disable() {
        this._service.disable();
        this._service = null;
    }
}
