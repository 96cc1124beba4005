// VORTAFEN_TIME_FACTOR for the browser tests, as tests/support/time-factor.sh
// reads it for the scripts: every limit here is written for a quiet native
// machine and multiplied by this whole number (1 unless set) on a slow or
// busy one. ctest refuses a value that is not a whole number from 1.
const factor = Number.parseInt(process.env.VORTAFEN_TIME_FACTOR || '1', 10);
export const timeFactor = Number.isInteger(factor) && factor >= 1 ? factor : 1;

// scaled(ms): the limit on this machine.
export const scaled = ms => ms * timeFactor;
