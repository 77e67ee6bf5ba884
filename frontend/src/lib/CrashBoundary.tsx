// The crash boundary: a render failure is reported and replaced by a calm page with a Reload button.
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { t } from './i18n';
import { reportJsError } from './report';

export class CrashBoundary extends Component<{ children: ReactNode }, { error: Error | null }> {
  state = { error: null as Error | null };

  static getDerivedStateFromError(error: Error) {
    return { error };
  }

  componentDidCatch(error: Error, _info: ErrorInfo): void {
    reportJsError('render', error);
  }

  render(): ReactNode {
    const { error } = this.state;
    if (!error) return this.props.children;
    return (
      <div className="crash" role="alert">
        <h1>{t('crash.title')}</h1>
        <p>{t('crash.body')}</p>
        <button type="button" onClick={() => location.reload()}>
          {t('crash.reload')}
        </button>
        <details>
          <summary>{t('crash.details')}</summary>
          <pre>{`${error.message}\n${error.stack ?? ''}`}</pre>
        </details>
      </div>
    );
  }
}
