// The addresses on the product's web site. Its host is a build setting shared with the host
// program's configuration (CMake's TESSARAVINE_DOWNLOAD_HOST), handed to the page's build.
declare const __TESSARAVINE_SITE_HOST__: string;

/** The product's web site: one build setting with the host's (TESSARAVINE_DOWNLOAD_HOST). */
export const SITE_HOST: string = __TESSARAVINE_SITE_HOST__;

export type SiteAddress = "privacyUpdates" | "home" | "support" | "privacy" | "privacyChanges" | "changelog";

/** English and German paths on the web site. */
const SITE_PATHS: Readonly<Record<SiteAddress, readonly [string, string]>> = {
  privacyUpdates: ["/privacy/#updates", "/de/datenschutz/#updates"],
  home: ["", "/de/"],
  support: ["/support/", "/de/unterstuetzen/"],
  privacy: ["/privacy/", "/de/datenschutz/"],
  privacyChanges: ["/privacy/#changes", "/de/datenschutz/#changes"],
  changelog: ["/changelog/", "/de/aenderungen/"],
};

export const SITE_ADDRESSES: Readonly<Record<SiteAddress, { readonly en: string; readonly de: string }>> =
  Object.fromEntries(
    Object.entries(SITE_PATHS).map(([name, [en, de]]) => [
      name,
      { en: `https://${SITE_HOST}${en}`, de: `https://${SITE_HOST}${de}` },
    ]),
  ) as Record<SiteAddress, { en: string; de: string }>;

/** A web address in the interface language. */
export function siteAddress(name: SiteAddress, language: string): string {
  return SITE_ADDRESSES[name][language === "de" ? "de" : "en"];
}

