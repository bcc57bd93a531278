// The page around the program: the canvas, the keyboard, the bell, the files of the working
// folder (the samples, the user's own, downloads of what the program saves) and the hook
// window.frognet for tests and curious users. Runs inside the generated module script, so
// it sees Module, FS and HEAPU8.

(function () {
  const FOLDER = '/frognet';
  const W = 640, H = 480;
  const query = new URLSearchParams(window.location.search);
  const el = (id) => document.getElementById(id);
  const status = (text) => { const s = el('status'); if (s) s.textContent = text; };
  const ENDED = 'The program has ended. Reload the page to start again.';

  let speedNote = '';
  const speed = query.get('speed');
  if (speed !== null) {
    if (/^[0-9]{1,7}$/.test(speed) && Number(speed) <= 1000000) {
      Module.arguments = ['--speed', speed];
    } else {
      speedNote = 'speed "' + speed + '" is not a whole number from 0 to 1000000: runs go at 100 generations a second. ';
    }
  }

  const page = {
    canvas: null, context: null, image: null,
    waiting: false, hasEnded: false, started: false, ready: false,
    keyWaiters: [],
    audio: undefined, toneEnd: 0,

    open() {
      this.canvas = el('screen');
      if (!this.canvas || !this.canvas.getContext) return false;
      this.context = this.canvas.getContext('2d');
      fitScreen();
      this.canvas.focus();
      return true;
    },
    // The pixels are read where the program keeps them; the view is made again only when
    // the memory has grown (which replaces its buffer) or the pixels have moved.
    show(at, bytes) {
      if (!this.context) return;
      if (!this.image || this.image.data.buffer !== HEAPU8.buffer || this.imageAt !== at) {
        this.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, at, bytes), W, H);
        this.imageAt = at;
      }
      this.context.putImageData(this.image, 0, 0);
    },
    nextKeyPress(ms) {
      return new Promise((resolve) => {
        const done = () => { clearTimeout(timer); resolve(); };
        const timer = setTimeout(() => {
          this.keyWaiters = this.keyWaiters.filter((w) => w !== done);
          resolve();
        }, ms);
        this.keyWaiters.push(done);
      });
    },
    wake() {
      const waiters = this.keyWaiters;
      this.keyWaiters = [];
      waiters.forEach((w) => w());
    },
    bell() {
      if (this.audio === undefined) {
        try {
          const Context = window.AudioContext || window.webkitAudioContext;
          this.audio = Context ? new Context() : null;
        } catch (e) {
          this.audio = null;
        }
      }
      const audio = this.audio;
      if (audio && audio.state === 'suspended') audio.resume();
      if (!audio || audio.state !== 'running') { flash(); return; }
      // Bells in quick succession do not pile up into a long tone.
      const now = audio.currentTime;
      if (now < this.toneEnd) return;
      const tone = audio.createOscillator();
      const gain = audio.createGain();
      tone.type = 'square';
      tone.frequency.value = 800;
      gain.gain.value = 0.08;
      tone.connect(gain).connect(audio.destination);
      tone.start(now);
      tone.stop(now + 0.12);
      this.toneEnd = now + 0.12;
    },
    // From start-up on (or from the end, when the program ends at a file dialog) no
    // dialog is left to read a file loaded.
    loadingOff(why) {
      const label = el('load-label');
      if (label) {
        label.classList.add('off');
        label.title = why;
      }
      const input = el('load');
      if (input) input.disabled = true;
    },
    startedUp() {
      this.started = true;
      this.loadingOff('files are read at start-up: reload the page to start with others');
      status('Running: the keys are on the top line of the screen.');
    },
    ended() {
      this.hasEnded = true;
      this.waiting = false;
      this.loadingOff('the program has ended: reload the page to start again');
      document.title = 'frognet (ended)';
      status(ENDED);
    },
  };
  Module.frognetPage = page;

  function flash() {
    if (!page.canvas) return;
    page.canvas.classList.add('flash');
    setTimeout(() => page.canvas.classList.remove('flash'), 80);
  }

  // The largest whole multiple of 640 x 480 device pixels that fits the window beside the
  // controls, so that every pixel of the screen covers the same square of the display.
  let fittedRatio = 0;
  function fitScreen() {
    if (!page.canvas) return;
    const spare = 64;  // the margins and the bar of controls under the screen
    const dpr = window.devicePixelRatio || 1;
    fittedRatio = dpr;
    const scale = Math.max(1, Math.floor(Math.min((window.innerWidth - 24) * dpr / W,
                                                  (window.innerHeight - spare) * dpr / H)));
    page.canvas.style.width = W * scale / dpr + 'px';
    page.canvas.style.height = H * scale / dpr + 'px';
  }
  window.addEventListener('resize', fitScreen);
  // A new pixel ratio (the window moved to another display, the display's scaling changed)
  // need not resize the window, nor tell the page at all: it is looked for now and then.
  setInterval(() => { if ((window.devicePixelRatio || 1) !== fittedRatio) fitScreen(); }, 500);

  // Keys go to the program wherever the page has the focus, except in its own controls.
  const MODS = { ctrl: 1, alt: 2, meta: 4 };
  window.addEventListener('keydown', (e) => {
    if (!page.ready || e.isComposing) return;
    const t = e.target;
    if (t && t !== page.canvas && /^(INPUT|TEXTAREA|SELECT|BUTTON)$/.test(t.tagName)) return;
    stringToUTF8(e.key, Module._frognet_key_text(), 64);
    const mods = (e.ctrlKey ? MODS.ctrl : 0) | (e.altKey ? MODS.alt : 0) | (e.metaKey ? MODS.meta : 0);
    if (Module._frognet_key(mods)) {
      e.preventDefault();
      // Until the program has read it, the program does not wait for a key.
      page.waiting = false;
      page.wake();
    }
  });

  // The working folder: what it holds is shown beside the controls.
  function folderFiles() {
    try {
      return FS.readdir(FOLDER).filter((n) => n !== '.' && n !== '..' && FS.isFile(FS.stat(FOLDER + '/' + n).mode));
    } catch (e) {
      return [];
    }
  }
  function showFolder() {
    const f = el('files');
    if (f) f.textContent = folderFiles().join('  ') || '(empty)';
  }

  // The user's own files: copied into the working folder under their own names (one named
  // like a sample file takes its place). The dialogs read a name typed as one word of plain
  // characters, so blanks and other characters become "_".
  async function loadFiles(list) {
    if (!page.ready) {
      // There is no folder yet, or never will be (a page opened as a file).
      if (window.location.protocol === 'file:') cannotStart('no WebAssembly fetched');
      else status('frognet is still starting: load the files again in a moment.');
      return;
    }
    if (page.hasEnded) {
      status(ENDED);
      return;
    }
    if (page.started) {
      status('Files are read at start-up: reload the page, then load them before pressing RETURN.');
      return;
    }
    const names = [], unread = [], stored = new Map();
    for (const file of Array.from(list)) {
      const given = file.name.replace(/^.*[\\/]/, '');
      const name = given.replace(/[^A-Za-z0-9._+-]/g, '_');
      if (!name || name === '.' || name === '..') continue;
      // Two files of one load that come to the same name: the first stays.
      if (stored.has(name) && stored.get(name) !== given) {
        unread.push(given + ', whose name ' + stored.get(name) + ' loaded with it takes');
        continue;
      }
      // A folder dropped on the page, or a file larger than the browser reads at once,
      // cannot be read: it is named, and the other files load all the same.
      const why = (e) => ((e && e.name) || e);
      let bytes;
      try {
        bytes = new Uint8Array(await file.arrayBuffer());
      } catch (e) {
        unread.push(given + ', which the browser could not read (' + why(e) + ')');
        continue;
      }
      try {
        FS.writeFile(FOLDER + '/' + name, bytes);
      } catch (e) {
        unread.push(given + ', which could not be copied into the folder (' + why(e) + ')');
        continue;
      }
      stored.set(name, given);
      names.push((name === given ? name : given + ' as ' + name) + ' (' + bytes.length + ' bytes)');
    }
    showFolder();
    const said = [];
    if (names.length) said.push('Loaded ' + names.join(', ') + ': at the dialog press a letter and type the name.');
    if (unread.length) said.push('Not loaded: ' + unread.join('; ') + '.');
    if (said.length) status(said.join(' '));
    if (page.canvas) page.canvas.focus();
  }
  Module.frognetLoadFiles = loadFiles;

  // A saved file goes through a rename into its place (wherever the name typed puts it):
  // the browser is offered it then, under its own name. As bytes of no particular kind:
  // a browser gives a text file without an ending the ending ".txt".
  function offerDownload(path) {
    const name = path.replace(/^.*\//, '');
    const blob = new Blob([FS.readFile(path)], { type: 'application/octet-stream' });
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 60000);
    page.saves.push(name);
    showFolder();
    status('Saved ' + name + ': your browser downloads it.');
  }
  page.saves = [];

  Module.preRun = (Module.preRun || []).concat([() => {
    const rename = FS.rename;
    FS.rename = function (from, to) {
      const result = rename.apply(this, arguments);
      try { offerDownload(to); } catch (e) { console.error('frognet: no download of ' + to + ': ' + e); }
      return result;
    };
  }]);
  Module.onRuntimeInitialized = () => {
    page.ready = true;
    showFolder();
    status(speedNote + 'RETURN loads the sample files.');
  };
  Module.printErr = (text) => { console.warn(text); status(text); };
  // A page opened as a file cannot fetch its WebAssembly: say so instead of hanging.
  function cannotStart(what) {
    if (page.ready) return;
    const local = window.location.protocol === 'file:';
    status('frognet could not start (' + what + ').' + (local
      ? ' Open the page through a web server (python3 -m http.server in its folder), not as a file.'
      : ''));
  }
  Module.onAbort = cannotStart;
  window.addEventListener('unhandledrejection', (e) => cannotStart(e.reason));
  // The browser hides a file page's errors from it: a page that has not started by now
  // will not.
  if (window.location.protocol === 'file:') setTimeout(() => cannotStart('no WebAssembly fetched'), 3000);

  // The module script loads asynchronously: the page may be complete already.
  function wireControls() {
    const input = el('load');
    if (input) input.addEventListener('change', () => { loadFiles(input.files); input.value = ''; });
    const body = document.body;
    body.addEventListener('dragover', (e) => { e.preventDefault(); body.classList.add('dragging'); });
    body.addEventListener('dragleave', () => body.classList.remove('dragging'));
    body.addEventListener('drop', (e) => {
      e.preventDefault();
      body.classList.remove('dragging');
      if (e.dataTransfer && e.dataTransfer.files.length) loadFiles(e.dataTransfer.files);
    });
  }
  if (document.readyState === 'loading') {
    window.addEventListener('DOMContentLoaded', wireControls);
  } else {
    wireControls();
  }

  // For tests and curious users.
  window.frognet = {
    // The state dump: the same JSON text as frognet-batch --state writes.
    state: () => (page.ready ? UTF8ToString(Module._frognet_state()) : null),
    waitingForKey: () => page.waiting,
    ended: () => page.hasEnded,
    files: folderFiles,
    saves: () => page.saves.slice(),
    loadFiles: loadFiles,
  };
})();
