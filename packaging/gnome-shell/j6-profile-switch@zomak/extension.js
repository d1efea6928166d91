// Tells J6_Setting, over the session bus, the process of the focused window: GNOME Shell gives that to no
// other program. The object is exported on the shell's own connection, so the service knows a report by
// its sender, the owner of org.gnome.Shell.
/* exported init */
const { Gio, GLib } = imports.gi;
const Main = imports.ui.main;

const kObjectPath = '/org/zomak/J6/Foreground';
const kInterface = `<node>
  <interface name="org.zomak.J6.Foreground">
    <method name="FocusedPid">
      <arg type="i" name="pid" direction="out"/>
    </method>
    <method name="HideOverview"/>
    <signal name="FocusChanged">
      <arg type="i" name="pid"/>
    </signal>
  </interface>
</node>`;

class ProfileSwitch {
  enable() {
    this._object = Gio.DBusExportedObject.wrapJSObject(kInterface, this);
    this._object.export(Gio.DBus.session, kObjectPath);
    this._focus = global.display.connect('notify::focus-window', () => {
      this._object.emit_signal('FocusChanged', new GLib.Variant('(i)', [this.FocusedPid()]));
    });
  }

  disable() {
    global.display.disconnect(this._focus);
    this._object.unexport();
    this._object = null;
  }

  // 0 while no window has the focus (the desktop, the overview, a window of the shell itself).
  FocusedPid() {
    const window = global.display.focus_window;
    return window ? window.get_pid() : 0;
  }

  // The shell starts in the overview, where new windows take no focus; a test of the switch leaves it.
  HideOverview() {
    Main.overview.hide();
  }
}

function init() {
  return new ProfileSwitch();
}
