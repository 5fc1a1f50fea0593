// Dates and times as the user reads them: in the host's locale when it speaks the interface
// language (so a German user in Austria gets Austrian dates), else in the interface language;
// a 12-hour clock only for English in an English or unknown locale.
import { uiLanguage, type UiLanguage } from "./ui_text";

export type HourCycle = "h12" | "h23";

/** The host's locale as the system named it ("de_DE.UTF-8"), or null. */
let hostLocale: string | null = null;

export function setHostLocale(locale: string | null): void {
  hostLocale = locale;
}

/** The canonical form of a system locale ("de_DE.UTF-8" → "de-DE"), or null. */
export function canonicalLocale(locale: string | null): string | null {
  const tag = (locale ?? "").split(/[.@]/, 1)[0]!.replaceAll("_", "-");
  if (tag === "") return null;
  try {
    return Intl.getCanonicalLocales(tag)[0] ?? null;
  } catch {
    return null;
  }
}

function languageOf(tag: string): string {
  return tag.split("-", 1)[0]!.toLowerCase();
}

/** The locale dates are written in. */
export function dateLocale(language: UiLanguage, locale: string | null): string {
  const canonical = canonicalLocale(locale);
  return canonical !== null && languageOf(canonical) === language ? canonical : language;
}

export function hourCycle(language: UiLanguage, locale: string | null): HourCycle {
  const canonical = canonicalLocale(locale);
  return language === "en" && (canonical === null || languageOf(canonical) === "en") ? "h12" : "h23";
}

function format(ms: number, options: Intl.DateTimeFormatOptions): string {
  const language = uiLanguage();
  const cycle = hourCycle(language, hostLocale);
  return new Intl.DateTimeFormat(dateLocale(language, hostLocale), {
    ...options,
    ...(cycle === "h12" ? { hour12: true } : { hourCycle: "h23" }),
  }).format(ms);
}

/** The local date and time of `ms` (milliseconds since 1970). */
export function formatDateTime(ms: number): string {
  return format(ms, { dateStyle: "medium", timeStyle: "short" });
}

/** The local clock time of `ms`: hours and minutes, two digits each. */
export function formatClockTime(ms: number): string {
  return format(ms, { hour: "2-digit", minute: "2-digit" });
}
