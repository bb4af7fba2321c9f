// The page around vtu's wasm: the command line from the address, the canvas
// the wasm draws on, the keys by their position, and the machine directory
// kept in IndexedDB (each commit one transaction), exported and imported as
// a tar archive in the native layout.
'use strict';

(function () {
  const kMachine = '/vtu/machine';  // the machine directory in the page's memory (VTU_MACHINE)
  const kHome = '/home/web_user';   // the current directory: snapshots, screenshots

  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const context = canvas.getContext('2d', { alpha: false });

  // The command line: ?args=M5+autotest+0, words between blanks.
  const params = new URLSearchParams(location.search);
  const commandLine = (params.get('args') || '').trim();
  const args = commandLine ? commandLine.split(/\s+/) : [];
  $('args').value = commandLine;
  $('command').addEventListener('submit', (e) => {
    e.preventDefault();
    const text = $('args').value.trim();
    location.search = text ? '?args=' + encodeURIComponent(text).replace(/%20/g, '+') : '';
  });

  // The modifier bits the program's side reads.
  const kShift = 1, kCtrl = 2, kAlt = 4, kNum = 8, kCaps = 16;

  // The canvas: the largest whole multiple of 640x480 that fits, else 4:3
  // as large as fits; its pixels are the screen's own (device pixels).
  function fitCanvas() {
    const room = $('stage').getBoundingClientRect();
    const fullScreen = document.fullscreenElement === $('stage');
    const width = fullScreen ? window.innerWidth : Math.max(320, room.width);
    const height = fullScreen ? window.innerHeight : Math.max(240, window.innerHeight - room.top - 60);
    const k = Math.floor(Math.min(width / 640, height / 480));
    let w = k >= 1 ? 640 * k : Math.floor(Math.min(width, height * 4 / 3));
    let h = k >= 1 ? 480 * k : Math.floor(w * 3 / 4);
    if (fullScreen) {
      w = width;
      h = height;
    }
    const ratio = window.devicePixelRatio || 1;
    canvas.style.width = w + 'px';
    canvas.style.height = h + 'px';
    const pw = Math.round(w * ratio), ph = Math.round(h * ratio);
    if (canvas.width !== pw || canvas.height !== ph) {
      canvas.width = pw;
      canvas.height = ph;
      page.wake();
    }
  }

  function downloadBytes(name, bytes, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  const page = {
    canvas,
    keys: [],
    waiter: null,
    timer: 0,
    firstFrameMs: null,  // after the page began to load (performance.now)
    frames: 0,
    keyAt: 0,    // the last key press and the last drawing (performance.now)
    drawnAt: 0,
    running: false,

    // Rows [y, y + rows) of the RGBA picture in the wasm's memory.
    draw(heap, rgba, w, h, y, rows) {
      if (w !== canvas.width || h !== canvas.height) return;  // resized meanwhile: a full redraw follows
      const data = new Uint8ClampedArray(heap.buffer, rgba + y * w * 4, rows * w * 4);
      context.putImageData(new ImageData(data, w, rows), 0, y);
      if (page.firstFrameMs === null) page.firstFrameMs = performance.now();
      page.frames++;
      page.drawnAt = performance.now();
    },
    setTitle(text) {
      $('title').textContent = text;
      document.title = text ? text + ' \u2014 vtu' : 'vtu';
    },
    download(path) {
      downloadBytes(path.split('/').pop(), Module.FS.readFile(path), 'image/png');
    },
    screenText: '',   // the characters of a text screen, a line a row
    screenAttributes: [],  // their attributes, a row of numbers a row
    setScreenText(dump) {
      const [chars, attributes] = dump.split('\n\n');
      page.screenText = chars ? chars + '\n' : '';
      page.screenAttributes = (attributes || '').split('\n').filter(Boolean)
          .map((row) => row.match(/../g).map((hex) => parseInt(hex, 16)));
      canvas.textContent = page.screenText;
    },
    bell() {
      canvas.classList.add('bell');
      setTimeout(() => canvas.classList.remove('bell'), 150);
    },
    nextKey() { return page.keys.shift() || null; },
    // The wasm sleeps until wake() or `ms` later (-1: no limit).
    wait(ms, resolve) {
      page.waiter = resolve;
      if (ms >= 0) page.timer = setTimeout(page.wake, ms);
    },
    wake() {
      clearTimeout(page.timer);
      const resolve = page.waiter;
      page.waiter = null;
      if (resolve) resolve();
    },
    ended(status) {
      page.running = false;
      page.status = status;
      store.commit();
      showEnd(status);
    },
  };

  canvas.addEventListener('keydown', (e) => {
    // Alt+Enter: the page's full screen (the window's own key for it).
    if (e.altKey && !e.ctrlKey && (e.code === 'Enter' || e.code === 'NumpadEnter')) {
      e.preventDefault();
      if (!e.repeat) {
        if (document.fullscreenElement) document.exitFullscreen();
        else $('stage').requestFullscreen().catch(() => {});
      }
      return;
    }
    // The keys are the PC's while the screen has the focus: F5, Tab,
    // Backspace, Ctrl+W and the rest do nothing in the browser then. Each
    // goes by its position (KeyboardEvent.code); the program's side drops
    // those a PC has not.
    if (!e.code) return;
    e.preventDefault();
    if (e.repeat && e.ctrlKey && e.code === 'F5') return;
    let mods = 0;
    if (e.shiftKey) mods |= kShift;
    if (e.ctrlKey) mods |= kCtrl;
    if (e.altKey) mods |= kAlt;
    if (e.getModifierState && e.getModifierState('NumLock')) mods |= kNum;
    if (e.getModifierState && e.getModifierState('CapsLock')) mods |= kCaps;
    page.keys.push({ code: e.code, mods });
    page.keyAt = e.timeStamp;
    page.wake();
  });
  canvas.addEventListener('keyup', (e) => e.preventDefault());
  canvas.addEventListener('mousedown', () => canvas.focus());
  window.addEventListener('resize', fitCanvas);
  document.addEventListener('fullscreenchange', fitCanvas);

  // The machine directory in IndexedDB: one record a file or folder, keyed
  // by its path inside the directory. A commit writes what changed since
  // the last one and removes what went, in one transaction: a closed tab
  // keeps the last commit whole.
  const store = {
    db: null,
    stored: new Map(),  // path -> { dir, mode, data } as the database holds it
    busy: Promise.resolve(),

    open() {
      return new Promise((resolve, reject) => {
        const request = indexedDB.open('vtu', 1);
        request.onupgradeneeded = () => request.result.createObjectStore('files');
        request.onsuccess = () => { store.db = request.result; resolve(); };
        request.onerror = () => reject(request.error);
      });
    },
    // The directory from the database into the page's memory.
    load() {
      return new Promise((resolve, reject) => {
        const t = store.db.transaction('files', 'readonly');
        const files = t.objectStore('files');
        const keys = files.getAllKeys(), values = files.getAll();
        t.oncomplete = () => {
          const FS = Module.FS;
          FS.mkdirTree(kMachine);
          const entries = keys.result.map((k, i) => [k, values.result[i]]).sort((a, b) => (a[0] < b[0] ? -1 : 1));
          for (const [path, entry] of entries) {
            const full = kMachine + '/' + path;
            if (entry.dir) FS.mkdirTree(full);
            else FS.writeFile(full, entry.data);
            FS.chmod(full, entry.mode);
            store.stored.set(path, entry);
          }
          resolve();
        };
        t.onerror = () => reject(t.error);
      });
    },
    // What the directory holds now in the page's memory. A file is read
    // again only when it is another file under that name, or was written
    // since the last look began (MEMFS stamps each write; one written in the
    // same millisecond as that look is read again too).
    seen: new Map(),  // path -> { node, timestamp } at the last look
    lastLook: 0,
    snapshot() {
      const FS = Module.FS;
      const look = Date.now();
      const now = new Map(), seen = new Map();
      const walk = (dir, prefix) => {
        for (const name of FS.readdir(dir)) {
          if (name === '.' || name === '..') continue;
          const full = dir + '/' + name, path = prefix + name;
          const node = FS.lookupPath(full).node;
          const mode = node.mode & 0o7777;
          if (FS.isDir(node.mode)) {
            now.set(path, { dir: true, mode });
            walk(full, path + '/');
          } else if (FS.isFile(node.mode)) {
            const was = store.seen.get(path), had = store.stored.get(path);
            const same = was && had && !had.dir && was.node === node && was.timestamp === node.timestamp &&
                         node.timestamp < store.lastLook;
            now.set(path, { dir: false, mode, data: same ? had.data : FS.readFile(full) });
            seen.set(path, { node, timestamp: node.timestamp });
          }
        }
      };
      if (FS.analyzePath(kMachine).exists) walk(kMachine, '');
      store.seen = seen;
      store.lastLook = look;
      return now;
    },
    // vtu committed the machine directory `dir` (the one this page keeps).
    // The wasm goes on to show the screen and then waits, and only commits
    // write the directory: it is taken as it is once the wasm has paused.
    committed(dir) {
      if (dir !== kMachine || store.pending) return;
      store.pending = true;
      setTimeout(() => {
        store.pending = false;
        store.commit();
      }, 0);
    },
    commit() {
      if (!store.db) return store.busy;
      const now = store.snapshot();
      const t = store.db.transaction('files', 'readwrite');
      const files = t.objectStore('files');
      for (const [path, entry] of now) {
        const was = store.stored.get(path);
        if (!was || was.dir !== entry.dir || was.mode !== entry.mode ||
            (entry.data !== was.data && !sameBytes(was.data, entry.data)))
          files.put(entry, path);
      }
      for (const path of store.stored.keys()) if (!now.has(path)) files.delete(path);
      store.stored = now;
      store.busy = new Promise((resolve) => {
        t.oncomplete = () => resolve(true);
        t.onerror = t.onabort = () => resolve(false);
      });
      return store.busy;
    },
    replace(entries) {
      return new Promise((resolve, reject) => {
        const t = store.db.transaction('files', 'readwrite');
        const files = t.objectStore('files');
        files.clear();
        for (const [path, entry] of entries) files.put(entry, path);
        t.oncomplete = () => resolve();
        t.onerror = t.onabort = () => reject(t.error);
      });
    },
  };

  function sameBytes(a, b) {
    if (!a || !b) return a === b;
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
    return true;
  }

  // The machine directory as a tar archive (POSIX ustar), and back.
  const tar = {
    pack(entries) {
      const blocks = [];
      const enc = new TextEncoder();
      const field = (h, offset, length, text) => h.set(enc.encode(text).subarray(0, length), offset);
      const octal = (h, offset, length, value) => field(h, offset, length, value.toString(8).padStart(length - 1, '0') + '\0');
      const mtime = Math.floor(Date.now() / 1000);
      for (const [path, entry] of [...entries].sort((a, b) => (a[0] < b[0] ? -1 : 1))) {
        const h = new Uint8Array(512);
        let name = entry.dir ? path + '/' : path, prefix = '';
        if (name.length > 100) {
          const cut = name.lastIndexOf('/', name.length - 2 > 155 ? 155 : name.length - 2);
          prefix = name.slice(0, cut);
          name = name.slice(cut + 1);
        }
        field(h, 0, 100, name);
        octal(h, 100, 8, entry.mode);
        octal(h, 108, 8, 0);
        octal(h, 116, 8, 0);
        octal(h, 124, 12, entry.dir ? 0 : entry.data.length);
        octal(h, 136, 12, mtime);
        h.fill(32, 148, 156);
        h[156] = entry.dir ? 53 : 48;  // '5' a folder, '0' a file
        field(h, 257, 8, 'ustar\u000000');
        field(h, 345, 155, prefix);
        let sum = 0;
        for (const b of h) sum += b;
        field(h, 148, 8, sum.toString(8).padStart(6, '0') + '\0 ');
        blocks.push(h);
        if (!entry.dir) {
          blocks.push(entry.data);
          if (entry.data.length % 512) blocks.push(new Uint8Array(512 - (entry.data.length % 512)));
        }
      }
      blocks.push(new Uint8Array(1024));
      return new Blob(blocks, { type: 'application/x-tar' });
    },
    unpack(bytes) {
      const dec = new TextDecoder();
      const text = (offset, length) => {
        const part = bytes.subarray(offset, offset + length);
        const end = part.indexOf(0);
        return dec.decode(end < 0 ? part : part.subarray(0, end));
      };
      const number = (offset, length) => parseInt(text(offset, length).trim() || '0', 8);
      const entries = new Map();
      for (let at = 0; at + 512 <= bytes.length;) {
        if (bytes.subarray(at, at + 512).every((b) => b === 0)) break;
        let sum = 0;
        for (let i = 0; i < 512; ++i) sum += i >= 148 && i < 156 ? 32 : bytes[at + i];
        if (sum !== number(at + 148, 8)) throw new Error('not a tar archive (a header\u2019s checksum is wrong)');
        const prefix = text(at + 345, 155);
        let path = (prefix ? prefix + '/' : '') + text(at, 100);
        const type = String.fromCharCode(bytes[at + 156] || 48);
        const size = number(at + 124, 12), mode = number(at + 100, 8) & 0o7777;
        at += 512;
        path = path.replace(/^(\.\/)+/, '').replace(/\/$/, '');
        if (path === '' || path === '.') {  // the folder itself
          at += Math.ceil(size / 512) * 512;
          continue;
        }
        const parts = path.split('/');
        if (path.startsWith('/') || parts.includes('..')) throw new Error('the archive names a file outside its folder: ' + path);
        if (type === '5') entries.set(path, { dir: true, mode });
        else if (type === '0') entries.set(path, { dir: false, mode, data: bytes.slice(at, at + size) });
        else throw new Error('the archive holds something other than files and folders: ' + path);
        for (let i = 1; i < parts.length; ++i) {
          const folder = parts.slice(0, i).join('/');
          if (!entries.has(folder)) entries.set(folder, { dir: true, mode: 0o755 });
        }
        at += Math.ceil(size / 512) * 512;
      }
      return entries;
    },
  };

  $('export').addEventListener('click', async () => {
    await store.commit();
    downloadBytes('vtu-machine.tar', tar.pack(store.snapshot()), 'application/x-tar');
  });
  $('import').addEventListener('change', async (e) => {
    const file = e.target.files[0];
    if (!file) return;
    try {
      const entries = tar.unpack(new Uint8Array(await file.arrayBuffer()));
      if (!entries.has('machine.txt')) throw new Error('the archive holds no machine.txt: not a machine directory');
      await store.replace(entries);
      location.reload();
    } catch (error) {
      showMessage('Import failed: ' + error.message);
    }
  });
  $('new-machine').addEventListener('click', async () => {
    if (!confirm('Forget this machine (its settings and drive C:) and start a new one?')) return;
    await store.busy;
    await store.replace(new Map());
    location.reload();
  });

  function showMessage(text) {
    const end = $('end');
    end.hidden = false;
    end.textContent = text;
  }

  // After the run: its status, the pictures it saved and its report page.
  function showEnd(status) {
    const end = $('end');
    end.hidden = false;
    end.textContent = 'vtu ended with status ' + status + '. ';
    const again = document.createElement('a');
    again.href = location.href;
    again.textContent = 'Run again';
    end.appendChild(again);
    const folder = snapshotFolder();
    const FS = Module.FS;
    if (!folder || !FS.analyzePath(folder).exists) return;
    const names = FS.readdir(folder).filter((n) => FS.isFile(FS.stat(folder + '/' + n).mode)).sort();
    if (names.includes('index.html')) {
      const report = document.createElement('a');
      report.href = '#';
      report.id = 'report';
      report.textContent = 'Open the report page';
      report.addEventListener('click', (e) => { e.preventDefault(); openReport(folder, names); });
      end.appendChild(report);
    }
    for (const name of names) {
      if (name === 'index.html') continue;
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([FS.readFile(folder + '/' + name)], { type: name.endsWith('.png') ? 'image/png' : 'text/plain' }));
      a.download = name;
      a.textContent = name;
      a.className = 'snapshot';
      end.appendChild(a);
    }
  }

  // The folder of --snapshots, as the run named it.
  function snapshotFolder() {
    for (let i = 0; i < args.length && args[i].startsWith('--'); ++i) {
      const m = /^--snap(?:s(?:h(?:o(?:t(?:s)?)?)?)?)?(?:=(.*))?$/.exec(args[i]);
      if (!m) continue;
      const dir = m[1] !== undefined ? m[1] : args[i + 1];
      return dir && dir.startsWith('/') ? dir : kHome + '/' + dir;
    }
    return null;
  }

  // The report page in a tab of its own, its pictures from the page's memory.
  function openReport(folder, names) {
    const FS = Module.FS;
    const urls = new Map();
    for (const name of names) {
      if (name === 'index.html') continue;
      urls.set(name, URL.createObjectURL(new Blob([FS.readFile(folder + '/' + name)], { type: name.endsWith('.png') ? 'image/png' : 'text/plain' })));
    }
    const html = FS.readFile(folder + '/index.html', { encoding: 'utf8' }).replace(/(src|href)="([^"]*)"/g, (all, attr, value) => {
      let name = value;
      try { name = decodeURIComponent(value); } catch (e) {}
      return urls.has(name) ? attr + '="' + urls.get(name) + '"' : all;
    });
    window.open(URL.createObjectURL(new Blob([html], { type: 'text/html' })), '_blank');
  }

  // The page's lock on the machine, held until the page goes; false when
  // another tab holds it.
  function holdMachine() {
    if (!navigator.locks) return Promise.resolve(true);
    return new Promise((resolve) => {
      navigator.locks.request('vtu-machine', { ifAvailable: true }, (lock) => {
        resolve(lock !== null);
        return lock ? new Promise(() => {}) : undefined;
      });
    });
  }

  const output = $('output');
  window.Module = {
    vtuPage: page,
    vtuStore: store,
    vtuTar: tar,
    // Standard input is empty (not the browser's prompt): keys come from
    // the canvas, or from --keys.
    stdin: () => null,
    print: (text) => { output.textContent += text + '\n'; },
    printErr: (text) => { output.textContent += text + '\n'; },
    onRuntimeInitialized: async () => {
      fitCanvas();
      // One tab at a time holds the machine, as one run at a time holds a
      // machine directory: a second tab would mix its commits with ours.
      if (!(await holdMachine())) {
        showMessage('This machine is in use in another tab of this browser: close that tab, then reload this one.');
        page.setTitle('vtu — the machine is in use in another tab');
        return;
      }
      try {
        await store.open();
        await store.load();
      } catch (error) {
        showMessage('The machine could not be read from this browser\u2019s storage (' + error + '): a new one runs, and is not kept.');
        store.db = null;
        Module.FS.mkdirTree(kMachine);
      }
      Module.FS.mkdirTree(kHome);
      page.running = true;
      canvas.focus();
      Module.callMain(args);
    },
  };
  window.vtuPage = page;
})();
