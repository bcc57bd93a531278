// The page around the program: the canvas, the keyboard and the key bar, the bell, the files
// of the working folder (the samples, the user's own, downloads of what the program saves
// and of the run's exports), the speed control, the live plot, the help picture, links that
// start with given files, and the hook window.frognet for tests and curious users. Runs
// inside the generated module script, so it sees Module, FS and HEAPU8.

(function () {
  const FOLDER = '/frognet';
  const SHARED = '/shared';  // files given by the address; outside the folder, never offered
  const SAMPLES = ['struc01.zub', 'param01.zub'];
  const W = 640, H = 480;
  const query = new URLSearchParams(window.location.search);
  const el = (id) => document.getElementById(id);
  const ENDED = 'The program has ended. Reload the page to start again.';

  // What the program asks for next, in the order of KeyRequest (ui/screen.h).
  const REQUESTS = ['menu', 'number', 'seed', 'name', 'file dialog', 'reset', 'any key',
                    'cell arrows', 'plot arrows', 'running', 'ended'];
  // What frognet.waitingFor() calls each.
  const WAITING_FOR = {
    'menu': 'menu', 'number': 'number', 'seed': 'number', 'name': 'name',
    'file dialog': 'any key', 'reset': 'any key', 'any key': 'any key',
    'cell arrows': 'arrows', 'plot arrows': 'arrows', 'running': 'running', 'ended': 'ended',
  };

  // A note on the address (a speed or seed refused) heads the status line until the
  // first key.
  let note = '';
  const status = (text) => { const s = el('status'); if (s) s.textContent = note + text; };

  // --- The address: the pace, a seed, files to start with --------------------------------
  const args = [];
  let speedValue = 100;
  const speed = query.get('speed');
  if (speed !== null) {
    if (/^[0-9]{1,7}$/.test(speed) && Number(speed) <= 1000000) {
      speedValue = Number(speed);
      args.push('--speed', speed);
    } else {
      note += 'speed "' + speed + '" is not a whole number from 0 to 1000000: runs go at 100 generations a second. ';
    }
  }
  // The files the address gives: a fragment's packed text (#param=..., #struc=...), or the
  // address of a file on this site (?param=..., ?struc=...). The other stays the sample.
  const fragment = new URLSearchParams(window.location.hash.replace(/^#/, ''));
  const given = {};
  for (const kind of ['struc', 'param']) {
    if (fragment.get(kind)) given[kind] = { packed: fragment.get(kind) };
    else if (query.get(kind)) given[kind] = { url: query.get(kind) };
  }
  const seed = query.get('seed');
  let seedValue = null;
  if (seed !== null) {
    if (/^[0-9]{1,5}$/.test(seed) && Number(seed) <= 32767) seedValue = seed;
    else note += 'seed "' + seed + '" is not a whole number from 0 to 32767: no seed is used. ';
  }
  const withoutDialogs = !!(given.struc || given.param || seedValue !== null);
  if (withoutDialogs) {
    args.push('--struc', given.struc ? SHARED + '/struc.zub' : SAMPLES[0],
              '--param', given.param ? SHARED + '/param.zub' : SAMPLES[1]);
    if (seedValue !== null) args.push('--seed', seedValue);
  }
  Module.arguments = args;

  function base64url(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }
  function unbase64url(text) {
    const s = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
    const bytes = new Uint8Array(s.length);
    for (let i = 0; i < s.length; ++i) bytes[i] = s.charCodeAt(i);
    return bytes;
  }
  async function through(stream, bytes) {
    return new Uint8Array(await new Response(new Blob([bytes]).stream().pipeThrough(stream)).arrayBuffer());
  }
  const pack = async (bytes) => base64url(await through(new CompressionStream('deflate-raw'), bytes));
  const unpack = async (text) => through(new DecompressionStream('deflate-raw'), unbase64url(text));

  async function fetchGiven(kind) {
    const g = given[kind];
    if (g.packed) {
      try {
        return await unpack(g.packed);
      } catch (e) {
        throw new Error('the ' + kind + ' file packed in the link is damaged (' + ((e && e.name) || e) + ')');
      }
    }
    const url = new URL(g.url, window.location.href);
    if (url.origin !== window.location.origin) throw new Error('the ' + kind + ' file ' + g.url + ' is not on this site');
    const answer = await fetch(url);
    if (!answer.ok) throw new Error('the ' + kind + ' file ' + g.url + ' could not be fetched (' + answer.status + ')');
    return new Uint8Array(await answer.arrayBuffer());
  }

  // --- The page's side of the program ---------------------------------------------------
  const page = {
    canvas: null, context: null, image: null,
    waiting: false, hasEnded: false, started: false, ready: false,
    request: 'starting', asking: false, changed: false,
    keyWaiters: [], shownWaiters: [],
    audio: undefined, toneEnd: 0,

    open() {
      this.canvas = el('screen');
      if (!this.canvas || !this.canvas.getContext) return false;
      this.context = this.canvas.getContext('2d');
      fitScreen();
      this.canvas.focus({ preventScroll: true });
      return true;
    },
    // The pixels are read where the program keeps them; the view is made again only when
    // the memory has grown (which replaces its buffer) or the pixels have moved.
    show(at, bytes) {
      if (!this.context) return;
      if (this.firstFrameAt === undefined) this.firstFrameAt = performance.now();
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
    // A run holds here while the page is hidden.
    whenShown() {
      if (!document.hidden) return Promise.resolve();
      status('Paused while the page is hidden: the run goes on when it is shown.');
      return new Promise((resolve) => this.shownWaiters.push(resolve));
    },
    shown() {
      if (document.hidden) return;
      const waiters = this.shownWaiters;
      this.shownWaiters = [];
      if (waiters.length) showRequest();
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
    keyRequest(what) {
      if (this.firstQuestionAt === undefined) this.firstQuestionAt = performance.now();
      this.request = REQUESTS[what] || 'any key';
      showRequest();
    },
    askingToEnd(asking) {
      this.asking = asking;
      showRequest();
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
      const share = el('share');
      if (share) share.disabled = false;
    },
    ended() {
      this.hasEnded = true;
      this.waiting = false;
      this.request = 'ended';
      this.loadingOff('the program has ended: reload the page to start again');
      document.title = 'frognet (ended)';
      showRequest();
    },
  };
  Module.frognetPage = page;
  document.addEventListener('visibilitychange', () => page.shown());

  function flash() {
    if (!page.canvas) return;
    page.canvas.classList.add('flash');
    setTimeout(() => page.canvas.classList.remove('flash'), 80);
  }

  // --- The status line and the key bar ---------------------------------------------------
  const TEXTS = {
    'menu': 'Waiting at the key menu (its keys are on the top line of the screen): 0 to 3 run, e inspects a cell, Esc ends.',
    'number': 'Asking for a number: type it and RETURN; a blank answer (or Esc) keeps the value.',
    'seed': 'Asking for a seed, 0 to 32767: type it and RETURN (Esc empties the line).',
    'name': 'Asking for a file name: type it and RETURN (Esc empties the line; the name keys type a name for you).',
    'reset': 'Reset: RETURN with the default seed, SPACE asks for a seed, any other key resets nothing.',
    'any key': 'Waiting for any key.',
    'cell arrows': 'Cell inspector: the arrows choose a cell, h changes a field, any other key closes it.',
    'plot arrows': 'Weight plot: the arrows choose a cell, any other key closes it.',
    'running': 'Running: any key stops the run.',
    'ended': ENDED,
    'starting': 'Starting\u2026',
  };
  function requestText() {
    if (page.hasEnded) return ENDED;
    if (page.asking) return 'End the program? Esc again ends it, any other key stays.';
    if (page.request === 'file dialog') {
      return page.started
        ? 'Saving the parameters: RETURN saves under the name shown, a letter asks for a name, q does not save.'
        : 'File dialog: RETURN loads the sample file, a letter asks for a file name, q quits.';
    }
    return TEXTS[page.request] || '';
  }
  function showRequest() {
    status(requestText());
    drawKeyBar();
  }

  const ARROWS = [['\u2190', 'ArrowLeft'], ['\u2192', 'ArrowRight'], ['\u2191', 'ArrowUp'], ['\u2193', 'ArrowDown']];
  const DIGITS = '0123456789'.split('').map((d) => [d, d]);
  const TYPING = [['\u232b', 'Backspace', 'back'], ['RETURN', 'Enter', 'done'], ['Esc', 'Escape', 'clear']];
  const typeName = (name) => ['a'].concat(name.split(''), ['Enter']);
  // The keys offered for each request: [label, key or keys, what it does].
  function keysNow() {
    if (page.hasEnded) return [['reload', () => window.location.reload(), 'start again']];
    if (page.asking) return [['Esc', 'Escape', 'end the program'], ['stay', ' ', 'go on']];
    switch (page.request) {
      case 'menu':
        return [['0', '0', '1 gen'], ['1', '1', '10 gen'], ['2', '2', '250 gen'], ['3', '3', 'until a key'],
                ['e', 'e', 'inspect'], ['w', 'w', 'weights'], ['n', 'n', 'neighbours'], ['B', 'B', 'all bars'],
                ['b', 'b', 'NT bars'], ['m', 'm', 'params'], ['f', 'f', 'FOR'], ['a', 'a', 'ACTIVE'],
                ['c', 'c', 'CAT'], ['p', 'p', 'REF_PER'], ['h', 'h', 'edit table'], ['r', 'r', 'reset'],
                ['v', 'v', 'save'], ['Esc', 'Escape', 'end']];
      case 'number': return DIGITS.concat([['.', '.'], ['-', '-']], TYPING);
      case 'seed': return DIGITS.concat(TYPING);
      case 'name': return folderFiles().map((n) => [n, n.split('').concat(['Enter']), 'this name']).concat(TYPING);
      case 'file dialog':
        if (page.started) return [['RETURN', 'Enter', 'save'], ['a', 'a', 'type a name'], ['q', 'q', 'do not save']];
        return [['RETURN', 'Enter', 'sample file'], ['a', 'a', 'type a name'], ['q', 'q', 'quit']]
          .concat(folderFiles().filter((n) => !SAMPLES.includes(n)).map((n) => [n, typeName(n), 'load it']));
      case 'reset': return [['RETURN', 'Enter', 'default seed'], ['SPACE', ' ', 'ask a seed'], ['q', 'q', 'no reset']];
      case 'any key': return [['go on', ' ', 'any key']];
      case 'cell arrows': return ARROWS.concat([['h', 'h', 'change'], ['x', 'x', 'close']]);
      case 'plot arrows': return ARROWS.concat([['x', 'x', 'close']]);
      case 'running': return [['stop', ' ', 'any key']];
      default: return [];
    }
  }
  let shownKeys = '';
  function drawKeyBar() {
    const bar = el('keybar');
    if (!bar) return;
    const keys = keysNow();
    const signature = page.request + '|' + page.asking + '|' + page.hasEnded + '|' + keys.map((k) => k[0]).join(' ');
    if (signature === shownKeys) return;
    shownKeys = signature;
    bar.textContent = '';
    if (page.request === 'name' && !page.asking && !page.hasEnded) {
      // A phone's own keyboard for a name: typed into the field, sent with RETURN.
      const field = document.createElement('input');
      field.type = 'text';
      field.id = 'name-field';
      field.placeholder = 'file name';
      field.autocapitalize = 'off';
      field.spellcheck = false;
      const send = document.createElement('button');
      send.textContent = 'type it';
      const typeIt = () => { sendKeys(field.value.split('').concat(['Enter'])); field.value = ''; };
      send.addEventListener('click', typeIt);
      field.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); typeIt(); } });
      bar.append(field, send);
    }
    for (const k of keys) {
      const label = k[0], key = k[1], what = k[2];
      const b = document.createElement('button');
      b.tabIndex = -1;
      b.dataset.key = typeof key === 'string' ? key : Array.isArray(key) ? key.join('') : label;
      b.append(label);
      if (what) {
        const small = document.createElement('small');
        small.textContent = what;
        b.append(small);
      }
      if (label.length > 3) b.classList.add('wide');
      b.addEventListener('click', () => {
        if (typeof key === 'function') key();
        else sendKeys(Array.isArray(key) ? key : [key]);
        if (page.canvas) page.canvas.focus({ preventScroll: true });
      });
      bar.append(b);
    }
  }

  // --- Keys ------------------------------------------------------------------------------
  const MODS = { ctrl: 1, alt: 2, meta: 4 };
  // A key as the keyboard gives it (KeyboardEvent.key and its modifiers); true when the
  // program takes it.
  function sendKey(key, mods) {
    if (!page.ready) return false;
    stringToUTF8(key, Module._frognet_key_text(), 64);
    if (!Module._frognet_key(mods || 0)) return false;
    // Until the program has read it, the program does not wait for a key.
    page.waiting = false;
    page.changed = true;
    note = '';
    page.wake();
    return true;
  }
  function sendKeys(keys) { keys.forEach((k) => sendKey(k, 0)); }

  // Keys go to the program wherever the page has the focus, except in its own controls.
  window.addEventListener('keydown', (e) => {
    if (!page.ready || e.isComposing) return;
    const t = e.target;
    if (t && t !== page.canvas && /^(INPUT|TEXTAREA|SELECT|BUTTON)$/.test(t.tagName)) return;
    const mods = (e.ctrlKey ? MODS.ctrl : 0) | (e.altKey ? MODS.alt : 0) | (e.metaKey ? MODS.meta : 0);
    if (sendKey(e.key, mods)) e.preventDefault();
  });

  // --- The screen's size -----------------------------------------------------------------
  // The largest size that fits the visible part of the window beside the controls: a whole
  // multiple of 640 x 480 display pixels where one comes within a tenth of it (or always,
  // with "crisp pixels", where one fits), smoothly scaled otherwise. The key bar and the
  // plot go beside the screen or under it, whichever leaves the screen larger.
  const SIDE = 300, GAP = 8, KEY_ROW = 52, MENU_KEYS = 18, KEY_W = 54;
  let crisp = false, fittedRatio = 0;
  function fitScreen() {
    const canvas = page.canvas || el('screen');
    const stage = el('stage'), top = el('top'), bar = el('keybar');
    if (!canvas || !stage || !top) return;
    const vv = window.visualViewport;
    const root = document.documentElement;
    const vw = Math.min(root.clientWidth, vv ? vv.width : Infinity);
    const vh = Math.min(root.clientHeight || window.innerHeight, vv ? vv.height : Infinity);
    const dpr = window.devicePixelRatio || 1;
    fittedRatio = dpr;
    const topH = top.getBoundingClientRect().height;
    const keysOn = bar && !bar.hidden;
    const width = vw - 2 * GAP;
    // Under the screen the key bar keeps room for the menu's keys, so that the screen does
    // not change size from one question to the next.
    const rows = keysOn ? Math.ceil(MENU_KEYS / Math.max(1, Math.floor((width + 6) / KEY_W))) : 0;
    const reserve = rows * KEY_ROW + (rows ? GAP : 0);
    const below = Math.min(width / W, (vh - topH - GAP - reserve) / H);
    const beside = Math.min((width - SIDE - GAP) / W, (vh - topH - GAP) / H);
    const side = beside >= below;
    stage.classList.toggle('below', !side);
    if (bar) bar.style.maxHeight = side ? '' : reserve + 'px';
    if (bar) bar.style.overflowY = side ? '' : 'auto';
    const fit = Math.max(0.1, side ? beside : below);  // CSS pixels per screen pixel
    const whole = Math.floor(fit * dpr + 1e-9);
    let scale = fit, sharp = false;
    if (whole >= 1 && (crisp || whole / (fit * dpr) >= 0.9)) {
      scale = whole / dpr;
      sharp = true;
    }
    canvas.style.width = W * scale + 'px';
    canvas.style.height = H * scale + 'px';
    canvas.classList.toggle('smooth', !sharp);
  }
  window.addEventListener('resize', fitScreen);
  if (window.visualViewport) window.visualViewport.addEventListener('resize', fitScreen);
  document.addEventListener('fullscreenchange', fitScreen);
  // A new pixel ratio (the window moved to another display, the display's scaling changed)
  // need not resize the window, nor tell the page at all: it is looked for now and then.
  setInterval(() => { if ((window.devicePixelRatio || 1) !== fittedRatio) fitScreen(); }, 500);

  // --- Files -----------------------------------------------------------------------------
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
    shownKeys = '';
    drawKeyBar();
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
      const name0 = file.name.replace(/^.*[\\/]/, '');
      const name = name0.replace(/[^A-Za-z0-9._+-]/g, '_');
      if (!name || name === '.' || name === '..') continue;
      // Two files of one load that come to the same name: the first stays.
      if (stored.has(name) && stored.get(name) !== name0) {
        unread.push(name0 + ', whose name ' + stored.get(name) + ' loaded with it takes');
        continue;
      }
      // A folder dropped on the page, or a file larger than the browser reads at once,
      // cannot be read: it is named, and the other files load all the same.
      const why = (e) => ((e && e.name) || e);
      let bytes;
      try {
        bytes = new Uint8Array(await file.arrayBuffer());
      } catch (e) {
        unread.push(name0 + ', which the browser could not read (' + why(e) + ')');
        continue;
      }
      try {
        FS.writeFile(FOLDER + '/' + name, bytes);
      } catch (e) {
        unread.push(name0 + ', which could not be copied into the folder (' + why(e) + ')');
        continue;
      }
      stored.set(name, name0);
      names.push((name === name0 ? name : name0 + ' as ' + name) + ' (' + bytes.length + ' bytes)');
    }
    if (names.length) page.changed = true;
    showFolder();
    const said = [];
    if (names.length) said.push('Loaded ' + names.join(', ') + ': at the dialog press a letter and type the name.');
    if (unread.length) said.push('Not loaded: ' + unread.join('; ') + '.');
    if (said.length) status(said.join(' '));
    if (page.canvas) page.canvas.focus({ preventScroll: true });
  }
  Module.frognetLoadFiles = loadFiles;

  // Bytes offered to the browser as a download under `name`; as bytes of no particular
  // kind: a browser gives a text file without an ending the ending ".txt".
  function download(name, bytes) {
    const blob = new Blob([bytes], { type: 'application/octet-stream' });
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 60000);
  }
  // A saved file goes through a rename into its place (wherever the name typed puts it):
  // the browser is offered it then, under its own name.
  function offerSaved(path) {
    if (path.startsWith(SHARED + '/')) return;
    const name = path.replace(/^.*\//, '');
    download(name, FS.readFile(path));
    page.saves.push(name);
    showFolder();
    status('Saved ' + name + ': your browser downloads it.');
  }
  page.saves = [];
  // The sample files as built into the page, with their comments, whatever is loaded later.
  const shipped = {};

  function exportBytes(which) {
    const at = Module._frognet_export(which), size = Module._frognet_export_size();
    return HEAPU8.slice(at, at + size);
  }
  const EXPORT_NAMES = ['spikes.csv', 'eeg.csv', 'agent.csv'];
  function downloadChosen(choice) {
    const kind = choice.split(':')[0], what = choice.split(':')[1];
    if (kind === 'sample') {
      if (!shipped[what]) { status('The sample files are not there yet: the page is still starting.'); return; }
      download(what, shipped[what]);
      status('Your browser downloads the sample ' + what + ', with its comments.');
    } else if (kind === 'export') {
      if (!page.ready) return;
      const which = Number(what);
      download(EXPORT_NAMES[which], exportBytes(which));
      status('Your browser downloads ' + EXPORT_NAMES[which] + ', every generation run so far' +
             (Module._frognet_export_full() ? ' up to its limit of 2,097,152 generations (the run went on beyond it).' : '.'));
    }
  }

  // A link that starts with the parameters now in use (saved as a parameter file and
  // packed into the fragment), the pace and the structure the address gave.
  async function shareLink() {
    if (!page.started || !page.ready) return null;
    const path = SHARED + '/share.zub';
    // The key buffer holds the path: a key is never sent meanwhile.
    stringToUTF8(path, Module._frognet_key_text(), 64);
    if (!Module._frognet_write_params(Module._frognet_key_text())) return null;
    const link = new URL(window.location.href);
    link.hash = '';
    link.searchParams.delete('param');
    link.searchParams.delete('seed');
    const parts = ['param=' + await pack(FS.readFile(path))];
    if (given.struc && given.struc.packed) parts.push('struc=' + given.struc.packed);
    link.hash = parts.join('&');
    return link.toString();
  }
  async function share() {
    const link = await shareLink();
    if (!link) return;
    let copied = false;
    try {
      await navigator.clipboard.writeText(link);
      copied = true;
    } catch (e) { /* no clipboard (a page opened as a file, or no permission) */ }
    window.history.replaceState(null, '', link);
    status((copied ? 'The link is copied, and in the address bar: ' : 'The link is in the address bar: ') +
           'it starts with these parameters, without the dialogs.');
  }

  // --- The live plot ---------------------------------------------------------------------
  const PLOT_FIGURES = 7;
  const BEHAVIOUR = [['moves', '#6ac46a', 0], ['collisions', '#e06060', 1], ['rewards', '#e8c84a', 2]];
  const EEG = [0, 1, 2, 3].map((k) => ['EEG ' + k, ['#55ffff', '#ff55ff', '#ffff55', '#ffffff'][k], 3 + k]);
  let plotEeg = false, plotted = -1;
  function drawPlot(force) {
    const canvas = el('plot');
    if (!canvas || !page.ready || document.hidden) return;
    const count = Module._frognet_plot_bin_count();
    if (count === plotted && !force) return;
    plotted = count;
    // Drawn in the display's own pixels at the size the plot is shown.
    const dpr = window.devicePixelRatio || 1;
    const shownW = Math.max(200, Math.round(canvas.clientWidth * dpr));
    if (canvas.width !== shownW) {
      canvas.width = shownW;
      canvas.height = Math.round(shownW / 2);
    }
    const c = canvas.getContext('2d');
    const w = canvas.width, h = canvas.height, u = dpr;  // u: a CSS pixel
    c.fillStyle = '#101010';
    c.fillRect(0, 0, w, h);
    const shown = Math.min(count, 120), first = count - shown;
    const bins = new Int32Array(HEAPU8.buffer, Module._frognet_plot_bins(), count * PLOT_FIGURES);
    const lines = plotEeg ? EEG : BEHAVIOUR;
    let top = 1;
    for (let i = first; i < count; ++i) for (const l of lines) top = Math.max(top, bins[i * PLOT_FIGURES + l[2]]);
    const left = 26 * u, bottom = h - 16 * u, x = (i) => left + (w - left - 4 * u) * (shown > 1 ? (i - first) / (shown - 1) : 0);
    const y = (v) => bottom - (bottom - 6 * u) * v / top;
    c.strokeStyle = '#444';
    c.lineWidth = u;
    c.fillStyle = '#999';
    c.font = 12 * u + 'px sans-serif';
    c.beginPath();
    c.moveTo(left, 6 * u); c.lineTo(left, bottom); c.lineTo(w - 4 * u, bottom);
    c.stroke();
    c.fillText(String(top), 2 * u, 16 * u);
    c.fillText('0', 2 * u, bottom);
    c.fillText(count ? 'generations ' + (first * 100) + ' \u2013 ' + (count * 100) : 'no run yet', left + 4 * u, h - 3 * u);
    lines.forEach((l, n) => {
      c.fillStyle = l[1];
      c.fillText(l[0], w - 80 * u, 16 * u + 14 * u * n);
      if (!shown) return;
      c.strokeStyle = l[1];
      c.lineWidth = 2 * u;
      c.beginPath();
      for (let i = first; i < count; ++i) {
        const v = bins[i * PLOT_FIGURES + l[2]];
        if (i === first) c.moveTo(x(i), y(v)); else c.lineTo(x(i), y(v));
      }
      c.stroke();
    });
  }
  // Drawn when there is something new, a few times a second: never in a run's way.
  setInterval(() => drawPlot(false), 400);

  // --- The help's picture: the screen as it is, its parts marked --------------------------
  // Each part: its label, its box, its colour, and where the label goes (on the box's
  // first line, or at a point of its own with a line to the box where the part is small).
  const PARTS = [
    ['menu line', 0, 0, 640, 16, '#ffd54a', [8, 20]],
    ['upper display: NT bars / tables', 0, 16, 640, 160, '#7fb2ff', [396, 152]],
    ['raster: a row per cell', 0, 194, 500, 200, '#ff8a65', null],
    ['EEG traces', 0, 395, 500, 85, '#81c784', null],
    ['map', 504, 194, 128, 128, '#ce93d8', null],
    ['colour ramp', 504, 330, 128, 8, '#fff176', [520, 426]],
    ['read-out', 504, 338, 136, 64, '#4dd0e1', [520, 406]],
  ];
  function drawLabelled() {
    const pic = el('labelled');
    if (!pic || !page.canvas || document.hidden) return;
    const r = pic.getBoundingClientRect();
    if (r.bottom < 0 || r.top > window.innerHeight) return;  // out of sight
    const c = pic.getContext('2d');
    c.drawImage(page.canvas, 0, 0);
    c.fillStyle = 'rgba(0,0,0,0.35)';
    c.fillRect(0, 0, W, H);
    c.font = 'bold 13px sans-serif';
    for (const part of PARTS) {
      const label = part[0], x = part[1], y = part[2], w = part[3], h = part[4], colour = part[5];
      const at = part[6] || [x + 3, y + 3];
      c.strokeStyle = colour;
      c.lineWidth = 2;
      c.strokeRect(x + 1, y + 1, w - 2, h - 2);
      const tw = c.measureText(label).width + 8;
      const lx = Math.min(at[0], W - tw - 2), ly = at[1];
      if (part[6] && (ly > y + h || ly + 17 < y)) {
        c.beginPath();
        c.moveTo(lx + 4, ly + (ly > y ? 0 : 17));
        c.lineTo(lx + 4, ly > y ? y + h : y);
        c.stroke();
      }
      c.fillStyle = 'rgba(0,0,0,0.85)';
      c.fillRect(lx, ly, tw, 17);
      c.fillStyle = colour;
      c.fillText(label, lx + 4, ly + 13);
    }
  }
  setInterval(drawLabelled, 1000);

  // --- Start-up --------------------------------------------------------------------------
  Module.preRun = (Module.preRun || []).concat([() => {
    const rename = FS.rename;
    FS.rename = function (from, to) {
      const result = rename.apply(this, arguments);
      try { offerSaved(to); } catch (e) { console.error('frognet: no download of ' + to + ': ' + e); }
      return result;
    };
    FS.mkdir(SHARED);
    const kinds = Object.keys(given);
    if (!kinds.length) return;
    addRunDependency('frognet-given-files');
    let failed = false;
    Promise.all(kinds.map(async (kind) => {
      try {
        FS.writeFile(SHARED + '/' + kind + '.zub', await fetchGiven(kind));
      } catch (e) {
        failed = true;
        note += e.message + '. ';
      }
    })).then(() => {
      if (failed) {
        // The program starts as without the link, with its dialogs: the arguments are the
        // array the module reads at its start, so they are changed in place.
        const keep = args.slice(0, args.indexOf('--struc'));
        args.length = 0;
        args.push(...keep);
        note += 'The dialogs ask for the files. ';
        showRequest();
      }
      removeRunDependency('frognet-given-files');
    });
  }]);
  Module.onRuntimeInitialized = () => {
    page.ready = true;
    for (const name of SAMPLES) {
      try { shipped[name] = FS.readFile(FOLDER + '/' + name); } catch (e) { /* not built in */ }
    }
    showFolder();
    if (withoutDialogs) status('Starting with the files the address gives, without the dialogs.');
  };
  Module.printErr = (text) => { console.warn(text); note += text + ' '; showRequest(); };
  // The served page cannot fetch its WebAssembly from a folder: say so instead of hanging.
  function cannotStart(what) {
    if (page.ready) return;
    const local = window.location.protocol === 'file:';
    status('frognet could not start (' + what + ').' + (local
      ? ' Open the page through a web server (python3 -m http.server in its folder), not as a file, or open frognet.html, the page in one file.'
      : ''));
  }
  Module.onAbort = cannotStart;
  window.addEventListener('unhandledrejection', (e) => cannotStart(e.reason));
  // The browser hides a file page's errors from it: a page that has not started by now
  // will not.
  if (window.location.protocol === 'file:') setTimeout(() => cannotStart('no WebAssembly fetched'), 3000);

  // A link of the page with other files after "#" opened in its tab starts afresh with them.
  window.addEventListener('hashchange', () => window.location.reload());
  // A reload or a closed tab after a change asks first.
  window.addEventListener('beforeunload', (e) => {
    if (!page.changed || page.hasEnded) return;
    e.preventDefault();
    e.returnValue = '';
  });

  // --- The controls ----------------------------------------------------------------------
  function setSpeed(value, from) {
    const v = Math.max(0, Math.min(1000000, Math.round(Number(value) || 0)));
    speedValue = v;
    const field = el('speed'), slider = el('speed-slider');
    if (field && from !== field) field.value = v;
    if (slider && from !== slider) slider.value = Math.min(v, 1000);
    if (page.ready) Module._frognet_set_speed(v);
  }
  function toggle(button, on) {
    button.setAttribute('aria-pressed', on ? 'true' : 'false');
  }
  function remembered(name, otherwise) {
    try {
      const v = window.localStorage.getItem('frognet.' + name);
      return v === null ? otherwise : v === '1';
    } catch (e) {
      return otherwise;
    }
  }
  function remember(name, on) {
    try { window.localStorage.setItem('frognet.' + name, on ? '1' : '0'); } catch (e) { /* none kept */ }
  }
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
    const refocus = () => { if (page.canvas) page.canvas.focus({ preventScroll: true }); };

    // The key bar: shown at first where the screen is touched, remembered once chosen.
    const keysButton = el('keys-toggle'), bar = el('keybar');
    const touch = (navigator.maxTouchPoints || 0) > 0 || (window.matchMedia && window.matchMedia('(pointer: coarse)').matches);
    const keysOn = remembered('keys', touch);
    bar.hidden = !keysOn;
    toggle(keysButton, keysOn);
    keysButton.addEventListener('click', () => {
      bar.hidden = !bar.hidden;
      toggle(keysButton, !bar.hidden);
      remember('keys', !bar.hidden);
      fitScreen();
      refocus();
    });
    const crispButton = el('crisp-toggle');
    crisp = remembered('crisp', false);
    toggle(crispButton, crisp);
    crispButton.addEventListener('click', () => {
      crisp = !crisp;
      toggle(crispButton, crisp);
      remember('crisp', crisp);
      fitScreen();
      refocus();
    });
    const full = el('full');
    if (!document.documentElement.requestFullscreen) full.hidden = true;
    full.addEventListener('click', () => {
      if (document.fullscreenElement) document.exitFullscreen();
      else document.documentElement.requestFullscreen().catch(() => status('The browser refused full screen.'));
      refocus();
    });
    const field = el('speed'), slider = el('speed-slider');
    setSpeed(speedValue, null);
    field.addEventListener('input', () => { if (field.value !== '') setSpeed(field.value, field); });
    field.addEventListener('change', () => { setSpeed(field.value, null); refocus(); });
    slider.addEventListener('input', () => setSpeed(slider.value, slider));
    slider.addEventListener('change', refocus);
    const shareButton = el('share');
    shareButton.disabled = true;
    shareButton.addEventListener('click', () => { share(); refocus(); });
    const choose = el('download');
    choose.addEventListener('change', () => {
      if (choose.value) downloadChosen(choose.value);
      choose.value = '';
      refocus();
    });
    el('plot-kind').addEventListener('click', (e) => {
      plotEeg = !plotEeg;
      toggle(e.currentTarget, plotEeg);
      el('plot-caption').textContent = 'per 100 generations: ' +
        (plotEeg ? 'generations in which each EEG range had a firing cell' : 'moves, collisions, rewards');
      drawPlot(true);
      refocus();
    });
    // A tap on the screen gives it the focus (for a keyboard) and, on a touch screen
    // without the key bar, shows the bar.
    el('screen').addEventListener('pointerdown', (e) => {
      if (e.pointerType === 'touch' && bar.hidden) keysButton.click();
    });
    drawKeyBar();
    fitScreen();
    // The bar of controls grows and shrinks with the status line: the screen follows.
    if (window.ResizeObserver) new ResizeObserver(() => fitScreen()).observe(el('top'));
  }
  const oldInit = Module.onRuntimeInitialized;
  Module.onRuntimeInitialized = () => { oldInit(); setSpeed(speedValue, null); drawPlot(true); };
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
    // What the program waits for: "menu", "number", "name", "any key", "arrows", "running"
    // (or "ended"; "starting" before its first question).
    waitingFor: () => (page.asking ? 'any key' : WAITING_FOR[page.request] || page.request),
    // The question in more detail: "file dialog", "reset", "seed", "cell arrows", ...
    asking: () => (page.asking ? 'end the program?' : page.request),
    ended: () => page.hasEnded,
    files: folderFiles,
    saves: () => page.saves.slice(),
    loadFiles: loadFiles,
    // The live plot's figures: per 100 generations [moves, collisions, rewards, and the
    // generations in which EEG range 0, 1, 2, 3 had a firing cell].
    plotBins: () => {
      if (!page.ready) return [];
      const count = Module._frognet_plot_bin_count();
      const flat = new Int32Array(HEAPU8.buffer, Module._frognet_plot_bins(), count * PLOT_FIGURES);
      const bins = [];
      for (let i = 0; i < count; ++i) bins.push(Array.from(flat.subarray(i * PLOT_FIGURES, (i + 1) * PLOT_FIGURES)));
      return bins;
    },
    exportText: (which) => (page.ready ? new TextDecoder().decode(exportBytes(which)) : null),
    shareLink: shareLink,
    setSpeed: (v) => setSpeed(v, null),
    // Milliseconds from the start of the page's loading to its first frame and to the
    // program's first question (the structure file dialog, or the menu).
    timings: () => ({ firstFrame: page.firstFrameAt, firstQuestion: page.firstQuestionAt }),
    // Leaving the page asks nothing any more (for tests that open page after page).
    forget: () => { page.changed = false; },
  };
})();
