// The one HTML escape of the conversion and the model's serialisation: the same four characters
// in text and in attribute values, so that no value can leave its quotes.
const ENTITIES: Readonly<Record<string, string>> = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;" };

/** Escapes ampersand, less-than, greater-than and double quote. */
export function escapeHtml(text: string): string {
  return text.replace(/[&<>"]/g, (ch) => ENTITIES[ch]!);
}
