// Where the tests find what they need; CTest sets these (tests/web/CMakeLists.txt).
import { existsSync, mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';

const root = resolve(import.meta.dirname, '..', '..', '..');

export const webDir = process.env.VORTAFEN_WEB_DIR || join(root, 'out', 'web');
export const previewProgram = process.env.VORTAFEN_PREVIEW || join(root, 'build', 'native', 'preview', 'vortafen-preview');
export const outDir = process.env.VORTAFEN_TEST_OUT || join(root, 'build', 'web', 'tests', 'web');

mkdirSync(outDir, { recursive: true });
if (!existsSync(join(webDir, 'index.html'))) throw new Error(`no page in ${webDir}: run make web first`);
