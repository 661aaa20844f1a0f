// The program's tray menu over the session bus, as a panel sees it: the layout through
// com.canonical.dbusmenu and a click as the panel sends it.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);
const MENU_PATH = '/org/ayatana/NotificationItem/dravik_main/Menu';

const gdbus = async (...args) => (await run('gdbus', ['call', '--session', ...args])).stdout;

/** The unique bus name of the process `pid`, or null. */
export async function busNameOf(pid) {
  const names = await gdbus('--dest', 'org.freedesktop.DBus', '--object-path', '/', '--method', 'org.freedesktop.DBus.ListNames');
  for (const [, name] of names.matchAll(/'(:[0-9.]+)'/g)) {
    const owner = await gdbus('--dest', 'org.freedesktop.DBus', '--object-path', '/', '--method',
      'org.freedesktop.DBus.GetConnectionUnixProcessID', name).catch(() => '');
    if (owner.trim() === `(uint32 ${pid},)`) return name;
  }
  return null;
}

/** The unique bus name of the program `pid` once it is on the session bus; fails after about 5 s. */
export async function programBusName(pid) {
  for (let i = 0; i < 50; i++) {
    const name = await busNameOf(pid);
    if (name) return name;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('the program is not on the session bus');
}

/** Clicks the tray item with exactly this label, in the menu or any submenu. */
export async function clickTrayItem(busName, label) {
  const layout = await gdbus('--dest', busName, '--object-path', MENU_PATH, '--method', 'com.canonical.dbusmenu.GetLayout', '--', '0', '-1', '@as []');
  // Each item prints as (id, {properties}, [children]); properties hold no braces.
  const item = [...layout.matchAll(/\((\d+), \{([^{}]*)\}/g)].find(([, , props]) => props.includes(`'label': <'${label}'>`));
  if (!item) throw new Error(`no tray item "${label}" in ${layout.slice(0, 400)}`);
  await gdbus('--dest', busName, '--object-path', MENU_PATH, '--method', 'com.canonical.dbusmenu.Event', '--', item[1], 'clicked', '<"">', '0');
}
