import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it } from 'vitest';
import { Trans } from '../src/lib/Trans';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

function render(el: React.ReactElement): HTMLElement {
  const host = document.createElement('div');
  document.body.append(host);
  act(() => createRoot(host).render(el));
  return host;
}

afterEach(() => {
  document.body.innerHTML = '';
});

describe('texts with markup', () => {
  it('renders the catalogue’s tags through the component map and names as text', () => {
    const host = render(<Trans i18nKey="home.signedInAs" values={{ name: '<img src=x onerror=alert(1)>Ana' }} />);
    const b = host.querySelector('b');
    expect(b?.textContent).toBe('<img src=x onerror=alert(1)>Ana');
    expect(host.querySelector('img')).toBeNull();
    expect(host.textContent).toBe('Signed in as <img src=x onerror=alert(1)>Ana');
  });

  it('keeps a tag the map does not know as its content only', () => {
    const host = render(<Trans i18nKey="home.signedInAs" values={{ name: 'Ana' }} components={{}} />);
    expect(host.querySelector('b')).toBeNull();
    expect(host.textContent).toBe('Signed in as Ana');
  });
});
