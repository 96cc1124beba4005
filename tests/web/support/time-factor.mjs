// VORTAFEN_TIME_FACTOR for the browser tests, as tests/support/time-factor.sh
// reads it for the scripts: every limit here is written for a quiet native
// machine and multiplied by this whole number on a slow or busy one. Set by
// hand, it wins (ctest refuses a value that is not a whole number from 1);
// unset, it is chosen as the test starts from the one-minute load average
// over the cores, by the rule of time-factor.sh (1 below one runnable task
// per core, one more for each further task per core, at most 8), and
// exported to the browser and servers the test starts.
import os from 'node:os';

function choose() {
  const given = process.env.VORTAFEN_TIME_FACTOR;
  if (given) {
    const factor = Number.parseInt(given, 10);
    return { factor: Number.isInteger(factor) && factor >= 1 ? factor : 1,
             why: process.env.VORTAFEN_TIME_FACTOR_WHY || 'set by hand' };
  }
  const load = os.loadavg()[0];
  const cores = os.availableParallelism ? os.availableParallelism() : os.cpus().length;
  const factor = Math.min(8, 1 + Math.floor(load / cores));
  const why = `load average ${load.toFixed(2)} over ${cores} cores`;
  process.env.VORTAFEN_TIME_FACTOR = String(factor);
  process.env.VORTAFEN_TIME_FACTOR_WHY = why;
  return { factor, why };
}

const chosen = choose();
export const timeFactor = chosen.factor;
// For a test's first line: the factor and why.
export const timeFactorLine = `-- time factor ${timeFactor}: ${chosen.why}`;

// scaled(ms): the limit on this machine.
export const scaled = ms => ms * timeFactor;
