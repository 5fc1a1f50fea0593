// The page's check of every message the host sends: what arrives is parsed when it is JSON text,
// must be an object with a known `type`, and is then reduced by its type's normaliser. Fields
// are read as own keys only, so nothing inherited from a prototype can pass for a field.

/** A host message after its normaliser: an object with its `type` and the fields kept. */
export type HostMessage = { readonly type: string } & Record<string, unknown>;

type Fields = Record<string, unknown>;
type Normalizer = (message: Fields) => HostMessage | null;

/** Whether `value` is an object that is neither null nor an array. */
export function isRecord(value: unknown): value is Fields {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The own field `key` of `record`, or undefined. */
export function own(record: Fields, key: string): unknown {
  return Object.hasOwn(record, key) ? record[key] : undefined;
}

const isText = (value: unknown): value is string => typeof value === "string";
const isTextOrNull = (value: unknown): value is string | null => value === null || typeof value === "string";
const isFiniteNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
const isFiniteOrNull = (value: unknown): value is number | null => value === null || isFiniteNumber(value);
const isBoolean = (value: unknown): value is boolean => typeof value === "boolean";
const isIdValue = (value: unknown): value is string | number => isText(value) || isFiniteNumber(value);

/**
 * Builds a fresh message of `type`: every entry of `required` must pass its check (else the
 * message is dropped), every entry of `optional` is kept only when it passes. Fields that
 * neither names are dropped.
 */
function fresh(
  type: string,
  required: Record<string, (value: unknown) => boolean>,
  optional: Record<string, (value: unknown) => boolean> = {},
): Normalizer {
  return (message) => {
    const out: Fields = { type };
    for (const [key, check] of Object.entries(required)) {
      const value = own(message, key);
      if (!check(value)) return null;
      out[key] = value;
    }
    for (const [key, check] of Object.entries(optional)) {
      const value = own(message, key);
      if (check(value)) out[key] = value;
    }
    return out as HostMessage;
  };
}

/** Copies the named fields that the message has, whatever their values. */
function copied(type: string, keys: readonly string[]): Normalizer {
  return (message) => {
    const out: Fields = { type };
    for (const key of keys) if (Object.hasOwn(message, key)) out[key] = message[key];
    return out as HostMessage;
  };
}

/** Keeps the message as the host sent it; a later stage normalises its fields. */
const whole: Normalizer = (message) => message as HostMessage;

/** `entries` of an object whose values pass `check`, as a fresh object. */
function entriesWhere(record: Fields, check: (value: unknown) => boolean): Fields {
  return Object.fromEntries(Object.entries(record).filter(([, value]) => check(value)));
}

const RECOVERY_CAUSES: readonly unknown[] = ["changedOnDisk", "writeFailed", "fileDeleted"];
const THEME_MODES: readonly unknown[] = ["light", "dark"];
const DRAG_PHASES: readonly unknown[] = ["over", "leave", "drop"];

const docIdOnly = (type: string) => fresh(type, { docId: isText });

function keymap(message: Fields): HostMessage {
  const out: Fields = { type: "keymap" };
  const forward = own(message, "forward");
  if (Array.isArray(forward)) out["forward"] = forward.filter(isText);
  const editor = own(message, "editor");
  if (isRecord(editor)) out["editor"] = entriesWhere(editor, isTextOrNull);
  return out as HostMessage;
}

function open(message: Fields): HostMessage | null {
  const out = fresh(
    "open",
    { docId: isText, text: isText, path: isTextOrNull, dir: isTextOrNull },
    { mode: isText, fileType: isTextOrNull, tooLarge: isBoolean, version: isFiniteNumber },
  )(message);
  if (!out) return null;
  if (Object.hasOwn(message, "viewState")) out["viewState"] = message["viewState"];
  const recovery = own(message, "recovery");
  if (isRecord(recovery) && isText(own(recovery, "text"))) {
    const cause = own(recovery, "cause");
    out["recovery"] = { text: own(recovery, "text"), cause: RECOVERY_CAUSES.includes(cause) ? cause : null };
  }
  return out;
}

function external(message: Fields): HostMessage | null {
  const out = fresh("external", { docId: isText, text: isText, version: isFiniteNumber, ackSeq: isFiniteOrNull })(
    message,
  );
  if (out && own(message, "reason") === "close") out["reason"] = "close";
  return out;
}

function settings(message: Fields): HostMessage {
  // `formatToolbar` is not kept: the page reads it from the settings object only.
  const out = fresh("settings", {}, { spellcheck: isBoolean, flashSeconds: isFiniteNumber, zoom: isFiniteNumber })(
    message,
  ) as Fields;
  const colors = own(message, "colors");
  if (colors === null) out["colors"] = null;
  else if (isRecord(colors)) out["colors"] = entriesWhere(colors, isTextOrNull);
  return out as HostMessage;
}

function request(message: Fields): HostMessage | null {
  const out = fresh("request", { docId: isText, reqId: isIdValue, op: isText })(message);
  const args = own(message, "args");
  if (out && isRecord(args)) out["args"] = args;
  return out;
}

function spellResult(message: Fields): HostMessage | null {
  const reqId = own(message, "reqId");
  const results = own(message, "results");
  if (!isIdValue(reqId) || !Array.isArray(results)) return null;
  const kept = results.filter(isRecord).map((result) => {
    const errors = own(result, "errors");
    return {
      id: String(own(result, "id")),
      errors: (Array.isArray(errors) ? errors : [])
        .filter(isRecord)
        .filter((error) => isFiniteNumber(own(error, "start")) && isFiniteNumber(own(error, "length")))
        .map((error) => ({ start: own(error, "start"), length: own(error, "length") })),
    };
  });
  return { type: "spellResult", reqId: String(reqId), results: kept };
}

function spellSuggestResult(message: Fields): HostMessage | null {
  const reqId = own(message, "reqId");
  const suggestions = own(message, "suggestions");
  if (!isIdValue(reqId) || !Array.isArray(suggestions)) return null;
  return { type: "spellSuggestResult", reqId: String(reqId), suggestions: suggestions.filter(isText) };
}

/**
 * The 27 host message types and their normalisers. A null-prototype table, so that only these
 * names are types: "toString" or "__proto__" find nothing.
 */
export const hostMessageNormalizers: Readonly<Record<string, Normalizer>> = Object.assign(Object.create(null), {
  host: whole,
  keymap,
  windowState: whole,
  tabState: whole,
  settingsChanged: whole,
  updateState: whole,
  dialog: whole,
  captionHover: copied("captionHover", ["button", "hover", "pressed"]),
  command: copied("command", ["action"]),
  shellReply: copied("shellReply", ["callId", "result", "error"]),
  open,
  mode: fresh("mode", { docId: isText, mode: isText, fileType: isTextOrNull, tooLarge: isBoolean }),
  show: docIdOnly("show"),
  close: docIdOnly("close"),
  recoveryDone: docIdOnly("recoveryDone"),
  external,
  written: fresh("written", { docId: isText, seq: isFiniteNumber }),
  writeFailed: fresh("writeFailed", { docId: isText, seq: isFiniteOrNull, error: isText }),
  saved: fresh("saved", { docId: isText, path: isText, dir: isTextOrNull }),
  theme: fresh("theme", { mode: (value) => THEME_MODES.includes(value) }, { name: isText }),
  settings,
  layout: fresh("layout", { contentWidth: isFiniteOrNull }),
  request,
  spellResult,
  spellSuggestResult,
  spellChanged: () => ({ type: "spellChanged" }),
  fileDrag: fresh(
    "fileDrag",
    { phase: (value) => DRAG_PHASES.includes(value) },
    { x: isFiniteNumber, y: isFiniteNumber, dropId: isText },
  ),
});

/** What arrived from the host (a value or JSON text) as a checked message, or null to drop it. */
export function parseHostMessage(data: unknown): HostMessage | null {
  let value = data;
  if (typeof data === "string") {
    try {
      value = JSON.parse(data);
    } catch {
      return null;
    }
  }
  if (!isRecord(value)) return null;
  const type = own(value, "type");
  if (typeof type !== "string" || !Object.hasOwn(hostMessageNormalizers, type)) return null;
  const normalize = hostMessageNormalizers[type];
  return normalize ? normalize(value) : null;
}
