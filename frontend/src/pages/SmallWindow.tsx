// The placeholder content of a small window until its own views are built.
import { t } from '../lib/i18n';
import { useLocale } from '../lib/useLocale';

export function SmallWindow({ titleKey }: { titleKey: string }) {
  useLocale();
  return (
    <div className="small-window">
      <span>{t(titleKey)}</span>
    </div>
  );
}
