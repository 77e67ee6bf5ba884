// What every page does first: the report listeners, the language, then its React root inside the
// crash boundary.
import { StrictMode, type ReactElement } from 'react';
import { createRoot } from 'react-dom/client';
import { CrashBoundary } from './CrashBoundary';
import { bootLocale } from './i18n';
import { installCspReports, installJsErrorReports, reportJsError } from './report';

export function bootPage(app: () => ReactElement): void {
  installCspReports();
  installJsErrorReports();
  const root = createRoot(document.getElementById('root')!);
  const show = () =>
    root.render(
      <StrictMode>
        <CrashBoundary>{app()}</CrashBoundary>
      </StrictMode>,
    );
  bootLocale({ onCatalogFailure: (kind, e) => reportJsError(kind, e) })
    .catch((e) => reportJsError('i18n boot', e))
    .finally(show);
}
