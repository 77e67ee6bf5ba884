// Re-renders a component when the language changes.
import { useSyncExternalStore } from 'react';
import { locale, onLocaleChange } from './i18n';

export function useLocale(): string {
  return useSyncExternalStore(onLocaleChange, locale, locale);
}
