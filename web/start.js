// The page's first script, a classic one: it starts page.js (a module) when
// the page is served, and says what to do when it cannot run at all.
// Opened straight from the disk (file://), a browser refuses the module and
// the WebAssembly a page fetches, so nothing else here could say so.
(() => {
  const status = document.getElementById('status');
  const stop = text => {
    window.vortafen = { state: 'error' };
    status.textContent = text;
  };

  if (location.protocol === 'file:') {
    const folder = decodeURIComponent(location.pathname.replace(/[^/]*$/, '')) || '.';
    // Quoted for a POSIX shell: the folder may hold spaces or quotes.
    const quoted = `'${folder.replace(/'/g, `'\\''`)}'`;
    stop('This page must be served, not opened as a file: browsers load its scripts and its WebAssembly ' +
         `only over http. Serve its folder with\n  python3 -m http.server -d ${quoted}\n` +
         'and open http://localhost:8000/ instead.');
    return;
  }

  const script = document.createElement('script');
  script.type = 'module';
  script.src = 'page.js';
  script.addEventListener('error', () => stop('Error: the page\'s script page.js could not be loaded.'));
  document.body.append(script);
})();
