// The web front end's build: five page entries, relative asset addresses (the same files are served
// from the application's own origin and, in tests, below the loopback bridge's /app/ path).
import { resolve } from 'node:path';
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';

const page = (p: string) => resolve(__dirname, p);

export default defineConfig({
  base: './',
  plugins: [react()],
  server: { host: 'localhost', port: 1420, strictPort: true },
  build: {
    target: 'es2022',
    // Every file must become part of the asset store; nothing is inlined as a data: URL.
    assetsInlineLimit: 0,
    sourcemap: false,
    rollupOptions: {
      input: {
        main: page('index.html'),
        circle_ring: page('src/circles/ring/index.html'),
        circle_hud: page('src/circles/hud/index.html'),
        meeting_notify: page('src/meetings/notify/index.html'),
        meeting_float: page('src/meetings/float/index.html'),
      },
    },
  },
  test: {
    include: ['tests/**/*.test.{ts,tsx}'],
    environment: 'happy-dom',
    // Preview frames point at the application's own schemes, which the test DOM cannot load.
    environmentOptions: { happyDOM: { settings: { disableIframePageLoading: true } } },
  },
});
