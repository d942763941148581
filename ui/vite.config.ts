import preact from '@preact/preset-vite';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';

// The window shell embeds dist/ and looks its files up by fixed names, so
// nothing may carry a content hash or be split into extra chunks.
const SHELL_ASSETS = ['assets/app.js', 'assets/app.css'];

// Fails the build instead of shipping a file the shell would not serve.
function onlyShellAssets(): Plugin {
  return {
    name: 'quorvel-only-shell-assets',
    apply: 'build',
    generateBundle(_options, bundle) {
      const unexpected = Object.keys(bundle).filter(
        (file) => file !== 'index.html' && !SHELL_ASSETS.includes(file),
      );
      if (unexpected.length > 0) {
        this.error(`the window shell serves only ${SHELL_ASSETS.join(', ')}; the build also produced ${unexpected.join(', ')}`);
      }
    },
  };
}

export default defineConfig({
  base: './',
  plugins: [preact(), onlyShellAssets()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    cssCodeSplit: false,
    // The polyfill only serves extra chunks, and there are none.
    modulePreload: { polyfill: false },
    rollupOptions: {
      output: {
        entryFileNames: 'assets/app.js',
        chunkFileNames: 'assets/[name].js',
        assetFileNames: (asset) =>
          asset.names.some((name) => name.endsWith('.css')) ? 'assets/app.css' : 'assets/[name][extname]',
      },
    },
  },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.{ts,tsx}'],
  },
});
