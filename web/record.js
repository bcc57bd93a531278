// The page's record button and its key: the first press starts a recording of the screen,
// the second ends it and the browser downloads the animated GIF as frognet-rec-N.gif. The
// key is F9, which means nothing to the program (the window's F11 is the browser's full
// screen here). Runs inside the generated module script beside page.js.

(function () {
  const el = (id) => document.getElementById(id);
  const status = (text) => { const s = el('status'); if (s) s.textContent = text; };
  let recording = false, made = 0;
  const downloads = [];

  function label() {
    const b = el('record');
    if (!b) return;
    b.textContent = recording ? 'stop recording' : 'record';
    b.classList.toggle('recording', recording);
    b.title = recording ? 'ends the recording and downloads it (F9)'
                        : 'records the screen as an animated GIF (F9)';
  }

  function download() {
    const at = Module._frognet_record_data(), size = Module._frognet_record_size();
    const bytes = HEAPU8.slice(at, at + size);
    Module._frognet_record_done();
    made += 1;
    const name = 'frognet-rec-' + made + '.gif';
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([bytes], { type: 'image/gif' }));
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 60000);
    downloads.push(name);
    return name + ' (' + Math.round(size / 1024) + ' KiB)';
  }

  function toggle() {
    const page = Module.frognetPage;
    if (!page || !page.ready || page.hasEnded) {
      status(page && page.hasEnded ? 'The program has ended: nothing is left to record.'
                                   : 'frognet is still starting: record in a moment.');
      return;
    }
    const r = Module._frognet_record();
    const news = UTF8ToString(Module._frognet_record_news());
    if (r === 1) {
      recording = true;
      document.title = 'frognet (recording)';
      status('Recording the screen: press record (or F9) again to end it and download it.');
    } else if (r === 0) {
      recording = false;
      document.title = 'frognet';
      status('Recorded ' + download() + ': your browser downloads it.' + (news ? ' ' + news + '.' : ''));
    } else {
      status('No recording: ' + (news || 'the screen is not shown yet') + '.');
    }
    label();
    if (page.canvas) page.canvas.focus();
  }

  // A recording that stopped at its size limit says so while it waits to be ended.
  setInterval(() => {
    if (!recording || !Module._frognet_record_news) return;
    const news = UTF8ToString(Module._frognet_record_news());
    if (news) status(news + ': press record to download it.');
  }, 1000);

  // Taken before the page's own key handler (which hands keys to the program) sees it.
  window.addEventListener('keydown', (e) => {
    if (e.key !== 'F9' || e.ctrlKey || e.altKey || e.metaKey) return;
    e.preventDefault();
    e.stopPropagation();
    if (!e.repeat) toggle();
  }, true);

  function addButton() {
    const bar = el('controls') || el('bar');
    if (!bar || el('record')) return;
    const b = document.createElement('button');
    b.id = 'record';
    b.type = 'button';
    b.className = 'record';
    b.style.cssText = 'background:#6e2c2c;color:#fff;border:0;padding:4px 12px;border-radius:4px;cursor:pointer;font:inherit';
    b.addEventListener('click', toggle);
    bar.insertBefore(b, el('share') || bar.children[2] || null);
    label();
  }
  if (document.readyState === 'loading') {
    window.addEventListener('DOMContentLoaded', addButton);
  } else {
    addButton();
  }

  // For tests: the recordings downloaded, and whether one is going on.
  window.frognetRecording = { toggle: toggle, recording: () => recording, downloads: () => downloads.slice() };
})();
