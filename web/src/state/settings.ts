// The settings the page reads: the settings model's normalised object (web/src/settings).
export {
  FLASH_SECONDS,
  normalizeSettings,
  type LanguageSetting,
  type Settings,
} from "../settings/settings_model";
