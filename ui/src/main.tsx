import { render } from 'preact';
import { App } from './app';
import { applyTheme, initialTheme } from './page_storage';
import './app.css';

// Before the first draw, so the page never flashes the other theme.
applyTheme(initialTheme());
const root = document.getElementById('app');
if (root) render(<App />, root);
