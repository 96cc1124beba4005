// The page's folder served on 127.0.0.1 by Python's static server, as the
// README tells a visitor to serve it, on a port the system picks.
import { spawn } from 'node:child_process';

import { scaled } from './time-factor.mjs';

export async function startServer(directory) {
  const child = spawn('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '--directory', directory, '0'],
                      { stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  const port = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the server did not start:\n${log}`)), scaled(15000));
    const look = chunk => {
      log += chunk;
      const match = /port (\d+)/.exec(log);
      if (match) {
        clearTimeout(timer);
        resolve(Number(match[1]));
      }
    };
    child.stdout.on('data', look);
    child.stderr.on('data', chunk => { log += chunk; });
    child.on('exit', code => {
      clearTimeout(timer);
      reject(new Error(`the server ended (${code}):\n${log}`));
    });
  });
  return {
    origin: `http://127.0.0.1:${port}`,
    async stop() {
      if (child.exitCode !== null) return;
      const ended = new Promise(resolve => child.once('exit', resolve));
      child.kill('SIGTERM');
      await ended;
    },
  };
}
